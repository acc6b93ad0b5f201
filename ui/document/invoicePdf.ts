// The one-page A4 invoice PDF. Vertical places are worked out as top offsets (points
// from the top edge, growing downwards) and turned into PDF y only when drawn.
import { PDFDocument, rgb, StandardFonts, type PDFFont, type PDFPage, type RGB } from 'pdf-lib';
import { invoiceTotals } from '$invoice/totals';
import type { InvoiceClient, InvoiceData } from '$invoice/records';
import { formatAmount, formatDate, formatMoney } from './format';
import { embedPngImage } from './pdfImage';
import { drawCentred, drawLeft, drawRight, GREY, INK, RULE, WHITE } from './pdfDraw';
import { sanitizePdfText, wrapText } from './pdfText';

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
		readonly page: PDFPage,
		readonly fonts: Fonts
	) {}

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

/**
 * Lays out an invoice as a one-page A4 PDF, the QR image (PNG bytes) in its payment
 * block. Fails as a whole when a text holds a character the standard fonts cannot
 * draw; a QR image that cannot be embedded is logged and left out.
 */
export async function buildInvoicePdf(data: InvoiceData, qrPng?: Uint8Array | null): Promise<Uint8Array> {
	const doc = await PDFDocument.create();
	const page = doc.addPage([PAGE_WIDTH, PAGE_HEIGHT]);
	const fonts = {
		regular: await doc.embedFont(StandardFonts.Helvetica),
		bold: await doc.embedFont(StandardFonts.HelveticaBold)
	};
	const w = new Writer(page, fonts);
	const sender = data.sender ?? {};
	const client: Partial<InvoiceClient> = data.client ?? {};

	// Return-address line and recipient
	const returnAddress = `${sender.name ?? ''} · ${sender.street ?? ''} · ${sender.zip ?? ''} ${sender.city ?? ''}`;
	w.left(clean(returnAddress), MARGIN, 68, false, 8, GREY);
	const zipCity = `${client.zip ?? ''} ${client.city ?? ''}`.trim();
	const recipient = [client.name ?? '', client.street ?? '', zipCity, client.country ?? ''].filter(
		(line, i) => i === 0 || line !== ''
	);
	recipient.forEach((line, i) => w.left(clean(line), MARGIN, 87 + 14 * i, false, 11, INK));

	// Sender block
	w.right(clean(sender.name), RIGHT, 87, true, 11, INK);
	const senderLines = [sender.street ?? '', `${sender.zip ?? ''} ${sender.city ?? ''}`, sender.email ?? '', sender.phone ?? ''];
	senderLines.filter((line) => line !== '').forEach((line, i) => w.right(clean(line), RIGHT, 99 + 12 * i, false, 9, GREY));

	w.rule(MARGIN, RIGHT, 180);
	w.left('Rechnung', MARGIN, 218, true, 18, INK);

	// Invoice data
	const rows: [string, string][] = [
		['Rechnungsnummer:', data.number ?? ''],
		['Rechnungsdatum:', formatDate(data.date)],
		['Leistungsdatum:', formatDate(data.serviceDate || data.date)],
		['Zahlungsziel:', formatDate(data.dueDate)]
	];
	if (sender.ustIdNr) rows.push(['USt-IdNr.:', sender.ustIdNr]);
	else if (sender.steuernummer) rows.push(['Steuernummer:', sender.steuernummer]);
	rows.forEach(([label, value], i) => {
		const baseline = 214 + 14 * i;
		w.left(label, DATA_LABEL_X, baseline, false, 9, GREY);
		w.right(clean(value), RIGHT, baseline, true, 9, INK);
	});

	// Table
	w.fill(MARGIN, 310, CONTENT_WIDTH, 20, HEADER_FILL);
	const headers: [string, number][] = [
		['Beschreibung', MARGIN + 4],
		['Menge', COL_QTY],
		['Einheit', COL_UNIT],
		['Einzelpreis', COL_PRICE],
		['Betrag (netto)', COL_AMOUNT]
	];
	for (const [text, x] of headers) w.left(text, x, 324, true, 8.5, WHITE);

	const items = data.items ?? [];
	const totals = invoiceTotals(items, sender.kleinunternehmer === true);
	let top = 330;
	items.forEach((item, i) => {
		const lines = wrapText(clean(item.desc), fonts.regular, 9, DESC_WRAP);
		const height = Math.max(20, 12 * lines.length + 8);
		if (i % 2 === 1) w.fill(MARGIN, top, CONTENT_WIDTH, height, ZEBRA_FILL);
		const first = top + 15;
		lines.forEach((line, n) => {
			if (line !== '') w.left(line, MARGIN + 4, first + 12 * n, false, 9, INK);
		});
		w.right(formatAmount(item.qty), COL_UNIT - 4, first, false, 9, INK);
		w.left(clean(item.unit), COL_UNIT, first, false, 9, INK);
		w.right(formatMoney(item.price), COL_AMOUNT - 4, first, false, 9, INK);
		w.right(formatMoney(totals.itemNets[i]), RIGHT, first, false, 9, INK);
		top += height;
	});

	// Totals
	let line = top + 12;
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

	// Note
	if (data.note) {
		line += 16;
		for (const text of wrapText(clean(data.note), fonts.regular, 9, CONTENT_WIDTH)) {
			w.left(text, MARGIN, line + 9, false, 9, GREY);
			line += 12;
		}
	}

	// Payment block
	const block = Math.max(line + 30, PAYMENT_BLOCK_TOP);
	w.rule(MARGIN, RIGHT, block);
	w.left('Zahlungsinformationen', MARGIN, block + 19, true, 9, INK);
	const entries = [
		`Bitte überweisen Sie den Gesamtbetrag bis zum ${formatDate(data.dueDate)} auf folgendes Konto:`,
		`Kontoinhaber: ${sender.accountHolder || sender.name || ''}`,
		`IBAN: ${sender.iban ?? ''}`
	];
	if (sender.bic) entries.push(`BIC: ${sender.bic}`);
	entries.push(`Verwendungszweck: ${data.number ?? ''}`);
	let entryLine = block + 24;
	for (const entry of entries) {
		for (const text of wrapText(clean(entry), fonts.regular, 9, PAYMENT_WRAP)) {
			w.left(text, MARGIN, entryLine + 9, false, 9, GREY);
			entryLine += 12;
		}
		entryLine += 2;
	}

	if (qrPng) {
		const qrX = RIGHT - QR_SIZE;
		try {
			const image = await embedPngImage(doc, qrPng);
			image.draw(page, { x: qrX, y: y(block + 10 + QR_SIZE), width: QR_SIZE, height: QR_SIZE });
			w.centred('Mit Banking-App scannen', qrX, QR_SIZE, block + 99, 7, GREY);
		} catch (error) {
			console.error('Failed to embed QR in invoice PDF', error);
		}
	}

	if (sender.kleinunternehmer === true) {
		w.centred('Gemäß §19 UStG wird keine Umsatzsteuer berechnet.', MARGIN, CONTENT_WIDTH, PAGE_HEIGHT - 30, 8, GREY);
	}

	return doc.save();
}
