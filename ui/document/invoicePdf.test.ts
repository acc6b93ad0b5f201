import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import type { InvoiceData } from '$invoice/records';
import { buildInvoicePdf } from './invoicePdf';
import { buildEpcPayload, buildPaymentQrSvg, type PaymentQrRequest } from './paymentQr';
import { textWidth } from './pdfText';
import { svgToPng } from './qrPng';
import { QR_AREA, jsqrDecode, pdfInfo, pdfToText, qpdfCheck, readPdf, renderPage, type DrawnText, type ReadPage } from './testing/readers';
import { invoice, item, sender } from './testing/invoiceFixtures';

const H = 841.89;

const qrRequest: PaymentQrRequest = { iban: sender.iban, recipientName: sender.name, amount: 1154.3, reference: invoice.number };
let qrPng: Uint8Array;
beforeAll(async () => {
	qrPng = await svgToPng(await buildPaymentQrSvg(qrRequest));
});
afterEach(() => vi.restoreAllMocks());

async function layout(data: Partial<InvoiceData>, png: Uint8Array | null = qrPng): Promise<ReadPage> {
	const pages = await readPdf(await buildInvoicePdf({ ...invoice, ...data }, png));
	expect(pages).toHaveLength(1);
	return pages[0];
}

/** The drawn text with exactly this content. */
function text(page: ReadPage, content: string): DrawnText {
	const found = page.texts.filter((t) => t.text === content);
	expect(found, content).toHaveLength(1);
	return found[0];
}

/** Top offset of a drawn text's baseline. */
const top = (t: { y: number }) => +(H - t.y).toFixed(3);

/** Where a right-aligned text must start: its measured width left of the edge. */
const rightStart = (t: DrawnText, edge: number) => edge - textWidth(t.text, t.font as 'Helvetica', t.size);

const texts = (page: ReadPage, x: number) => page.texts.filter((t) => Math.abs(t.x - x) < 0.01);

