// The invoices under test: a sender with every field filled, as a real profile is, and
// the worked example of two one-line positions at one rate.
import type { InvoiceData, InvoiceItem } from '$invoice/records';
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

/** A position whose id is its description. */
export const item = (desc: string, qty: number | null = 1, price = 10, vatRate = 19, unit = 'Std.'): InvoiceItem => ({
	id: desc,
	desc,
	qty,
	unit,
	price,
	vatRate
});

/** The worked example: two one-line positions at one rate, no note. */
export const invoice: InvoiceData = {
	number: 'RE-2025-001',
	date: '2025-12-01',
	dueDate: '2025-12-31',
	client: { name: 'Beispiel GmbH', street: 'Ringstraße 5', zip: '80331', city: 'München', country: 'Deutschland' },
	items: [item('Webentwicklung', 10, 85), item('Hosting', 1, 120)],
	sender
};
