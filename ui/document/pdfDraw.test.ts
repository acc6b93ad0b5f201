import { PDFDocument, StandardFonts } from 'pdf-lib';
import { describe, expect, it } from 'vitest';
import { drawCentred, drawRight, INK } from './pdfDraw';
import { textWidth } from './pdfText';
import { pdfToText, readPdf } from './testing/readers';

/** One A4 page with each text drawn right-aligned at x = 500 and centred in 100..300. */
async function drawn(texts: string[], bold = false) {
	const doc = await PDFDocument.create();
	const page = doc.addPage([595.28, 841.89]);
	const font = await doc.embedFont(bold ? StandardFonts.HelveticaBold : StandardFonts.Helvetica);
	texts.forEach((text, i) => {
		drawRight(page, text, 500, 800 - 20 * i, { font, size: 10, color: INK });
		drawCentred(page, text, 100, 200, 400 - 20 * i, { font, size: 10, color: INK });
	});
	return doc.save();
}

describe('drawing WinAnsi characters beyond Latin-1', () => {
	const texts = ['GÜNTHER ŸVONNE', 'Ÿ', 'ÿ', 'Œuvre Šoštar Žiga ƒ ˆ˜ ™', '€ 1.234,50 – „fertig“ …'];

	it.each([false, true])('draws each glyph as wide as it was measured (bold: %s)', async (bold) => {
		const font = bold ? 'Helvetica-Bold' : 'Helvetica';
		const [page] = await readPdf(await drawn(texts, bold));
		for (const text of texts) {
			const [right, centred] = page.texts.filter((t) => t.text === text);
			expect(right, text).toBeDefined();
			// pdf.js advances by its own copy of the standard metrics, glyph by glyph.
			const glyphs = Array.from(text).reduce((w, c) => w + textWidth(c, font, 10), 0);
			expect(right.width, text).toBeCloseTo(glyphs, 3);
			expect(right.x, text).toBeCloseTo(500 - textWidth(text, font, 10), 3);
			expect(centred.x, text).toBeCloseTo(100 + (200 - textWidth(text, font, 10)) / 2, 3);
		}
	});

	it('places "Ÿ" at its own width, which is that of "Y", not that of "ÿ"', async () => {
		const [page] = await readPdf(await drawn(['Ÿ', 'Y', 'ÿ']));
		const x = (text: string) => page.texts.find((t) => t.text === text)!.x;
		expect(500 - x('Ÿ')).toBeCloseTo(6.67, 3);
		expect(x('Ÿ')).toBeCloseTo(x('Y'), 6);
		expect(500 - x('ÿ')).toBeCloseTo(5, 3);
	});

	it('writes "Ÿ" as the WinAnsi code that readers take for it', async () => {
		const text = pdfToText(await drawn(['GÜNTHER ŸVONNE']));
		expect(text).toContain('GÜNTHER ŸVONNE');
	});
});
