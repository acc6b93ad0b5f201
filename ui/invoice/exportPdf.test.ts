import { describe, expect, it } from 'vitest';
import { buildPaymentQrSvg } from '$document/paymentQr';
import { svgToPng } from '$document/qrPng';
import { buildInvoicePdf } from '$document/invoicePdf';
import { formatMoney } from '$document/format';
import { jsqrDecode, pdfToText, renderPage, zbarDecode } from '$document/testing/readers';
import type { InvoiceData, InvoiceItem } from '$invoice/records';
import { invoiceTotals } from '$invoice/totals';
import { exportInvoicePdf, invoicePdfFailureMessage } from './exportPdf';

const invoice: InvoiceData = {
	number: 'RE/2026:001',
	date: '2026-03-02',
	dueDate: '2026-03-16',
	client: { name: 'Kunden GmbH', street: '', zip: '', city: '', country: 'Deutschland' },
	items: [
		{ id: 'a', desc: 'Beratung', qty: 3, unit: 'Std.', price: 0.1, vatRate: 19 },
		{ id: 'b', desc: 'Buch', qty: 1, unit: 'Stk.', price: 10, vatRate: 7 }
	],
	sender: { name: 'Muster GmbH', accountHolder: 'Max Muster', iban: 'DE02 1203 0000 0000 2020 51', kleinunternehmer: false }
};

describe('the invoice PDF export', () => {
	it('stores one document whose QR code pays the gross total under the number', async () => {
		const stored: { name: string; bytes: Uint8Array }[] = [];
		await exportInvoicePdf(invoice, {
			buildPaymentQrSvg,
			svgToPng,
			buildInvoicePdf,
			store: async (name, bytes) => void stored.push({ name, bytes })
		});
		expect(stored.map((s) => s.name)).toEqual(['Rechnung-RE-2026-001.pdf']);
		const pdf = stored[0].bytes;
		expect(pdfToText(pdf)).toContain('RE/2026:001');
		const payload = jsqrDecode(renderPage(pdf, 1, 150))?.payload.split('\n');
		// 0.3 + 10 net, 0.057 + 0.7 VAT: 11.057 gross.
		expect(payload?.slice(5, 10)).toEqual(['Max Muster', 'DE02120300000000202051', 'EUR11.06', '', 'RE/2026:001']);
	});

	// Totals whose shortest decimal form ends in 5 at the third decimal while the double lies
	// just below it: each is printed rounded up, and the code must ask for that same amount.
	const position = (qty: number, price: number, vatRate = 19): InvoiceItem => ({ id: `${qty}x${price}`, desc: 'Leistung', qty, unit: 'Std.', price, vatRate });
	it.each([
		['one position of 0,845 € for a small business', [position(1, 0.845)], true, '0,85 €', 'EUR0.85'],
		['half an hour at 1,69 € for a small business', [position(0.5, 1.69)], true, '0,85 €', 'EUR0.85'],
		['one position of 1,005 € for a small business', [position(1, 1.005)], true, '1,01 €', 'EUR1.01'],
		['1,5 hours at 95,55 € for a small business', [position(1.5, 95.55)], true, '143,33 €', 'EUR143.33'],
		['1,5 hours at 1,00 € with 19 % VAT', [position(1.5, 1)], false, '1,79 €', 'EUR1.79'],
		['two positions at 2,75 € with 19 % VAT', [position(2, 2.75)], false, '6,55 €', 'EUR6.55']
	])('pays the printed total for %s', async (_, items, kleinunternehmer, printed, paid) => {
		const { gross } = invoiceTotals(items, kleinunternehmer);
		// the exact value lies below the half cent, so rounding it would pay a cent less
		expect(`EUR${gross.toFixed(2)}`).not.toBe(paid);
		await expectPrintedAndPaid(items, kleinunternehmer, printed, paid);
	});

	// Totals whose exact decimal value is a half cent or lies beyond one while double
	// arithmetic lands below it (1.5 × 40.05 = 60.074999999999996).
	it.each([
		['1,5 hours at 40,05 € for a small business', [position(1.5, 40.05)], true, '60,08 €', 'EUR60.08'],
		['1,5 hours at 40,05 € with 19 % VAT', [position(1.5, 40.05)], false, '71,49 €', 'EUR71.49'],
		['2,5 × 2,05 € and 1,5 × 0,35 € for a small business', [position(2.5, 2.05), position(1.5, 0.35)], true, '5,65 €', 'EUR5.65']
	])('pays the exact total for %s', (_, items, kleinunternehmer, printed, paid) =>
		expectPrintedAndPaid(items, kleinunternehmer, printed, paid)
	);

	/** The total printed in the PDF, and the amount of its payment code read from the PNG and from the rendered page. */
	async function expectPrintedAndPaid(items: InvoiceItem[], kleinunternehmer: boolean, printed: string, paid: string) {
		const data: InvoiceData = { ...invoice, items, sender: { ...invoice.sender, kleinunternehmer } };
		expect(formatMoney(invoiceTotals(items, kleinunternehmer).gross)).toBe(printed);
		let png: Uint8Array = new Uint8Array();
		let pdf: Uint8Array = new Uint8Array();
		await exportInvoicePdf(data, {
			buildPaymentQrSvg,
			svgToPng: async (svg, scale) => (png = await svgToPng(svg, scale)),
			buildInvoicePdf,
			store: async (_name, bytes) => void (pdf = bytes)
		});
		expect(zbarDecode(png).split('\n')[7]).toBe(paid);
		expect(jsqrDecode(renderPage(pdf, 1, 150))?.payload.split('\n')[7]).toBe(paid);
		expect(pdfToText(pdf).match(/Gesamtbetrag +(\S+ €)/)?.[1]).toBe(printed);
	}

	it('passes a failure on and stores nothing', async () => {
		const stored: string[] = [];
		const failing = exportInvoicePdf(invoice, {
			buildPaymentQrSvg,
			svgToPng,
			buildInvoicePdf: async () => {
				throw new Error('no font');
			},
			store: async (name) => void stored.push(name)
		});
		await expect(failing).rejects.toThrow('no font');
		expect(stored).toEqual([]);
	});
});

