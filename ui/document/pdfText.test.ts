import { PDFDocument, StandardFonts } from 'pdf-lib';
import { describe, expect, it } from 'vitest';
import {
	assertWinAnsi,
	findNonWinAnsi,
	isWinAnsiCodePoint,
	NonWinAnsiCharacterError,
	sanitizePdfText,
	textWidth,
	wrapText
} from './pdfText';

describe('sanitizePdfText', () => {
	it('turns the four dashes into "-" and the no-break space into a space', () => {
		expect(sanitizePdfText('a\u2013b\u2014c\u2010d\u2011e\u00a0f')).toBe('a-b-c-d-e f');
	});

	it.each([null, undefined, ''])('gives the empty text for %j', (text) => {
		expect(sanitizePdfText(text)).toBe('');
	});

	it('leaves other characters, drawable or not, unchanged', () => {
		const text = 'Łódź „Zitat“ € § · ł\u2012\u202f';
		expect(sanitizePdfText(text)).toBe(text);
		expect(() => wrapText(sanitizePdfText('Przesyłka'), 'Helvetica', 9, 100)).toThrow(NonWinAnsiCharacterError);
	});
});

describe('the WinAnsi set', () => {
	it('holds exactly the 218 characters that the standard fonts encode', async () => {
		const encoder = await (await PDFDocument.create()).embedFont(StandardFonts.Helvetica);
		let count = 0;
		for (let cp = 0; cp <= 0xffff; cp++) {
			let encodable = true;
			try {
				encoder.encodeText(String.fromCharCode(cp));
			} catch {
				encodable = false;
			}
			expect(isWinAnsiCodePoint(cp), `U+${cp.toString(16)}`).toBe(encodable);
			if (encodable) count++;
		}
		expect(count).toBe(218);
	});

	it.each([
		['Rechnung über 19 % USt. § 19 „gut“ ‚so‘ ’ · €', undefined],
		['Tab\there', '\t'],
		['line\nbreak', '\n'],
		['Gdańsk', 'ń'],
		['ok 👍', '👍'],
		['Ω', 'Ω']
	])('finds the first undrawable character of %j', (text, bad) => {
		expect(findNonWinAnsi(text)).toBe(bad);
	});

	it('names the character and its code point in the error', () => {
		expect(() => assertWinAnsi('ok 👍')).toThrow(/"👍" \(U\+1F44D\)/);
	});
});

describe('textWidth', () => {
	it('counts the kerning of A and V', () => {
		expect(textWidth('AV', 'Helvetica', 9)).toBeCloseTo(11.376, 9);
		expect(textWidth('A', 'Helvetica', 9) + textWidth('V', 'Helvetica', 9)).toBeCloseTo(12.006, 9);
	});

	it('measures bold wider than regular', () => {
		expect(textWidth('Gesamt', 'Helvetica-Bold', 10)).toBeGreaterThan(textWidth('Gesamt', 'Helvetica', 10));
	});

	it('measures like a font embedded into a document', async () => {
		const doc = await PDFDocument.create();
		const font = await doc.embedFont(StandardFonts.HelveticaBold);
		const text = 'Summe netto: 1.234,50 €';
		expect(textWidth(text, font, 11)).toBe(font.widthOfTextAtSize(text, 11));
		expect(textWidth(text, 'Helvetica-Bold', 11)).toBe(font.widthOfTextAtSize(text, 11));
	});

	it('fails on a tab, which is not drawable', () => {
		expect(() => textWidth('a\tb', 'Helvetica', 9)).toThrow(NonWinAnsiCharacterError);
	});
});

describe('wrapText', () => {
	const wide = 1000;

	it('breaks the long description after "des" at the description column width', () => {
		const text = 'Webentwicklung und Beratung im Rahmen des Projekts Relaunch der Firmenwebsite mit CMS';
		const lines = wrapText(text, 'Helvetica', 9, 220.1344);
		expect(lines[0]).toBe('Webentwicklung und Beratung im Rahmen des');
		expect(textWidth(`${lines[0]} Projekts`, 'Helvetica', 9)).toBeCloseTo(222.048, 9);
		expect(lines.join(' ')).toBe(text);
		for (const line of lines) expect(textWidth(line, 'Helvetica', 9)).toBeLessThanOrEqual(220.1344);
	});

	it.each([
		['', ['']],
		['    ', ['']],
		['\n\t ', ['']],
		['   a  b   ', ['a b ']],
		['Beratung\nVor Ort', ['Beratung Vor Ort']],
		['a\u00a0\u2003\u2028\ufeffb', ['a b']]
	])('wraps %j at a wide maximum into %j', (text, lines) => {
		expect(wrapText(text, 'Helvetica', 9, wide)).toEqual(lines);
	});

	it('keeps a word wider than the maximum whole on its own line', () => {
		const long = 'Donaudampfschifffahrtsgesellschaftskapitän';
		expect(wrapText(long, 'Helvetica', 9, 50)).toEqual([long]);
		expect(wrapText(`${long} ab`, 'Helvetica', 9, 50)).toEqual([long, 'ab']);
		expect(wrapText(`ab ${long} cd`, 'Helvetica', 9, 50)).toEqual(['ab', long, 'cd']);
	});

	it('fits a line exactly as wide as the maximum', () => {
		const width = textWidth('Stunden Beratung', 'Helvetica', 9);
		expect(wrapText('Stunden Beratung', 'Helvetica', 9, width)).toEqual(['Stunden Beratung']);
		expect(wrapText('Stunden Beratung', 'Helvetica', 9, width - 1e-9)).toEqual(['Stunden', 'Beratung']);
	});

	it('drops a trailing space that no longer fits', () => {
		const width = textWidth('ab', 'Helvetica', 9);
		expect(wrapText('ab ', 'Helvetica', 9, width)).toEqual(['ab']);
	});

	it('fails when a word holds a character outside WinAnsi', () => {
		expect(() => wrapText('Rechnung für Michał', 'Helvetica', 9, wide)).toThrow(NonWinAnsiCharacterError);
		expect(() => wrapText('Danke 🙂', 'Helvetica-Bold', 9, wide)).toThrow(/U\+1F642/);
	});
});
