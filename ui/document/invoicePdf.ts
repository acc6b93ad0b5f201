// The A4 invoice PDF. Vertical places are worked out as top offsets (points from the
// top edge, growing downwards) and turned into PDF y only when drawn. An invoice fits
// one page as a rule; longer ones continue on further pages.
import { PDFDocument, rgb, StandardFonts, type PDFFont, type PDFPage, type RGB } from 'pdf-lib';
import { invoiceTotals } from '$invoice/totals';
import type { InvoiceClient, InvoiceData } from '$invoice/records';
import { formatAmount, formatDate, formatMoney } from './format';
import { embedPngImage } from './pdfImage';
import { asDrawn, drawCentred, drawLeft, drawRight, GREY, INK, RULE, WHITE } from './pdfDraw';
import { sanitizePdfText, textWidth, wrapText } from './pdfText';

const PAGE_WIDTH = 595.28;
const PAGE_HEIGHT = 841.89;
const MARGIN = 60;
const CONTENT_WIDTH = PAGE_WIDTH - 2 * MARGIN; // 475.28
const RIGHT = MARGIN + CONTENT_WIDTH; // 535.28
const COL_QTY = MARGIN + 0.48 * CONTENT_WIDTH;
const COL_UNIT = MARGIN + 0.57 * CONTENT_WIDTH;
const COL_PRICE = MARGIN + 0.67 * CONTENT_WIDTH;
const COL_AMOUNT = MARGIN + 0.83 * CONTENT_WIDTH;
const DESC_WRAP = 0.48 * CONTENT_WIDTH - 8;
const TOTALS_X = MARGIN + 0.58 * CONTENT_WIDTH;
const DATA_LABEL_X = RIGHT - 260;
const QR_SIZE = 80;
const PAYMENT_WRAP = CONTENT_WIDTH - QR_SIZE - 16;
/** Where the payment block stands unless the content above pushes it down. */
const PAYMENT_BLOCK_TOP = PAGE_HEIGHT - MARGIN - 130;
/** Content ends here on every page, clear of the footer line 30 above the bottom edge. */
const BOTTOM = PAGE_HEIGHT - MARGIN;
/** Room kept below a baseline for the descenders of a line. */
const BELOW_BASELINE = 3;
/** Space between the recipient's column and the sender's. */
const BLOCK_GAP = 20;
/** Least space between an invoice-data label and its value. */
const DATA_GAP = 8;
/** Least space between the unit and the unit price of a position. */
const UNIT_GAP = 4;

const HEADER_FILL = rgb(0.17, 0.17, 0.17);
const ZEBRA_FILL = rgb(0.94, 0.94, 0.94);

/** PDF y of a top offset. */
const y = (top: number) => PAGE_HEIGHT - top;

interface Fonts {
	regular: PDFFont;
	bold: PDFFont;
}

/** Draws texts by top offset of their baseline. */
class Writer {
	constructor(
		readonly doc: PDFDocument,
		public page: PDFPage,
		readonly fonts: Fonts
	) {}

	/** Continues on a further page. */
	newPage(): void {
		this.page = this.doc.addPage([PAGE_WIDTH, PAGE_HEIGHT]);
	}

