// The invoice editor's PDF export: the payment QR code, the document and storing it.
import { buildInvoicePdf } from '$document/invoicePdf';
import { buildPaymentQrSvg } from '$document/paymentQr';
import { svgToPng } from '$document/qrPng';
import { pdfFailureMessage, type TextField } from '$document/undrawable';
import type { InvoiceData } from '$invoice/records';
import { invoiceTotals } from '$invoice/totals';
import { downloadBlob, isDesktopHost, saveToDownloads } from '$shell/save';
import { showSaved } from '$shell/toasts.svelte';
import { invoicePaymentRequest } from './editorState';
import { invoicePdfName } from './fileName';

/** The document steps of the PDF export, replaceable in tests. */
export interface PdfExportSteps {
	buildPaymentQrSvg: typeof buildPaymentQrSvg;
	svgToPng: typeof svgToPng;
	buildInvoicePdf: typeof buildInvoicePdf;
	/** Stores the bytes under the name: Downloads with a notification, or a browser download. */
	store(filename: string, bytes: Uint8Array): Promise<void>;
}

/** Stores a PDF inside the desktop host with its notification, or offers it as a download. */
export async function storePdf(filename: string, bytes: Uint8Array): Promise<void> {
	if (isDesktopHost()) {
		const saved = await saveToDownloads(filename, bytes);
		showSaved(saved.filename, saved.filePath);
	} else {
		downloadBlob(filename, bytes, 'application/pdf');
	}
}

const defaultSteps: PdfExportSteps = { buildPaymentQrSvg, svgToPng, buildInvoicePdf, store: storePdf };

/**
 * Makes the invoice PDF with its payment QR code and stores it as "Rechnung-{number}.pdf".
 * `invoice` is one snapshot taken when the action starts, so the QR code, the document and
 * the file name describe the same invoice whatever is typed meanwhile. Rejects on any failure.
 */
export async function exportInvoicePdf(invoice: InvoiceData, steps: PdfExportSteps = defaultSteps): Promise<void> {
	const { gross } = invoiceTotals(invoice.items, invoice.sender.kleinunternehmer === true);
	const svg = await steps.buildPaymentQrSvg(invoicePaymentRequest(invoice, gross));
	const png = await steps.svgToPng(svg, 2);
	const pdf = await steps.buildInvoicePdf(invoice, png);
	await steps.store(invoicePdfName(invoice.number), pdf);
}

const ON_PROFILE_PAGE = 'unter \u201eMeine Daten\u201c';

/**
 * The texts of the invoice that its PDF prints, each with the label of the input it was typed
 * into: the editor's fields first, then the positions, then the profile's fields.
 */
export function invoiceTextFields(invoice: InvoiceData): TextField[] {
	const { client, sender } = invoice;
	const fields: TextField[] = [
		{ label: 'Name / Firma', text: client?.name },
		{ label: 'Straße + Nr.', text: client?.street },
		{ label: 'PLZ', text: client?.zip },
		{ label: 'Ort', text: client?.city },
		{ label: 'Rechnungsnummer', text: invoice.number }
	];
	(invoice.items ?? []).forEach((item, i) => {
		const where = `in Position ${i + 1}`;
		fields.push({ label: 'Beschreibung', where, text: item?.desc }, { label: 'Einheit', where, text: item?.unit });
	});
	fields.push(
		{ label: 'Hinweis', text: invoice.note },
		{ label: 'Land', where: 'unter \u201eMeine Kunden\u201c', text: client?.country }
	);
	const profileFields: [string, unknown][] = [
		['Name / Firma', sender?.name],
		['Straße + Nr.', sender?.street],
		['PLZ', sender?.zip],
		['Ort', sender?.city],
		['E-Mail', sender?.email],
		['Telefon', sender?.phone],
		['Kontoinhaber', sender?.accountHolder],
		['IBAN', sender?.iban],
		['BIC', sender?.bic],
		['USt-IdNr.', sender?.ustIdNr],
		['Steuernummer', sender?.steuernummer]
	];
	for (const [label, text] of profileFields) fields.push({ label, where: ON_PROFILE_PAGE, text });
	return fields;
}

/** What the page says when "PDF erzeugen" fails: the undrawable character and its field, or that no PDF came. */
export function invoicePdfFailureMessage(error: unknown, invoice: InvoiceData): string {
	return pdfFailureMessage(error, invoiceTextFields(invoice), 'Das PDF wurde nicht erstellt oder nicht gespeichert.');
}
