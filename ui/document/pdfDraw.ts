// Drawing texts with the standard fonts, shared by the invoice and the payment pages.
import { rgb, type PDFFont, type PDFPage, type RGB } from 'pdf-lib';
import { assertWinAnsi, textWidth } from './pdfText';

export const INK = rgb(0.1, 0.1, 0.1);
export const GREY = rgb(0.4, 0.4, 0.4);
export const RULE = rgb(0.8, 0.8, 0.8);
export const WHITE = rgb(1, 1, 1);

export interface TextStyle {
	font: PDFFont;
	size: number;
	color: RGB;
}

/** A text as pdf-lib draws it left-aligned: tabs, U+0085, U+2028 and U+2029 as four spaces, no backspace or vertical tab. */
export function asDrawn(text: string): string {
	return text.replace(/[\t\u0085\u2028\u2029]/g, '    ').replace(/[\b\v]/g, '');
}

/**
 * Draws a text with its baseline starting at (x, y). pdf-lib turns tabs, U+0085,
 * U+2028 and U+2029 into four spaces and drops backspace and vertical tab before
 * drawing; whatever is then outside WinAnsi fails with an error naming the
 * character (a line break too, which pdf-lib would otherwise draw as a second line).
 */
export function drawLeft(page: PDFPage, text: string, x: number, y: number, style: TextStyle): void {
	const drawn = asDrawn(text);
	assertWinAnsi(drawn);
	page.drawText(drawn, { x, y, font: style.font, size: style.size, color: style.color });
}

/** Draws a text that ends at `right`, measured by the kerning-aware width rule. */
export function drawRight(page: PDFPage, text: string, right: number, y: number, style: TextStyle): void {
	drawLeft(page, text, right - textWidth(text, style.font, style.size), y, style);
}

/** Draws a text centred in the span of `width` points from `left`. */
export function drawCentred(page: PDFPage, text: string, left: number, width: number, y: number, style: TextStyle): void {
	drawLeft(page, text, left + (width - textWidth(text, style.font, style.size)) / 2, y, style);
}
