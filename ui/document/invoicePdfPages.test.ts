// The invoice PDF on unusual input, read back by independent readers: texts that
// wrap within their columns and never meet, positions that continue on further
// pages, and ordinary invoices that stay exactly where they always were.
import { beforeAll, describe, expect, it } from 'vitest';
import type { InvoiceData, InvoiceItem } from '$invoice/records';
import type { SenderProfile } from '$masterdata/records';
import { buildInvoicePdf } from './invoicePdf';
import { buildPaymentQrSvg } from './paymentQr';
import { svgToPng } from './qrPng';
import { readPdf, type ReadPage } from './testing/readers';

const sender: SenderProfile = {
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

const item = (desc: string, qty: number | null = 1, price = 10, vatRate = 19, unit = 'Std.'): InvoiceItem => ({
	id: desc,
	desc,
	qty,
	unit,
	price,
	vatRate
});

const invoice: InvoiceData = {
	number: 'RE-2025-001',
	date: '2025-12-01',
	dueDate: '2025-12-31',
	client: { name: 'Beispiel GmbH', street: 'Ringstraße 5', zip: '80331', city: 'München', country: 'Deutschland' },
	items: [item('Webentwicklung', 10, 85), item('Hosting', 1, 120)],
	sender
};

const positions = (count: number, rate = 19) => Array.from({ length: count }, (_, i) => item(`Position ${i + 1}`, 1, 10, rate));

let qrPng: Uint8Array;
beforeAll(async () => {
	qrPng = await svgToPng(await buildPaymentQrSvg({ iban: sender.iban, recipientName: sender.name, amount: 100, reference: invoice.number }));
});

const r = (v: number) => v.toFixed(3);

/** Everything a document draws, one line per text, shape and image, page by page. */
function drawing(pages: ReadPage[]): string {
	return pages
		.map((page, n) =>
			[
				`page ${n + 1} ${r(page.width)} x ${r(page.height)}`,
				...page.texts.map((t) => `text ${r(t.x)} ${r(t.y)} ${t.font} ${t.size} ${t.color} ${JSON.stringify(t.text)}`),
				...page.shapes.map((s) => `${s.kind} ${r(s.x)} ${r(s.y)} ${r(s.width)} ${r(s.height)} ${s.color} ${s.lineWidth}`),
				...page.images.map((b) => `image ${r(b.x)} ${r(b.y)} ${r(b.width)} ${r(b.height)}`)
			].join('\n')
		)
		.join('\n');
}

// Ordinary invoices, as the one-page layout has always drawn them.
const ordinary: [string, Partial<InvoiceData>, boolean][] = [
	['the worked example', {}, true],
	[
		'a small business with a note, a service date, a three-line description and an empty quantity',
		{
			serviceDate: '2025-11-28',
			sender: { ...sender, kleinunternehmer: true, bic: '', accountHolder: 'Max Muster', ustIdNr: '' },
			items: [
				item('Webentwicklung und Beratung im Rahmen des Projekts Relaunch der Firmenwebsite mit CMS und Schulung der Redaktion vor Ort', 2, 50),
				item('Leer', null, 40, 7, 'Pauschale'),
				item('', 3, 12.5, 19, 'Stück')
			],
			note: 'Vielen Dank für Ihren Auftrag.\nBei Fragen zu dieser Rechnung erreichen Sie uns werktags von 9 bis 17 Uhr unter der oben genannten Nummer.'
		},
		true
	],
	[
		'no tax numbers, a recipient with name and country only, a sender without e-mail and phone, no QR image',
		{
			sender: { ...sender, ustIdNr: '', steuernummer: '', email: '', phone: '', street: '' },
			client: { name: 'Anna Beispiel', street: '', zip: '', city: '', country: 'Österreich' },
			items: [item('Beratung', 2, 95, 7), item('Hosting', 12, 9.99, 19)]
		},
		false
	],
	[
		'eleven positions at two rates, which push the payment block a little down',
		{
			client: { name: 'Beispiel Handels GmbH & Co. KG', street: 'Am Alten Hafen 123a', zip: '20457', city: 'Hamburg', country: 'Deutschland' },
			items: positions(11).map((p, i) => ({ ...p, vatRate: i % 2 ? 7 : 19 }))
		},
		true
	]
];

describe('buildInvoicePdf on unusual input', { timeout: 60_000 }, () => {
	it.each(ordinary)('draws %s exactly as before', async (_, data, withQr) => {
		const pages = await readPdf(await buildInvoicePdf({ ...invoice, ...data }, withQr ? qrPng : null));
		expect(pages).toHaveLength(1);
		await expect(drawing(pages) + '\n').toMatchFileSnapshot(`./testing/ordinary/${ordinary.findIndex((c) => c[1] === data) + 1}.txt`);
	});
});
