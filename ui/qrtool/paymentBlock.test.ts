import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { getDocument } from 'pdfjs-dist/legacy/build/pdf.mjs';
import { concatTransformationMatrix, PDFDocument, PDFName, PDFNumber, rgb, StandardFonts, type PDFPageLeaf } from 'pdf-lib';
import { buildEpcPayload, buildPaymentQrSvg, type PaymentQrRequest } from '$document/paymentQr';
import { svgToPng } from '$document/qrPng';
import { QR_AREA, jsqrDecode, pdfInfo, qpdfCheck, readPdf, renderPage, withTempFile, zbarDecode, type ReadPage } from '$document/testing/readers';
import { ChosenPdfError, appendPaymentPage, newPaymentPdf, stampLastPage } from './paymentBlock';

const full: PaymentQrRequest = {
	recipientName: 'Max Mustermann',
	iban: 'DE12 3456 7890 1234 5678 90',
	amount: 1234.5,
	currency: 'EUR',
	reference: 'RE-2025-001',
	unstructuredMessage: 'Danke für Ihren Auftrag'
};

let qrPng: Uint8Array;
beforeAll(async () => {
	qrPng = await svgToPng(await buildPaymentQrSvg(full));
});
afterEach(() => vi.restoreAllMocks());

/** The block's texts from the rule down, as [text, y] in drawing order. */
const entryLines = (page: ReadPage) =>
	page.texts.filter((t) => t.font === 'Helvetica' && t.size === 9).map((t) => [t.text, t.y] as const);

/** A PDF of `count` pages of the given size, each with one text and, at its end, a transformation left in force. */
async function samplePdf(count: number, size: [number, number]): Promise<Uint8Array> {
	const doc = await PDFDocument.create();
	const font = await doc.embedFont(StandardFonts.Helvetica);
	for (let i = 1; i <= count; i++) {
		const page = doc.addPage(size);
		page.drawRectangle({ x: 0, y: 0, width: size[0], height: 150, color: rgb(0.9, 0.9, 1) });
		page.drawText(`Seite ${i}`, { x: 72, y: 700, font, size: 12 });
		page.pushOperators(concatTransformationMatrix(0.5, 0, 0, 0.5, 30, 30));
	}
	return doc.save();
}

