// The payment block (rule, heading, payment entries, QR image and caption) at the foot
// of a page, and the three documents made with it: a new payment PDF, a chosen PDF with
// the block on its last page, and a chosen PDF with a payment page appended.
import { PDFArray, PDFDict, PDFDocument, PDFName, PDFNumber, StandardFonts, type PDFPage } from 'pdf-lib';
import { formatMoney } from '$document/format';
import { hasAmount, type PaymentQrRequest } from '$document/paymentQr';
import { embedPngImage } from '$document/pdfImage';
import { drawCentred, drawLeft, GREY, INK, RULE } from '$document/pdfDraw';
import { sanitizePdfText, wrapText } from '$document/pdfText';

const A4: [number, number] = [595.28, 841.89];
const MARGIN = 60;
const RULE_Y = 190;
const QR_SIZE = 80;
const QR_GAP = 16;

/** The entry texts of the block, label and value together, in their order. */
export function paymentEntries(req: PaymentQrRequest): string[] {
	const entries = [`Kontoinhaber: ${sanitizePdfText(req.recipientName)}`, `IBAN: ${req.iban ?? ''}`];
	if (hasAmount(req.amount)) entries.push(`Betrag: ${formatMoney(req.amount)}`);
	if (req.reference) entries.push(`Verwendungszweck: ${sanitizePdfText(req.reference)}`);
	if (req.unstructuredMessage) entries.push(sanitizePdfText(req.unstructuredMessage));
	return entries;
}

/**
 * Draws the payment block on `page` of `doc`: only the page width is read (a media box
 * may name its corners in either order); every height is fixed above the page origin.
 * Every text is wrapped (and so checked against the fonts) before anything is drawn, so
 * a text the fonts cannot draw fails the call with the page untouched. A QR image that
 * cannot be embedded is logged and left out.
 */
export async function drawPaymentBlock(
	doc: PDFDocument,
	page: PDFPage,
	req: PaymentQrRequest,
	qrPng: Uint8Array
): Promise<void> {
	const contentWidth = Math.abs(page.getWidth()) - 2 * MARGIN;
	const wrapWidth = contentWidth - QR_SIZE - QR_GAP;
	const regular = await doc.embedFont(StandardFonts.Helvetica);
	const bold = await doc.embedFont(StandardFonts.HelveticaBold);
	const entries = paymentEntries(req).map((text) => wrapText(text, regular, 9, wrapWidth));

	page.drawLine({
		start: { x: MARGIN, y: RULE_Y },
		end: { x: MARGIN + contentWidth, y: RULE_Y },
		thickness: 0.5,
		color: RULE
	});
	drawLeft(page, 'Zahlungsinformationen', MARGIN, 171, { font: bold, size: 9, color: INK });
	let line = 166;
	for (const lines of entries) {
		for (const text of lines) {
			drawLeft(page, text, MARGIN, line - 9, { font: regular, size: 9, color: GREY });
			line -= 12;
		}
		line -= 2;
	}

	const qrX = MARGIN + contentWidth - QR_SIZE;
	try {
		const image = await embedPngImage(doc, qrPng);
		image.draw(page, { x: qrX, y: 100, width: QR_SIZE, height: QR_SIZE });
		drawCentred(page, 'Mit Banking-App scannen', qrX, QR_SIZE, 91, { font: regular, size: 7, color: GREY });
	} catch (error) {
		console.error('Failed to embed QR', error);
	}
}

/** What is wrong with a chosen PDF that the block cannot be added to. */
export type ChosenPdfProblem = 'unreadable' | 'encrypted' | 'no-pages';

const PROBLEM_TEXTS: Record<ChosenPdfProblem, string> = {
	unreadable: 'The chosen file is not a readable PDF',
	encrypted: 'The chosen PDF is encrypted',
	'no-pages': 'The PDF has no pages'
};

/** A chosen PDF that cannot take the payment block; `problem` says why. */
export class ChosenPdfError extends Error {
	readonly problem: ChosenPdfProblem;
	constructor(problem: ChosenPdfProblem, cause?: unknown) {
		const detail = cause instanceof Error ? `: ${cause.message}` : '';
		super(PROBLEM_TEXTS[problem] + detail, { cause });
		this.name = 'ChosenPdfError';
		this.problem = problem;
	}
}

