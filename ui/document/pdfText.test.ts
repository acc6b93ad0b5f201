import { readFileSync } from 'node:fs';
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

/**
 * Adobe glyph names of the WinAnsi characters, written out here rather than taken from
 * pdf-lib, so that its table is checked and not repeated. The no-break space and the
 * soft hyphen have no Adobe standard name; the URW fonts call them uni00A0 and uni00AD.
 */
const ASCII_NAMES =
	'space exclam quotedbl numbersign dollar percent ampersand quotesingle parenleft parenright asterisk plus comma ' +
	'hyphen period slash zero one two three four five six seven eight nine colon semicolon less equal greater ' +
	'question at A B C D E F G H I J K L M N O P Q R S T U V W X Y Z bracketleft backslash bracketright ' +
	'asciicircum underscore grave a b c d e f g h i j k l m n o p q r s t u v w x y z braceleft bar braceright ' +
	'asciitilde';
const LATIN1_NAMES =
	'uni00A0 exclamdown cent sterling currency yen brokenbar section dieresis copyright ordfeminine guillemotleft ' +
	'logicalnot uni00AD registered macron degree plusminus twosuperior threesuperior acute mu paragraph ' +
	'periodcentered cedilla onesuperior ordmasculine guillemotright onequarter onehalf threequarters questiondown ' +
	'Agrave Aacute Acircumflex Atilde Adieresis Aring AE Ccedilla Egrave Eacute Ecircumflex Edieresis Igrave ' +
	'Iacute Icircumflex Idieresis Eth Ntilde Ograve Oacute Ocircumflex Otilde Odieresis multiply Oslash Ugrave ' +
	'Uacute Ucircumflex Udieresis Yacute Thorn germandbls agrave aacute acircumflex atilde adieresis aring ae ' +
	'ccedilla egrave eacute ecircumflex edieresis igrave iacute icircumflex idieresis eth ntilde ograve oacute ' +
	'ocircumflex otilde odieresis divide oslash ugrave uacute ucircumflex udieresis yacute thorn ydieresis';
const EXTRA_NAMES: [number, string][] = [
	[0x0152, 'OE'], [0x0153, 'oe'], [0x0160, 'Scaron'], [0x0161, 'scaron'], [0x0178, 'Ydieresis'],
	[0x017d, 'Zcaron'], [0x017e, 'zcaron'], [0x0192, 'florin'], [0x02c6, 'circumflex'], [0x02dc, 'tilde'],
	[0x2013, 'endash'], [0x2014, 'emdash'], [0x2018, 'quoteleft'], [0x2019, 'quoteright'],
	[0x201a, 'quotesinglbase'], [0x201c, 'quotedblleft'], [0x201d, 'quotedblright'], [0x201e, 'quotedblbase'],
	[0x2020, 'dagger'], [0x2021, 'daggerdbl'], [0x2022, 'bullet'], [0x2026, 'ellipsis'], [0x2030, 'perthousand'],
	[0x2039, 'guilsinglleft'], [0x203a, 'guilsinglright'], [0x20ac, 'Euro'], [0x2122, 'trademark']
];
const glyphNames: [number, string][] = [
	...ASCII_NAMES.split(' ').map((name, i): [number, string] => [0x20 + i, name]),
	...LATIN1_NAMES.split(' ').map((name, i): [number, string] => [0xa0 + i, name]),
	...EXTRA_NAMES
];

/** Glyph widths from an AFM file of the URW fonts that are metric-compatible with Helvetica. */
function afmWidths(file: string): Map<string, number> {
	const afm = readFileSync(`/usr/share/fonts/type1/urw-base35/${file}`, 'latin1');
	return new Map([...afm.matchAll(/^C -?\d+ ; WX (\d+) ; N (\S+) ;/gm)].map((m) => [m[2], Number(m[1])]));
}

const afm = { Helvetica: afmWidths('NimbusSans-Regular.afm'), 'Helvetica-Bold': afmWidths('NimbusSans-Bold.afm') };

describe('glyph widths', () => {
	it('names each of the 218 WinAnsi characters once', () => {
		expect(glyphNames).toHaveLength(218);
		expect(new Set(glyphNames.map(([cp]) => cp)).size).toBe(218);
		for (const [cp] of glyphNames) expect(isWinAnsiCodePoint(cp), `U+${cp.toString(16)}`).toBe(true);
	});

	const cases = (['Helvetica', 'Helvetica-Bold'] as const).flatMap((font) =>
		glyphNames.map(([cp, name]) => ({ font, char: String.fromCodePoint(cp), name, code: `U+${cp.toString(16).toUpperCase().padStart(4, '0')}` }))
	);
	it.each(cases)('measures $code ($name) in $font as its own glyph', ({ font, char, name }) => {
		const width = afm[font].get(name);
		expect(width, `${name} in the AFM file`).toBeDefined();
		expect(textWidth(char, font, 1000)).toBe(width);
	});

	it('measures "Ÿ" as the capital, not as "ÿ", in an embedded font too', async () => {
		const font = await (await PDFDocument.create()).embedFont(StandardFonts.Helvetica);
		expect(textWidth('Ÿ', font, 10)).toBeCloseTo(6.67, 9);
		expect(textWidth('ÿ', font, 10)).toBeCloseTo(5, 9);
		expect(textWidth('ŸŸ', 'Helvetica-Bold', 10)).toBeCloseTo(13.34, 9);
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