// Every case is read back by external readers, which take their time on a busy machine.
describe('newPaymentPdf', { timeout: 60_000 }, () => {
	it('lays the block out on one A4 page at its fixed place', async () => {
		const pdf = await newPaymentPdf(full, qrPng);
		expect(qpdfCheck(pdf)).toContain('No syntax or stream encoding errors');
		expect(pdfInfo(pdf)).toMatchObject({ Pages: '1', 'Page size': '595.28 x 841.89 pts (A4)' });
		const [page] = await readPdf(pdf);

		expect(page.shapes).toEqual([
			expect.objectContaining({ kind: 'stroke', x: 60, y: 190, height: 0, color: '#cccccc', lineWidth: 0.5 })
		]);
		expect(page.shapes[0].width).toBeCloseTo(475.28, 3);
		expect(page.texts[0]).toMatchObject({ text: 'Zahlungsinformationen', x: 60, y: 171, font: 'Helvetica-Bold', size: 9, color: '#1a1a1a' });
		expect(entryLines(page)).toEqual([
			['Kontoinhaber: Max Mustermann', 157],
			['IBAN: DE12 3456 7890 1234 5678 90', 143],
			['Betrag: 1.234,50 €', 129],
			['Verwendungszweck: RE-2025-001', 115],
			['Danke für Ihren Auftrag', 101]
		]);
		expect(page.texts.filter((t) => t.size === 9 && t.font === 'Helvetica').every((t) => t.x === 60 && t.color === '#666666')).toBe(true);

		expect(page.images).toHaveLength(1);
		const image = page.images[0];
		expect([image.x, image.y, image.width, image.height].map((v) => +v.toFixed(2))).toEqual([455.28, 100, 80, 80]);
		const caption = page.texts.find((t) => t.text === 'Mit Banking-App scannen')!;
		expect(caption).toMatchObject({ y: 91, font: 'Helvetica', size: 7, color: '#666666' });
		expect(caption.x + caption.width / 2).toBeCloseTo(455.28 + 40, 2);
	});

	it('holds a QR code that scans back to the payload once printed', async () => {
		const pdf = await newPaymentPdf(full, qrPng);
		const decoded = jsqrDecode(renderPage(pdf, 1, 150, QR_AREA));
		expect(decoded).toEqual({ payload: buildEpcPayload(full), eci: false });
	});

	it.each([
		['no amount', { amount: undefined }, ['Kontoinhaber: Max Mustermann', 'IBAN: DE12 3456 7890 1234 5678 90', 'Verwendungszweck: RE-2025-001', 'Danke für Ihren Auftrag']],
		['an amount of 0', { amount: 0 }, ['Kontoinhaber: Max Mustermann', 'IBAN: DE12 3456 7890 1234 5678 90', 'Verwendungszweck: RE-2025-001', 'Danke für Ihren Auftrag']],
		['empty reference and message', { reference: '', unstructuredMessage: '' }, ['Kontoinhaber: Max Mustermann', 'IBAN: DE12 3456 7890 1234 5678 90', 'Betrag: 1.234,50 €']],
		['empty payee and IBAN', { recipientName: '', iban: '', amount: null, reference: undefined, unstructuredMessage: undefined }, ['Kontoinhaber: ', 'IBAN: ']],
		['dashes and no-break spaces', { recipientName: 'Müller\u2011Lüdenscheid\u00a0GmbH', reference: 'RE\u20132025\u2014001', unstructuredMessage: 'A\u2010B' }, ['Kontoinhaber: Müller-Lüdenscheid GmbH', 'IBAN: DE12 3456 7890 1234 5678 90', 'Betrag: 1.234,50 €', 'Verwendungszweck: RE-2025-001', 'A-B']]
	])('prints the entries for %s one below the other', async (_, change, texts) => {
		const [page] = await readPdf(await newPaymentPdf({ ...full, ...change }, qrPng));
		expect(entryLines(page)).toEqual(texts.map((t, i) => [t, 157 - 14 * i]));
	});

	it('wraps a long entry 12 points lower and leaves a long word whole on its own line', async () => {
		const word = 'Rechnungsnummernbestandteil'.repeat(3);
		const message = 'Bitte geben Sie bei der Überweisung unbedingt die vollständige Rechnungsnummer an, vielen Dank.';
		const [page] = await readPdf(await newPaymentPdf({ ...full, amount: undefined, reference: word, unstructuredMessage: message }, qrPng));
		const lines = entryLines(page).slice(2);
		expect(lines.slice(0, 2)).toEqual([
			['Verwendungszweck:', 129],
			[word, 117]
		]);
		expect(lines.slice(2).map(([, y]) => y)).toEqual([103, 91]);
		expect(lines.slice(2).map(([t]) => t).join(' ')).toBe(message);
		expect(page.images[0].y).toBeCloseTo(100, 3);
	});

	it('fails for a text the standard fonts cannot draw, naming the character', async () => {
		await expect(newPaymentPdf({ ...full, unstructuredMessage: 'Danke 🙂' }, qrPng)).rejects.toThrow('🙂');
		await expect(stampLastPage(await samplePdf(1, [595.28, 841.89]), { ...full, recipientName: 'Łukasz' }, qrPng)).rejects.toThrow('Ł');
	});

	it('leaves out image and caption and logs when the QR image is no PNG', async () => {
		const log = vi.spyOn(console, 'error').mockImplementation(() => {});
		const [page] = await readPdf(await newPaymentPdf(full, new TextEncoder().encode('not a png')));
		expect(log).toHaveBeenCalledWith('Failed to embed QR', expect.anything());
		expect(page.images).toEqual([]);
		expect(page.texts.map((t) => t.text)).not.toContain('Mit Banking-App scannen');
		expect(entryLines(page)).toHaveLength(5);
	});
});

