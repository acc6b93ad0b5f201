// Text preparation and measuring for the standard PDF fonts Helvetica and
// Helvetica-Bold, which draw only the WinAnsi (Windows-1252) characters.
import { StandardFontEmbedder } from 'pdf-lib';

/** The two standard fonts the documents use. */
export type PdfFontName = 'Helvetica' | 'Helvetica-Bold';

/** Anything that measures text like a pdf-lib `PDFFont`; a standard font also gives its name. */
export interface TextMeasurer {
	readonly name?: string;
	widthOfTextAtSize(text: string, size: number): number;
}

/** A font given by name, or a font already embedded into a document. */
export type PdfFont = PdfFontName | TextMeasurer;

/** The characters beyond U+00FF that WinAnsiEncoding covers. */
const WIN_ANSI_EXTRA = new Set([
	0x0152, 0x0153, 0x0160, 0x0161, 0x0178, 0x017d, 0x017e, 0x0192, 0x02c6, 0x02dc, 0x2013, 0x2014,
	0x2018, 0x2019, 0x201a, 0x201c, 0x201d, 0x201e, 0x2020, 0x2021, 0x2022, 0x2026, 0x2030, 0x2039,
	0x203a, 0x20ac, 0x2122
]);

/** Whether the standard fonts can draw the character with this code point. */
export function isWinAnsiCodePoint(codePoint: number): boolean {
	return (
		(codePoint >= 0x20 && codePoint <= 0x7e) ||
		(codePoint >= 0xa0 && codePoint <= 0xff) ||
		WIN_ANSI_EXTRA.has(codePoint)
	);
}

/** The first character of the text that the standard fonts cannot draw, if any. */
export function findNonWinAnsi(text: string): string | undefined {
	for (const char of text) {
		if (!isWinAnsiCodePoint(char.codePointAt(0)!)) return char;
	}
	return undefined;
}

/** A text holds a character that Helvetica and Helvetica-Bold cannot draw. */
export class NonWinAnsiCharacterError extends Error {
	readonly character: string;
	constructor(character: string) {
		const code = character.codePointAt(0)!.toString(16).toUpperCase().padStart(4, '0');
		super(`Character "${character}" (U+${code}) cannot be drawn with the standard PDF fonts`);
		this.name = 'NonWinAnsiCharacterError';
		this.character = character;
	}
}

/** Throws `NonWinAnsiCharacterError` when the text holds a character outside WinAnsi. */
export function assertWinAnsi(text: string): void {
	const bad = findNonWinAnsi(text);
	if (bad !== undefined) throw new NonWinAnsiCharacterError(bad);
}

/**
 * Replaces the dashes U+2010, U+2011, U+2013 and U+2014 by "-" and the no-break
 * space by a plain space; nothing and null give the empty text. Every other
 * character stays, so a text with, say, "ł" still fails when drawn.
 */
export function sanitizePdfText(text: string | null | undefined): string {
	if (!text) return '';
	return text.replace(/[\u2010\u2011\u2013\u2014]/g, '-').replace(/\u00a0/g, ' ');
}

/** pdf-lib's metrics and WinAnsi table of one standard font. */
type Embedder = ReturnType<typeof StandardFontEmbedder.for>;

const embedders = new Map<PdfFontName, Embedder>();

function embedderFor(font: PdfFontName): Embedder {
	let embedder = embedders.get(font);
	if (!embedder) {
		embedder = StandardFontEmbedder.for(font as Parameters<typeof StandardFontEmbedder.for>[0]);
		embedders.set(font, embedder);
	}
	return embedder;
}

function standardFontName(font: PdfFont): PdfFontName | undefined {
	const name = typeof font === 'string' ? font : font.name;
	return name === 'Helvetica' || name === 'Helvetica-Bold' ? name : undefined;
}

/**
 * The glyph a WinAnsi character names in the standard fonts. pdf-lib's table gives
 * "Ÿ" (U+0178, code 0x9F) the glyph of "ÿ"; the code it writes is right, only the
 * name, and so the width, is wrong.
 */
function glyphName(embedder: Embedder, codePoint: number): string {
	if (codePoint === 0x0178) return 'Ydieresis';
	return embedder.encoding.encodeUnicodeCodePoint(codePoint).name;
}

/** The width of a text in 1/1000 of the size: glyph advances plus kerning with the next glyph. */
function unitsWide(embedder: Embedder, text: string): number {
	const names = Array.from(text, (char) => glyphName(embedder, char.codePointAt(0)!));
	let total = 0;
	for (let i = 0; i < names.length; i++) {
		const kern = embedder.font.getXAxisKerningForPair(names[i], names[i + 1]) || 0;
		total += (embedder.font.getWidthOfGlyph(names[i]) || 250) + kern;
	}
	return total;
}

/**
 * Width in points of a text in a standard font at a size, by the font's
 * published metrics: each glyph's advance plus the kerning with the next
 * glyph, times size / 1000. Throws `NonWinAnsiCharacterError` for a character
 * the font cannot draw (tabs and line breaks included). A font embedded into a
 * document is measured by its name when it is one of the two standard fonts.
 */
export function textWidth(text: string, font: PdfFont, size: number): number {
	assertWinAnsi(text);
	const standard = standardFontName(font);
	if (standard === undefined) return (font as TextMeasurer).widthOfTextAtSize(text, size);
	return unitsWide(embedderFor(standard), text) * (size / 1000);
}

/**
 * Breaks a text into lines no wider than `maxWidth`, word by word. Runs of
 * white space (line breaks included) separate words and become one space; a
 * word wider than the maximum stands alone on its own line and is not split.
 * Always gives at least one line. Throws `NonWinAnsiCharacterError` when a
 * word holds a character the font cannot draw.
 */
export function wrapText(text: string, font: PdfFont, size: number, maxWidth: number): string[] {
	// JavaScript's \s is the white space meant here: Unicode space separators,
	// tab, the line breaks, U+2028, U+2029 and U+FEFF.
	const words = text.split(/\s+/);
	const lines: string[] = [];
	let current = '';
	for (const word of words) {
		const candidate = current === '' ? word : current + ' ' + word;
		if (textWidth(candidate, font, size) <= maxWidth) {
			current = candidate;
		} else {
			if (current !== '') lines.push(current);
			current = word;
		}
	}
	if (current !== '') lines.push(current);
	return lines.length > 0 ? lines : [''];
}
