// The sender of the invoice documents under test: every field filled, as a real profile is.
import type { SenderProfile } from '$masterdata/records';

export const sender: SenderProfile = {
	name: 'Muster Webdesign',
	street: 'Hauptstraße 1',
	zip: '10115',
	city: 'Berlin',
	email: 'info@muster.de',
	phone: '030 123456',
	iban: 'DE12 3456 7890 1234 5678 90',
	bic: 'BELADEBEXXX',
	accountHolder: '',
	ustIdNr: 'DE123456789',
	steuernummer: '12/345/67890',
	kleinunternehmer: false
};
