// The QR tool's five actions on the current QR code: the image to the clipboard or into
// a file, a payment PDF, and the payment block on the last page of, or appended to, a
// PDF the user chose.
import type { PaymentQrRequest } from '$document/paymentQr';
import { svgToPng } from '$document/qrPng';
import { pdfFailureMessage, type TextField } from '$document/undrawable';
import { downloadBlob, isDesktopHost, saveToDownloads } from '$shell/save';
import { showSaved } from '$shell/toasts.svelte';
import { appendPaymentPage, ChosenPdfError, newPaymentPdf, stampLastPage, type ChosenPdfProblem } from './paymentBlock';
import { qrFileName, stampedFileName } from './fileName';
import type { QrFields } from './qrState';

export type MimeType = 'application/pdf' | 'image/png';

/** Stores a result: into Downloads with a notification inside the desktop host, else as a download. */
export async function storeResult(filename: string, bytes: Uint8Array, mimeType: MimeType): Promise<void> {
	if (isDesktopHost()) {
		const saved = await saveToDownloads(filename, bytes);
		showSaved(saved.filename, saved.filePath);
	} else {
		downloadBlob(filename, bytes, mimeType);
	}
}

/** A PDF chosen in the file chooser. */
export interface ChosenFile {
	name: string;
	arrayBuffer(): Promise<ArrayBuffer>;
}

export type Store = (filename: string, bytes: Uint8Array, mimeType: MimeType) => Promise<void>;

/** "PDF speichern": a one-page payment PDF, "QR-{reference}.pdf". */
export async function savePaymentPdf(svg: string, req: PaymentQrRequest, store: Store = storeResult): Promise<void> {
	const png = await svgToPng(svg, 2);
	const pdf = await newPaymentPdf(req, png);
	await store(qrFileName(req.reference ?? '', 'pdf'), pdf, 'application/pdf');
}

/** "Bild speichern": the 512 × 512 PNG, "QR-{reference}.png". */
export async function saveImage(svg: string, reference: string, store: Store = storeResult): Promise<void> {
	await store(qrFileName(reference, 'png'), await svgToPng(svg, 1), 'image/png');
}

/** "An PDF anhängen": the chosen PDF with a payment page after its last page. */
export async function appendToPdf(
	svg: string,
	req: PaymentQrRequest,
	file: ChosenFile,
	store: Store = storeResult
): Promise<void> {
	const name = stampedFileName(file.name);
	const png = await svgToPng(svg, 2);
	const payment = await newPaymentPdf(req, png);
	const original = new Uint8Array(await file.arrayBuffer());
	await store(name, await appendPaymentPage(original, payment), 'application/pdf');
}

/** "PDF auf letzte Seite": the chosen PDF with the payment block drawn on its last page. */
export async function stampPdf(
	svg: string,
	req: PaymentQrRequest,
	file: ChosenFile,
	store: Store = storeResult
): Promise<void> {
	const name = stampedFileName(file.name);
	const png = await svgToPng(svg, 2);
	const original = new Uint8Array(await file.arrayBuffer());
	await store(name, await stampLastPage(original, req, png), 'application/pdf');
}

/**
 * "Bild kopieren": the 512 × 512 PNG onto the clipboard, where the Clipboard API and
 * `ClipboardItem` exist; elsewhere nothing happens.
 */
export async function copyImage(svg: string): Promise<void> {
	if (typeof ClipboardItem === 'undefined' || !navigator.clipboard?.write) return;
	// The write starts at once, with the image still being made, so that it counts as part of the click.
	const blob = svgToPng(svg, 1).then((png) => new Blob([png as BlobPart], { type: 'image/png' }));
	await navigator.clipboard.write([new ClipboardItem({ 'image/png': blob })]);
}

/** What the page says when an action fails for a reason of its own. */
export const ACTION_FAILURES = {
	pdf: 'Das PDF wurde nicht erstellt oder nicht gespeichert.',
	image: 'Das Bild wurde nicht gespeichert.',
	copy: 'Das Bild wurde nicht in die Zwischenablage kopiert.'
} as const;

const CHOSEN_PDF_PROBLEMS: Record<ChosenPdfProblem, string> = {
	unreadable: 'ist keine lesbare PDF-Datei.',
	encrypted: 'ist verschlüsselt und kann nicht geändert werden.',
	'no-pages': 'hat keine Seiten.'
};

export interface QrFailure {
	fields: QrFields;
	/** The profile field the payee comes from. */
	payeeLabel: string;
	/** The sentence for a failure that is neither the chosen file nor an undrawable character. */
	otherwise: string;
	/** The chosen file's name, for the two actions on a chosen PDF. */
	fileName?: string;
}

/**
 * The sentence for a failed action: what is wrong with the chosen PDF ("„scan.pdf“ ist
 * verschlüsselt …"), the character the PDF fonts cannot draw and its field, or `otherwise`.
 */
export function qrFailureMessage(error: unknown, failure: QrFailure): string {
	if (error instanceof ChosenPdfError) {
		return `\u201e${failure.fileName ?? ''}\u201c ${CHOSEN_PDF_PROBLEMS[error.problem]}`;
	}
	const onProfilePage = 'unter \u201eMeine Daten\u201c';
	const fields: TextField[] = [
		{ label: 'Rechnungsnummer', text: failure.fields.reference },
		{ label: 'Verwendungszweck', text: failure.fields.message },
		{ label: failure.payeeLabel, where: onProfilePage, text: failure.fields.payee },
		{ label: 'IBAN', where: onProfilePage, text: failure.fields.iban }
	];
	return pdfFailureMessage(error, fields, failure.otherwise);
}