describe('stampLastPage and appendPaymentPage', { timeout: 60_000 }, () => {
	const letter = [0, 0, 612, 792];
	const a4 = [0, 0, 595.28, 841.89];
	const append = async (pdf: Uint8Array) => appendPaymentPage(pdf, await newPaymentPdf(full, qrPng));
	const stamp = (pdf: Uint8Array) => stampLastPage(pdf, full, qrPng);

	it.each([
		{
			// the appended page must not take over the tree's turn and crop, which hide its block
			name: 'appended to pages whose page tree turns them and crops off their foot',
			reshape: (doc: PDFDocument) => {
				doc.catalog.Pages().set(key('Rotate'), PDFNumber.of(90));
				doc.catalog.Pages().set(key('CropBox'), doc.context.obj([0, 200, 612, 792]));
			},
			run: append,
			view: a4
		},
		{
			name: 'stamped on the second of two pages that share one content array and one resources dictionary',
			reshape: (doc: PDFDocument, [first, second]: PDFPageLeaf[]) => {
				const contents = doc.context.register(first.get(key('Contents'))!);
				const resources = doc.context.register(first.get(key('Resources'))!);
				for (const leaf of [first, second]) leaf.set(key('Contents'), contents);
				for (const leaf of [first, second]) leaf.set(key('Resources'), resources);
			},
			run: stamp,
			view: letter
		},
		{
			name: 'stamped on the second of two pages that inherit their resources from the page tree',
			reshape: (doc: PDFDocument, [first, second]: PDFPageLeaf[]) => {
				doc.catalog.Pages().set(key('Resources'), first.get(key('Resources'))!);
				for (const leaf of [first, second]) leaf.delete(key('Resources'));
			},
			run: stamp,
			view: letter
		},
		{
			name: 'stamped on a page whose media box is written from its upper-right corner',
			reshape: (doc: PDFDocument, [, second]: PDFPageLeaf[]) => second.set(key('MediaBox'), doc.context.obj([612, 792, 0, 0])),
			run: stamp,
			view: letter
		}
	])('puts a scannable block on an upright, visible page when $name', async ({ reshape, run, view }) => {
		const original = await twoPages(reshape);
		const result = await run(original);
		expect(qpdfCheck(result)).toContain('No syntax or stream encoding errors');

		const views = await pageViews(result);
		const pages = await readPdf(result);
		const block = pages.length;
		expect(views[block - 1]).toEqual({ rotate: 0, view });
		const rule = pages[block - 1].shapes.find((s) => s.kind === 'stroke')!;
		expect([rule.x, rule.y, +rule.width.toFixed(2)]).toEqual([60, 190, +(view[2] - 120).toFixed(2)]);
		expect(entryLines(pages[block - 1]).map(([, y]) => y)).toEqual([157, 143, 129, 115, 101]);
		const picture = renderPng(result, block);
		expect([picture.width, picture.height]).toEqual([view[2], view[3]].map((pt) => Math.ceil((pt * 150) / 72)));
		expect(zbarDecode(picture.png)).toBe(buildEpcPayload(full));

		// every other page looks, and holds, exactly what it did
		const others = block - 1;
		expect(views.slice(0, others)).toEqual((await pageViews(original)).slice(0, others));
		expect(pages.slice(0, others)).toEqual((await readPdf(original)).slice(0, others));
		for (let n = 1; n <= others; n++) expect(pageFonts(result, n)).toBe(pageFonts(original, n));
	});

	it('stamps a US Letter page at the same heights with the width-derived places', async () => {
		const [page] = await readPdf(await stampLastPage(await samplePdf(1, [612, 792]), full, qrPng));
		const rule = page.shapes.find((s) => s.kind === 'stroke')!;
		expect([rule.x, rule.y, +rule.width.toFixed(2)]).toEqual([60, 190, 492]);
		expect([page.images[0].x, page.images[0].y].map((v) => +v.toFixed(2))).toEqual([472, 100]);
		expect(entryLines(page).map(([, y]) => y)).toEqual([157, 143, 129, 115, 101]);
		// the old content stays, under the block
		expect(page.texts[0]).toMatchObject({ text: 'Seite 1', x: 72, y: 700 });
	});

	it('wraps at the wider text width of US Letter', async () => {
		const message = 'Bitte geben Sie bei der Überweisung unbedingt die vollständige Rechnungsnummer an. Danke!!';
		const [letter] = await readPdf(await stampLastPage(await samplePdf(1, [612, 792]), { ...full, unstructuredMessage: message }, qrPng));
		const [a4] = await readPdf(await newPaymentPdf({ ...full, unstructuredMessage: message }, qrPng));
		expect(entryLines(letter).at(-1)![0]).toBe(message); // 380.97 pt fits 396
		expect(entryLines(a4).at(-1)![0]).toBe('Danke!!'); // but not 379.28
	});

	it('changes only the last of three pages; appending gives a fourth, A4 page', async () => {
		const original = await samplePdf(3, [612, 792]);
		const stamped = await readPdf(await stampLastPage(original, full, qrPng));
		const before = await readPdf(original);
		expect(stamped.slice(0, 2)).toEqual(before.slice(0, 2));
		expect(stamped[2].images).toHaveLength(1);

		const appended = await appendPaymentPage(original, await newPaymentPdf(full, qrPng));
		expect(qpdfCheck(appended)).toContain('No syntax or stream encoding errors');
		const pages = await readPdf(appended);
		expect(pages.map((p) => [p.width, p.height])).toEqual([[612, 792], [612, 792], [612, 792], [595.28, 841.89]]);
		expect(pages.slice(0, 3)).toEqual(before);
		expect(entryLines(pages[3])).toHaveLength(5);
		expect(jsqrDecode(renderPage(appended, 4, 150, QR_AREA))?.payload).toBe(buildEpcPayload(full));
	});

	it('gives a PDF without pages the payment page when appending, and refuses to stamp it', async () => {
		const empty = await (await PDFDocument.create()).save({ addDefaultPage: false });
		await expect(stampLastPage(empty, full, qrPng)).rejects.toMatchObject({ problem: 'no-pages', message: 'The PDF has no pages' });
		const pages = await readPdf(await appendPaymentPage(empty, await newPaymentPdf(full, qrPng)));
		expect(pages).toHaveLength(1);
	});

	it.each([
		['bytes that are no PDF', async () => new TextEncoder().encode('Hallo, ich bin kein PDF.'), /parse|PDF/, 'unreadable'],
		['a PDF header and nothing more', async () => new TextEncoder().encode('%PDF-1.4\n'), /readable PDF/, 'unreadable'],
		['a PDF header and an object but no catalogue', async () => new TextEncoder().encode('%PDF-1.7\n1 0 obj\n<<>>\nendobj\n'), /readable PDF/, 'unreadable'],
		['a catalogue without a page tree', catalogueWithoutPages, /readable PDF/, 'unreadable'],
		['an encrypted PDF', encryptedPdf, /encrypted/, 'encrypted']
	])('refuses %s', async (_, make, message, problem) => {
		const bytes = await make();
		for (const made of [stampLastPage(bytes, full, qrPng), appendPaymentPage(bytes, await newPaymentPdf(full, qrPng))]) {
			const error = await made.then(() => undefined, (e: unknown) => e);
			expect(error).toBeInstanceOf(ChosenPdfError);
			expect(error).toMatchObject({ problem, message: expect.stringMatching(message) });
		}
	});
});