	left(text: string, x: number, baseline: number, bold: boolean, size: number, color: RGB): void {
		drawLeft(this.page, text, x, y(baseline), this.#style(bold, size, color));
	}

	right(text: string, right: number, baseline: number, bold: boolean, size: number, color: RGB): void {
		drawRight(this.page, text, right, y(baseline), this.#style(bold, size, color));
	}

	centred(text: string, left: number, width: number, baseline: number, size: number, color: RGB): void {
		drawCentred(this.page, text, left, width, y(baseline), this.#style(false, size, color));
	}

	rule(x1: number, x2: number, top: number): void {
		this.page.drawLine({ start: { x: x1, y: y(top) }, end: { x: x2, y: y(top) }, thickness: 0.5, color: RULE });
	}

	fill(x: number, top: number, width: number, height: number, color: RGB): void {
		this.page.drawRectangle({ x, y: y(top + height), width, height, color });
	}

	#style(bold: boolean, size: number, color: RGB) {
		return { font: bold ? this.fonts.bold : this.fonts.regular, size, color };
	}
}

/** Text of a possibly absent field, sanitised for the standard fonts. */
const clean = (text: string | undefined | null) => sanitizePdfText(text ?? '');

/** Whether lines down to this baseline stay above the bottom margin. */
const fitsAbove = (baseline: number) => baseline + BELOW_BASELINE <= BOTTOM;

/** A line wider than `width`, broken between characters into pieces that fit (at least one character each). */
function breakLine(line: string, font: PDFFont, size: number, width: number): string[] {
	if (textWidth(line, font, size) <= width) return [line];
	const pieces: string[] = [];
	let current = '';
	for (const char of line) {
		if (current !== '' && textWidth(current + char, font, size) > width) {
			pieces.push(current);
			current = char;
		} else current += char;
	}
	pieces.push(current);
	return pieces;
}

/** `wrapText`, with a word wider than the width broken between characters. */
function wrapLines(text: string, font: PDFFont, size: number, width: number): string[] {
	return wrapText(text, font, size, width).flatMap((line) => breakLine(line, font, size, width));
}

/** A single-line text as it is when it fits the width, else wrapped to it. */
function fitLines(text: string, font: PDFFont, size: number, width: number): string[] {
	return textWidth(text, font, size) <= width ? [text] : wrapLines(text, font, size, width);
}

/**
 * Widths of the recipient's column (from the left) and the sender's (from the right),
 * so that the two blocks keep their gap: when their longest lines do not fit side by
 * side, a block narrower than half the room keeps its width and the other takes the rest.
 */
function blockColumns(recipient: number, sender: number): [number, number] {
	const room = CONTENT_WIDTH - BLOCK_GAP;
	const senderWidth = Math.min(sender, Math.max(room / 2, room - recipient));
	return [room - senderWidth, senderWidth];
}

/** Height of a position row of so many lines. */
const rowHeight = (lines: number) => Math.max(20, 12 * lines + 8);

/**
 * Lays out an invoice as an A4 PDF, the QR image (PNG bytes) in its payment block.
 * Positions that do not fit the page continue on further pages under a repeated
 * table header; the totals, the note and the payment block follow the last position, and
 * a note or payment block longer than a page runs on over further pages.
 * Fails as a whole when a text holds a character the standard fonts cannot draw; a QR
 * image that cannot be embedded is logged and left out.
 */
export async function buildInvoicePdf(data: InvoiceData, qrPng?: Uint8Array | null): Promise<Uint8Array> {
	const doc = await PDFDocument.create();
	const page = doc.addPage([PAGE_WIDTH, PAGE_HEIGHT]);
	const fonts = {
		regular: await doc.embedFont(StandardFonts.Helvetica),
		bold: await doc.embedFont(StandardFonts.HelveticaBold)
	};
	const w = new Writer(doc, page, fonts);
	const sender = data.sender ?? {};
	const client: Partial<InvoiceClient> = data.client ?? {};

	// Return-address line, wrapped at the content width; the blocks below follow it.
	const returnAddress = `${sender.name ?? ''} · ${sender.street ?? ''} · ${sender.zip ?? ''} ${sender.city ?? ''}`;
	const returnLines = fitLines(asDrawn(clean(returnAddress)), fonts.regular, 8, CONTENT_WIDTH);
	returnLines.forEach((text, i) => w.left(text, MARGIN, 68 + 10 * i, false, 8, GREY));
	const blocksTop = 76 + 10 * (returnLines.length - 1);

	// Recipient on the left, sender on the right, each wrapped within its column
	const zipCity = `${client.zip ?? ''} ${client.city ?? ''}`.trim();
	const recipient = [client.name ?? '', client.street ?? '', zipCity, client.country ?? '']
		.filter((line, i) => i === 0 || line !== '')
		.map((line) => asDrawn(clean(line)));
	const senderName = clean(sender.name);
	const senderLines = [sender.street ?? '', `${sender.zip ?? ''} ${sender.city ?? ''}`, sender.email ?? '', sender.phone ?? '']
		.filter((line) => line !== '')
		.map(clean);
	const [recipientWidth, senderWidth] = blockColumns(
		Math.max(...recipient.map((line) => textWidth(line, fonts.regular, 11))),
		Math.max(textWidth(senderName, fonts.bold, 11), ...senderLines.map((line) => textWidth(line, fonts.regular, 9)))
	);

	let recipientLine = blocksTop + 11;
	for (const line of recipient) {
		for (const text of fitLines(line, fonts.regular, 11, recipientWidth)) {
			w.left(text, MARGIN, recipientLine, false, 11, INK);
			recipientLine += 14;
		}
	}
	let senderLine = blocksTop + 11;
	for (const text of fitLines(senderName, fonts.bold, 11, senderWidth)) {
		w.right(text, RIGHT, senderLine, true, 11, INK);
		senderLine += 14;
	}
	senderLine -= 2;
	for (const line of senderLines) {
		for (const text of fitLines(line, fonts.regular, 9, senderWidth)) {
			w.right(text, RIGHT, senderLine, false, 9, GREY);
			senderLine += 12;
		}
	}

	// The rule, the title and the invoice data move down only when the blocks above reach them.
	const ruleTop = Math.max(180, recipientLine - 14 + 24, senderLine - 12 + 24);
	w.rule(MARGIN, RIGHT, ruleTop);
	w.left('Rechnung', MARGIN, ruleTop + 38, true, 18, INK);

	const rows: [string, string][] = [
		['Rechnungsnummer:', data.number ?? ''],
		['Rechnungsdatum:', formatDate(data.date)],
		['Leistungsdatum:', formatDate(data.serviceDate || data.date)],
		['Zahlungsziel:', formatDate(data.dueDate)]
	];
	if (sender.ustIdNr) rows.push(['USt-IdNr.:', sender.ustIdNr]);
	else if (sender.steuernummer) rows.push(['Steuernummer:', sender.steuernummer]);
	// A value too wide for the room beside its label wraps there, the rows below moving down.
	let dataLine = ruleTop + 34;
	for (const [label, value] of rows) {
		const room = RIGHT - (DATA_LABEL_X + textWidth(label, fonts.regular, 9) + DATA_GAP);
		w.left(label, DATA_LABEL_X, dataLine, false, 9, GREY);
		for (const text of fitLines(clean(value), fonts.bold, 9, room)) {
			w.right(text, RIGHT, dataLine, true, 9, INK);
			dataLine += 12;
		}
		dataLine += 2;
	}

	// Table, its header repeated on each further page
	const header = (top: number) => {
		w.fill(MARGIN, top, CONTENT_WIDTH, 20, HEADER_FILL);
		const headers: [string, number][] = [
			['Beschreibung', MARGIN + 4],
			['Menge', COL_QTY],
			['Einheit', COL_UNIT],
			['Einzelpreis', COL_PRICE],
			['Betrag (netto)', COL_AMOUNT]
		];
		for (const [text, x] of headers) w.left(text, x, top + 14, true, 8.5, WHITE);
		return top + 20;
	};
	let rowsOnPage = 0;
	let top = 0;
	const continueTable = () => {
		w.newPage();
		top = header(MARGIN);
		rowsOnPage = 0;
	};
	const tableTop = Math.max(ruleTop + 130, dataLine - 14 + 40);
	// The header does not stand at the foot of the page without room for a row below it.
	if (tableTop + 40 > BOTTOM) continueTable();
	else top = header(tableTop);

	const items = data.items ?? [];
	const totals = invoiceTotals(items, sender.kleinunternehmer === true);
	items.forEach((item, i) => {
		const price = formatMoney(item.price);
		const unitRoom = COL_AMOUNT - 4 - textWidth(price, fonts.regular, 9) - UNIT_GAP - COL_UNIT;
		const desc = wrapLines(clean(item.desc), fonts.regular, 9, DESC_WRAP);
		const unit = fitLines(asDrawn(clean(item.unit)), fonts.regular, 9, unitRoom);
		const count = Math.max(desc.length, unit.length);
		// A row moves to a further page as a whole; one that does not fit there either
		// (or is the first below its header) is split between its lines.
		for (let from = 0; from < count; ) {
			const room = BOTTOM - top;
			let take = count - from;
			if (rowHeight(take) > room) {
				if (rowsOnPage > 0 && rowHeight(take) <= BOTTOM - MARGIN - 20) {
					continueTable();
					continue;
				}
				take = Math.floor((room - 8) / 12);
				if (take < 1) {
					continueTable();
					continue;
				}
			}
			const height = rowHeight(take);
			if (i % 2 === 1) w.fill(MARGIN, top, CONTENT_WIDTH, height, ZEBRA_FILL);
			const first = top + 15;
			for (let n = 0; n < take; n++) {
				const line = desc[from + n] ?? '';
				if (line !== '') w.left(line, MARGIN + 4, first + 12 * n, false, 9, INK);
			}
			if (from === 0) w.right(formatAmount(item.qty), COL_UNIT - 4, first, false, 9, INK);
			for (let n = 0; n < take; n++) {
				const line = unit[from + n];
				if (line !== undefined) w.left(line, COL_UNIT, first + 12 * n, false, 9, INK);
			}
			if (from === 0) {
				w.right(price, COL_AMOUNT - 4, first, false, 9, INK);
				w.right(formatMoney(totals.itemNets[i]), RIGHT, first, false, 9, INK);
			}
			top += height;
			rowsOnPage++;
			from += take;
			if (from < count) continueTable();
		}
	});

	// Totals, as a whole below the last position or on a further page
	let line = top + 12;
	const totalsEnd = 16 * (1 + totals.vat.length) + 4 + 9;
	if (!fitsAbove(line + totalsEnd)) {
		w.newPage();
		line = MARGIN;
	}
	const totalLine = (label: string, amount: number, bold: boolean) => {
		const color = bold ? INK : GREY;
		w.left(label, TOTALS_X, line + 9, bold, 9, color);
		w.right(formatMoney(amount), RIGHT, line + 9, bold, 9, color);
		line += 16;
	};
	totalLine('Nettobetrag', totals.net, false);
	for (const { rate, amount } of totals.vat) totalLine(`zzgl. ${rate}% MwSt.`, amount, false);
	w.rule(TOTALS_X, RIGHT, line - 4);
	line += 4;
	totalLine('Gesamtbetrag', totals.gross, true);

	// Note: as a whole where it fits, else on a further page; one longer than a page runs on.
	if (data.note) {
		line += 16;
		const lines = wrapLines(clean(data.note), fonts.regular, 9, CONTENT_WIDTH);
		const noteEnd = 9 + 12 * (lines.length - 1);
		if (!fitsAbove(line + noteEnd) && fitsAbove(MARGIN + noteEnd)) {
			w.newPage();
			line = MARGIN;
		}
		for (const text of lines) {
			if (!fitsAbove(line + 9)) {
				w.newPage();
				line = MARGIN;
			}
			w.left(text, MARGIN, line + 9, false, 9, GREY);
			line += 12;
		}
	}

	// Payment block
	const entries = [
		`Bitte überweisen Sie den Gesamtbetrag bis zum ${formatDate(data.dueDate)} auf folgendes Konto:`,
		`Kontoinhaber: ${sender.accountHolder || sender.name || ''}`,
		`IBAN: ${sender.iban ?? ''}`
	];
	if (sender.bic) entries.push(`BIC: ${sender.bic}`);
	entries.push(`Verwendungszweck: ${data.number ?? ''}`);
	const entryLines = entries.map((entry) => wrapLines(clean(entry), fonts.regular, 9, PAYMENT_WRAP));
	// Last baseline below the block's top: the entries', or the QR caption's.
	const blockEnd = Math.max(99, 24 + entryLines.reduce((sum, lines) => sum + 12 * lines.length + 2, 0) - 5);
	// A block taller than a page starts right below the content and runs on over further
	// pages; its first part must hold the rule, the heading and the QR image with its
	// caption (without an image, the first entry line).
	const tooTall = !fitsAbove(MARGIN + blockEnd);
	const firstPart = tooTall ? (qrPng ? 99 : 33) : blockEnd;
	// At its fixed place, unless the content above pushes it down (30 below) or its own
	// length pulls it up; on a further page when it does not fit below the content.
	const placeBlock = (above: number) => Math.max(above, Math.min(PAYMENT_BLOCK_TOP, BOTTOM - BELOW_BASELINE - blockEnd));
	let block = placeBlock(line + 30);
	if (!fitsAbove(block + firstPart)) {
		w.newPage();
		block = placeBlock(MARGIN);
	}
	const blockPage = w.page;
	w.rule(MARGIN, RIGHT, block);
	w.left('Zahlungsinformationen', MARGIN, block + 19, true, 9, INK);
	let entryLine = block + 24;
	for (const lines of entryLines) {
		for (const text of lines) {
			if (!fitsAbove(entryLine + 9)) {
				w.newPage();
				entryLine = MARGIN;
			}
			w.left(text, MARGIN, entryLine + 9, false, 9, GREY);
			entryLine += 12;
		}
		entryLine += 2;
	}

	if (qrPng) {
		const qrX = RIGHT - QR_SIZE;
		w.page = blockPage;
		try {
			const image = await embedPngImage(doc, qrPng);
			image.draw(w.page, { x: qrX, y: y(block + 10 + QR_SIZE), width: QR_SIZE, height: QR_SIZE });
			w.centred('Mit Banking-App scannen', qrX, QR_SIZE, block + 99, 7, GREY);
		} catch (error) {
			console.error('Failed to embed QR in invoice PDF', error);
		}
	}

	if (sender.kleinunternehmer === true) {
		for (const each of doc.getPages()) {
			w.page = each;
			w.centred('Gemäß §19 UStG wird keine Umsatzsteuer berechnet.', MARGIN, CONTENT_WIDTH, PAGE_HEIGHT - 30, 8, GREY);
		}
	}

	return doc.save();
}