// Every case is read back by external readers, which take their time on a busy machine.
describe('buildInvoicePdf', { timeout: 60_000 }, () => {
	it('places every element of the worked example', async () => {
		const page = await layout({});
		expect([page.width, page.height]).toEqual([595.28, 841.89]);

		expect(text(page, 'Muster Webdesign · Hauptstraße 1 · 10115 Berlin')).toMatchObject({ x: 60, font: 'Helvetica', size: 8, color: '#666666' });
		expect(texts(page, 60).filter((t) => t.size === 11).map((t) => [t.text, top(t)])).toEqual([
			['Beispiel GmbH', 87],
			['Ringstraße 5', 101],
			['80331 München', 115],
			['Deutschland', 129]
		]);
		const senderName = text(page, 'Muster Webdesign');
		expect(senderName).toMatchObject({ font: 'Helvetica-Bold', size: 11, color: '#1a1a1a' });
		expect(top(senderName)).toBe(87);
		for (const [line, baseline] of [['Hauptstraße 1', 99], ['10115 Berlin', 111], ['info@muster.de', 123], ['030 123456', 135]] as const) {
			const t = text(page, line);
			expect([top(t), t.size, t.color]).toEqual([baseline, 9, '#666666']);
			expect(t.x).toBeCloseTo(rightStart(t, 535.28), 3);
		}

		expect(text(page, 'Rechnung')).toMatchObject({ x: 60, font: 'Helvetica-Bold', size: 18, color: '#1a1a1a' });
		expect(top(text(page, 'Rechnung'))).toBe(218);
		const labels = texts(page, 275.28);
		expect(labels.map((t) => [t.text, top(t)])).toEqual([
			['Rechnungsnummer:', 214],
			['Rechnungsdatum:', 228],
			['Leistungsdatum:', 242],
			['Zahlungsziel:', 256],
			['USt-IdNr.:', 270]
		]);
		const values = page.texts.filter((t) => t.font === 'Helvetica-Bold' && t.size === 9 && t.x > 400 && top(t) < 300);
		expect(values.map((t) => t.text)).toEqual(['RE-2025-001', '01.12.2025', '01.12.2025', '31.12.2025', 'DE123456789']);
		for (const v of values) expect(v.x).toBeCloseTo(rightStart(v, 535.28), 3);

		const header = page.texts.filter((t) => t.size === 8.5);
		expect(header.map((t) => [t.text, +t.x.toFixed(4), top(t), t.font, t.color])).toEqual(
			[['Beschreibung', 64], ['Menge', 288.1344], ['Einheit', 330.9096], ['Einzelpreis', 378.4376], ['Betrag (netto)', 454.4824]].map(
				([t, x]) => [t, x, 324, 'Helvetica-Bold', '#ffffff']
			)
		);
		const fills = page.shapes.filter((s) => s.kind === 'fill');
		expect(fills.map((s) => [s.x, +(H - s.y - s.height).toFixed(2), +s.width.toFixed(2), s.height, s.color])).toEqual([
			[60, 310, 475.28, 20, '#2b2b2b'],
			[60, 350, 475.28, 20, '#f0f0f0']
		]);

		expect(texts(page, 64).map((t) => [t.text, top(t)])).toEqual([
			['Beschreibung', 324],
			['Webentwicklung', 345],
			['Hosting', 365]
		]);
		for (const [content, edge] of [['10,00', 326.9096], ['850,00 €', 535.28], ['85,00 €', 450.4824], ['120,00 €', 450.4824]] as const) {
			const t = page.texts.find((x) => x.text === content)!;
			expect(top(t)).toBe(345 + (content === '120,00 €' ? 20 : 0));
			expect(t.x).toBeCloseTo(rightStart(t, edge), 3);
		}

		expect(texts(page, 335.6624).map((t) => [t.text, top(t), t.font, t.color])).toEqual([
			['Nettobetrag', 391, 'Helvetica', '#666666'],
			['zzgl. 19% MwSt.', 407, 'Helvetica', '#666666'],
			['Gesamtbetrag', 427, 'Helvetica-Bold', '#1a1a1a']
		]);
		expect(['970,00 €', '184,30 €', '1.154,30 €'].map((m) => top(text(page, m)))).toEqual([391, 407, 427]);
		const rules = page.shapes.filter((s) => s.kind === 'stroke');
		expect(rules.map((s) => [+s.x.toFixed(4), +(s.x + s.width).toFixed(2), +(H - s.y).toFixed(2), s.lineWidth, s.color])).toEqual([
			[60, 535.28, 180, 0.5, '#cccccc'],
			[335.6624, 535.28, 410, 0.5, '#cccccc'],
			[60, 535.28, 651.89, 0.5, '#cccccc']
		]);

		expect(text(page, 'Zahlungsinformationen')).toMatchObject({ x: 60, y: 171, font: 'Helvetica-Bold', size: 9 });
		expect(page.texts.filter((t) => t.x === 60 && t.size === 9 && t.font === 'Helvetica').map((t) => [t.text, +t.y.toFixed(2)])).toEqual([
			['Bitte überweisen Sie den Gesamtbetrag bis zum 31.12.2025 auf folgendes Konto:', 157],
			['Kontoinhaber: Muster Webdesign', 143],
			['IBAN: DE12 3456 7890 1234 5678 90', 129],
			['BIC: BELADEBEXXX', 115],
			['Verwendungszweck: RE-2025-001', 101]
		]);
		expect(page.images.map((b) => [b.x, b.y, b.width, b.height].map((v) => +v.toFixed(2)))).toEqual([[455.28, 100, 80, 80]]);
		const caption = text(page, 'Mit Banking-App scannen');
		expect([+caption.y.toFixed(2), caption.size, caption.color]).toEqual([91, 7, '#666666']);
		expect(caption.x).toBeCloseTo(455.28 + (80 - textWidth(caption.text, 'Helvetica', 7)) / 2, 3);
		expect(page.texts.some((t) => t.text.startsWith('Gemäß'))).toBe(false);
	});

	it('is a sound, small one-page file whose QR code scans once printed', async () => {
		const pdf = await buildInvoicePdf(invoice, qrPng);
		expect(pdf.length).toBeLessThan(20_000);
		expect(qpdfCheck(pdf)).toContain('No syntax or stream encoding errors');
		expect(pdfInfo(pdf)).toMatchObject({ Pages: '1', 'Page size': '595.28 x 841.89 pts (A4)', 'PDF version': '1.7' });
		const plain = pdfToText(pdf);
		for (const line of ['Rechnung', 'Gesamtbetrag', '1.154,30 €', 'Mit Banking-App scannen']) expect(plain).toContain(line);
		expect(jsqrDecode(renderPage(pdf, 1, 150, QR_AREA))).toEqual({ payload: buildEpcPayload(qrRequest), eci: false });
	});

	it('gives a small business no VAT line and the footer, centred at the bottom', async () => {
		const page = await layout({ sender: { ...sender, kleinunternehmer: true } });
		expect(texts(page, 335.6624).map((t) => t.text)).toEqual(['Nettobetrag', 'Gesamtbetrag']);
		expect(page.texts.filter((t) => t.text === '970,00 €')).toHaveLength(2);
		const footer = text(page, 'Gemäß §19 UStG wird keine Umsatzsteuer berechnet.');
		expect([+footer.y.toFixed(2), footer.size, footer.color]).toEqual([30, 8, '#666666']);
		expect(footer.x).toBeCloseTo(60 + (475.28 - textWidth(footer.text, 'Helvetica', 8)) / 2, 3);
	});

	it.each([
		['7 % and 19 %, 7 % first', [item('A', 1, 100, 19), item('B', 1, 100, 7)], ['Nettobetrag', 'zzgl. 7% MwSt.', 'zzgl. 19% MwSt.', 'Gesamtbetrag']],
		['a rate whose net is 0', [item('A', 1, 100, 19), item('B', 0, 50, 7)], ['Nettobetrag', 'zzgl. 7% MwSt.', 'zzgl. 19% MwSt.', 'Gesamtbetrag']],
		['no positions', [], ['Nettobetrag', 'Gesamtbetrag']]
	])('writes the totals lines for %s', async (_, items, lines) => {
		const page = await layout({ items });
		expect(texts(page, 335.6624).map((t) => t.text)).toEqual(lines);
	});

	it.each([
		['both tax fields', {}, ['Zahlungsziel:', 'USt-IdNr.:']],
		['only a tax number', { ustIdNr: '' }, ['Zahlungsziel:', 'Steuernummer:']],
		['neither', { ustIdNr: '', steuernummer: '' }, ['Leistungsdatum:', 'Zahlungsziel:']]
	])('shows the tax row for %s', async (_, change, lastRows) => {
		const page = await layout({ sender: { ...sender, ...change } });
		expect(texts(page, 275.28).map((t) => t.text).slice(-2)).toEqual(lastRows);
	});

	it('shows the invoice date as service date when there is none, and the service date when given', async () => {
		const values = async (data: Partial<InvoiceData>) =>
			(await layout(data)).texts.filter((t) => t.font === 'Helvetica-Bold' && t.size === 9 && t.x > 400 && top(t) < 300).map((t) => t.text);
		expect((await values({}))[2]).toBe('01.12.2025');
		expect((await values({ serviceDate: '2025-11-30' }))[2]).toBe('30.11.2025');
	});

	it('prints an empty quantity as 0,00 and a three-line description in a row of 44 points', async () => {
		const desc = 'Webentwicklung und Beratung im Rahmen des Projekts Relaunch der Firmenwebsite mit CMS und Schulung der Redaktion vor Ort';
		const page = await layout({ items: [item(desc, 2, 50), item('Leer', null, 40)] });
		const lines = texts(page, 64).slice(1);
		expect(lines.map((t) => top(t))).toEqual([345, 357, 369, 389]);
		expect(lines[0].text).toBe('Webentwicklung und Beratung im Rahmen des');
		expect(top(text(page, '2,00'))).toBe(345);
		expect(top(text(page, '0,00'))).toBe(389);
		expect(top(text(page, '0,00 €'))).toBe(389);
		const zebra = page.shapes.find((s) => s.color === '#f0f0f0')!;
		expect([+(H - zebra.y - zebra.height).toFixed(2), zebra.height]).toEqual([374, 20]);
	});

	it('moves the recipient’s country up when the address is empty, and prints dashes and no-break spaces plainly', async () => {
		const page = await layout({
			client: { name: 'Anna\u00a0Beispiel', street: '', zip: '', city: '', country: 'Österreich' },
			items: [item('Beratung \u2013 Workshop\u2011Tag', 1, 100)]
		});
		expect(texts(page, 60).filter((t) => t.size === 11).map((t) => [t.text, top(t)])).toEqual([
			['Anna Beispiel', 87],
			['Österreich', 101]
		]);
		text(page, 'Beratung - Workshop-Tag');
	});

	it('joins the note’s lines and wraps it at the content width', async () => {
		const note = 'Vielen Dank für Ihren Auftrag.\nBei Fragen zu dieser Rechnung erreichen Sie uns werktags von 9 bis 17 Uhr unter der oben genannten Nummer.';
		const page = await layout({ note });
		const lines = page.texts.filter((t) => t.x === 60 && t.size === 9 && top(t) > 427 && top(t) < 600);
		expect(lines.map((t) => top(t))).toEqual([459, 471]);
		expect(lines.map((t) => t.text).join(' ')).toBe(note.replace('\n', ' '));
	});

	it.each([
		['11 positions with one rate stay at the fixed place', 11, 19, 190],
		['12 positions with one rate push the block 30 below the totals', 12, 19, 177.89],
		['13 positions without VAT do too', 13, 0, 173.89]
	])('payment block: %s', async (_, count, rate, ruleY) => {
		const page = await layout({ items: Array.from({ length: count }, (_, i) => item(`P${i}`, 1, 10, rate)) });
		const rule = page.shapes.filter((s) => s.kind === 'stroke').at(-1)!;
		expect(+rule.y.toFixed(2)).toBe(ruleY);
		expect(+page.images[0].y.toFixed(2)).toBe(+(ruleY - 90).toFixed(2));
	});

	it('continues 40 positions on a second page, the payment block above its bottom margin', async () => {
		const pdf = await buildInvoicePdf({ ...invoice, items: Array.from({ length: 40 }, (_, i) => item(`P${i}`, 1, 10)) }, qrPng);
		expect(pdfInfo(pdf).Pages).toBe('2');
		const [, second] = await readPdf(pdf);
		expect(text(second, 'Zahlungsinformationen').y).toBeGreaterThan(60);
	});

	it('leaves out image and caption and logs when the QR image is no PNG; draws neither without one', async () => {
		const log = vi.spyOn(console, 'error').mockImplementation(() => {});
		const broken = await layout({}, new TextEncoder().encode('kein PNG'));
		expect(log).toHaveBeenCalledWith('Failed to embed QR in invoice PDF', expect.anything());
		log.mockClear();
		const none = await layout({}, null);
		expect(log).not.toHaveBeenCalled();
		for (const page of [broken, none]) {
			expect(page.images).toEqual([]);
			expect(page.texts.map((t) => t.text)).not.toContain('Mit Banking-App scannen');
			text(page, 'Verwendungszweck: RE-2025-001');
		}
	});

	it.each([
		['an emoji in a description', { items: [item('Design 🎨', 1, 10)] }, '🎨'],
		['a letter outside WinAnsi in the recipient', { client: { ...invoice.client, name: 'Łódź Sp. z o.o.' } }, 'Ł'],
		['a tab in a right-aligned value', { number: 'RE\t1' }, '\t']
	])('fails as a whole for %s, naming the character', async (_, data, character) => {
		await expect(buildInvoicePdf({ ...invoice, ...data }, qrPng)).rejects.toThrow(character);
	});

	it('draws a tab in a left-aligned text as four spaces', async () => {
		const page = await layout({ client: { ...invoice.client, name: 'Beispiel\tGmbH' } });
		text(page, 'Beispiel    GmbH');
	});
});