/**
 * Loads a chosen PDF; bytes that are no PDF, a file without a readable page tree (such
 * as a bare "%PDF-1.4" header, which the parser accepts) and an encrypted PDF fail with
 * `ChosenPdfError`.
 */
async function loadChosenPdf(pdf: Uint8Array): Promise<PDFDocument> {
	let doc: PDFDocument;
	try {
		// Loaded past its encryption only to tell an encrypted PDF from a broken one.
		doc = await PDFDocument.load(pdf, { ignoreEncryption: true });
	} catch (error) {
		throw new ChosenPdfError('unreadable', error);
	}
	if (doc.isEncrypted) throw new ChosenPdfError('encrypted');
	try {
		doc.getPages();
	} catch (error) {
		throw new ChosenPdfError('unreadable', error);
	}
	return doc;
}

const CONTENTS = PDFName.of('Contents');
const RESOURCES = PDFName.of('Resources');
const ROTATE = PDFName.of('Rotate');
const MEDIA_BOX = PDFName.of('MediaBox');
const CROP_BOX = PDFName.of('CropBox');
/** The resource kinds that drawing adds entries to. */
const DRAWN_RESOURCES = ['Font', 'XObject', 'ExtGState'].map((name) => PDFName.of(name));

/**
 * Gives a loaded page its own content array and resources, so that drawing on it cannot
 * reach another page: pdf-lib appends new content streams to the page's /Contents array
 * and new fonts and images to its resources in place, and both may be shared with other
 * pages through an indirect object or inherited from the page tree. The content streams
 * themselves stay shared; pdf-lib only adds streams of its own.
 */
function detachDrawnParts(page: PDFPage): void {
	const leaf = page.node;
	const contents = leaf.lookup(CONTENTS);
	if (contents instanceof PDFArray) leaf.set(CONTENTS, contents.clone());
	const resources = leaf.Resources();
	if (!resources) return;
	const own = resources.clone();
	for (const kind of DRAWN_RESOURCES) {
		const entries = own.lookupMaybe(kind, PDFDict);
		if (entries) own.set(kind, entries.clone());
	}
	leaf.set(RESOURCES, own);
}

/**
 * Sets the page attributes that a page tree passes down (rotation and crop box) on a page
 * itself, from what it had in its own document, so that a page tree it is added to cannot
 * turn or crop it. pdf-lib's page copy already carries the resources and media box over.
 */
function pinPageView(page: PDFPage): void {
	const leaf = page.node;
	if (!leaf.get(ROTATE)) leaf.set(ROTATE, PDFNumber.of(0));
	const mediaBox = leaf.lookupMaybe(MEDIA_BOX, PDFArray);
	if (!leaf.get(CROP_BOX) && mediaBox) leaf.set(CROP_BOX, mediaBox.clone());
}

/** A one-page A4 PDF holding only the payment block. */
export async function newPaymentPdf(req: PaymentQrRequest, qrPng: Uint8Array): Promise<Uint8Array> {
	const doc = await PDFDocument.create();
	const page = doc.addPage(A4);
	await drawPaymentBlock(doc, page, req, qrPng);
	return doc.save();
}

/**
 * The given PDF with the payment block drawn over its last page, written anew as a
 * whole file. Fails with `ChosenPdfError` for bytes that are no PDF, for an encrypted PDF
 * and for a PDF without pages.
 */
export async function stampLastPage(pdf: Uint8Array, req: PaymentQrRequest, qrPng: Uint8Array): Promise<Uint8Array> {
	const doc = await loadChosenPdf(pdf);
	const page = doc.getPages().at(-1);
	if (!page) throw new ChosenPdfError('no-pages');
	detachDrawnParts(page);
	await drawPaymentBlock(doc, page, req, qrPng);
	return doc.save();
}

/**
 * The given PDF followed by every page of the payment PDF, each showing as it did there,
 * whatever rotation or crop box the given PDF's page tree passes down. Fails as
 * `stampLastPage` does for bad bytes.
 */
export async function appendPaymentPage(pdf: Uint8Array, paymentPdf: Uint8Array): Promise<Uint8Array> {
	const doc = await loadChosenPdf(pdf);
	const payment = await PDFDocument.load(paymentPdf);
	const pages = await doc.copyPages(payment, payment.getPageIndices());
	for (const page of pages) {
		pinPageView(page);
		doc.addPage(page);
	}
	return doc.save();
}