describe('the message of a PDF that cannot be made', () => {
	const steps = { buildPaymentQrSvg, svgToPng, buildInvoicePdf, store: async () => {} };
	const withItem = (i: number, change: object) => ({ items: invoice.items.map((item, j) => (j === i ? { ...item, ...change } : item)) });

	it.each([
		['the recipient', { client: { ...invoice.client, name: 'Wąsik sp. z o.o.' } }, '„ą“ (U+0105) im Feld „Name / Firma“'],
		['the town', { client: { ...invoice.client, city: 'Łódź' } }, '„Ł“ (U+0141) im Feld „Ort“'],
		['the number', { number: 'RE-2026-ő1' }, '„ő“ (U+0151) im Feld „Rechnungsnummer“'],
		['a description', withItem(1, { desc: 'Ausflug 🚀' }), '„🚀“ (U+1F680) im Feld „Beschreibung“ in Position 2'],
		['a unit', withItem(0, { unit: 'Std.\u2192' }), '„→“ (U+2192) im Feld „Einheit“ in Position 1'],
		['the note', { note: 'Teşekkürler' }, '„ş“ (U+015F) im Feld „Hinweis“'],
		['the sender', { sender: { ...invoice.sender, name: 'Şahin GmbH' } }, '„Ş“ (U+015E) im Feld „Name / Firma“ unter „Meine Daten“'],
		['the account holder', { sender: { ...invoice.sender, accountHolder: 'Jiří Novák' } }, '„ř“ (U+0159) im Feld „Kontoinhaber“ unter „Meine Daten“']
	])('names the character and the field for %s', async (_, change, place) => {
		const broken = { ...invoice, ...change } as InvoiceData;
		const error = await exportInvoicePdf(broken, steps).then(
			() => undefined,
			(e: unknown) => e
		);
		expect(invoicePdfFailureMessage(error, broken)).toBe(`${place} kann im PDF nicht gedruckt werden.`);
	});

	it('says that no PDF came for any other failure', () => {
		expect(invoicePdfFailureMessage(new Error('write refused'), invoice)).toBe('Das PDF wurde nicht erstellt oder nicht gespeichert.');
	});
});