/** Two US Letter pages, each with a text and a filled foot, reshaped at the object level by `reshape`. */
async function twoPages(reshape: (doc: PDFDocument, leaves: PDFPageLeaf[]) => void): Promise<Uint8Array> {
	const doc = await PDFDocument.create();
	const font = await doc.embedFont(StandardFonts.Helvetica);
	for (const n of [1, 2]) {
		const page = doc.addPage([612, 792]);
		page.drawRectangle({ x: 0, y: 0, width: 612, height: 150, color: rgb(0.9, 0.9, 1) });
		page.drawText(`Seite ${n}`, { x: 72, y: 700, font, size: 12 });
	}
	reshape(doc, doc.getPages().map((p) => p.node));
	return doc.save();
}

const key = (name: string) => PDFName.of(name);

/** Each page's rotation and visible area (the crop box within the media box) as pdf.js takes them. */
async function pageViews(pdf: Uint8Array): Promise<{ rotate: number; view: number[] }[]> {
	const doc = await getDocument({ data: pdf.slice(), verbosity: 0 }).promise;
	const views = [];
	for (let n = 1; n <= doc.numPages; n++) {
		const page = await doc.getPage(n);
		views.push({ rotate: page.rotate, view: page.view.map((v) => +v.toFixed(2)) });
	}
	await doc.destroy();
	return views;
}

/** The fonts in page `n`'s resources as poppler's pdffonts lists them. */
function pageFonts(pdf: Uint8Array, n: number): string {
	return withTempFile(pdf, 'doc.pdf', (path) => execFileSync('pdffonts', ['-f', String(n), '-l', String(n), path], { encoding: 'utf8' }));
}

/** Page `n` rendered whole by pdftoppm at 150 dpi, as PNG bytes with the picture's size. */
function renderPng(pdf: Uint8Array, n: number): { png: Uint8Array; width: number; height: number } {
	return withTempFile(pdf, 'doc.pdf', (path) => {
		const out = join(path, '..', 'page');
		execFileSync('pdftoppm', ['-png', '-r', '150', '-f', String(n), '-l', String(n), '-singlefile', path, out]);
		const png = new Uint8Array(readFileSync(`${out}.png`));
		const size = new DataView(png.buffer, 16, 8);
		return { png, width: size.getUint32(0), height: size.getUint32(4) };
	});
}

/** A one-page PDF encrypted by qpdf with an owner password only. */
async function encryptedPdf(): Promise<Uint8Array> {
	const plain = await samplePdf(1, [595.28, 841.89]);
	return withTempFile(plain, 'plain.pdf', (path) => {
		execFileSync('qpdf', ['--encrypt', '', 'owner', '256', '--', path, `${path}.enc.pdf`]);
		return new Uint8Array(readFileSync(`${path}.enc.pdf`));
	});
}

/** A PDF whose catalogue names no page tree. */
async function catalogueWithoutPages(): Promise<Uint8Array> {
	const doc = await PDFDocument.create();
	doc.catalog.delete(PDFName.of('Pages'));
	return doc.save({ addDefaultPage: false, updateFieldAppearances: false });
}
