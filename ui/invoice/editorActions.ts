// What the invoice editor does with storage and documents: opening (profile, lists and
// the hand-over from the archive), saving into the archive, and exporting the PDF.
import { buildInvoicePdf } from '$document/invoicePdf';
import { buildPaymentQrSvg } from '$document/paymentQr';
import { svgToPng } from '$document/qrPng';
import { CUSTOMERS_KEY, SENDER_PROFILE_KEY, SERVICES_KEY, newSenderProfile } from '$masterdata/records';
import type { Customer, SenderProfile, Service } from '$masterdata/records';
import { readStored, takeStored, writeStored } from '$masterdata/storage';
import { todayIso } from '$invoice/dates';
import { invoiceTotals } from '$invoice/totals';
import { nextInvoiceNumber, updateInvoiceCounter } from '$invoice/numbering';
import { LOAD_DRAFT_KEY, SAVED_INVOICES_KEY, archiveWith, savedInvoice } from '$invoice/records';
import type { InvoiceData, SavedInvoice } from '$invoice/records';
import { downloadBlob, isDesktopHost, saveToDownloads } from '$shell/save';
import { showSaved } from '$shell/toasts.svelte';
import { formFromDraft, invoicePaymentRequest, isProfileMissing, newForm, type EditorForm } from './editorState';
import { invoicePdfName } from './fileName';

export interface OpenedEditor {
	profile: Partial<SenderProfile>;
	profileMissing: boolean;
	services: Service[];
	customers: Customer[];
	form: EditorForm;
	/** Whether the form shows an invoice handed over from the archive. */
	editing: boolean;
}

function isRecord(value: unknown): value is Record<string, unknown> {
	return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/**
 * Reads what the editor needs when it opens. The hand-over "invoice-load-draft" is
 * removed before it is read, so a broken one cannot stand in the way of the next
 * opening; without a usable one the form is a new invoice under the suggested number.
 */
export function openEditor(storage: Storage = globalThis.localStorage, now: Date = new Date()): OpenedEditor {
	const stored = readStored<Partial<SenderProfile> | null>(SENDER_PROFILE_KEY, null, storage);
	const profile = isRecord(stored) ? stored : newSenderProfile();
	const services = readStored<Service[]>(SERVICES_KEY, [], storage);
	const customers = readStored<Customer[]>(CUSTOMERS_KEY, [], storage);
	const draft = takeStored<InvoiceData | null>(LOAD_DRAFT_KEY, null, storage);
	const editing = isRecord(draft);
	return {
		profile,
		profileMissing: !isRecord(stored) || isProfileMissing(profile),
		services: Array.isArray(services) ? services : [],
		customers: Array.isArray(customers) ? customers : [],
		form: editing ? formFromDraft(draft) : newForm(todayIso(now), nextInvoiceNumber(storage, now)),
		editing
	};
}

/**
 * Saves the invoice into the archive, in the place of an entry with the same number or
 * at the front, and moves the counter on. A write that storage refuses throws before
 * the counter is touched, leaving both as they were.
 */
export function saveInvoice(
	invoice: InvoiceData,
	storage: Storage = globalThis.localStorage,
	now: Date = new Date()
): SavedInvoice {
	const entry = savedInvoice(invoice, now);
	const archive = readStored<SavedInvoice[]>(SAVED_INVOICES_KEY, [], storage);
	writeStored(SAVED_INVOICES_KEY, archiveWith(Array.isArray(archive) ? archive : [], entry), storage);
	updateInvoiceCounter(invoice.number, storage, now);
	return entry;
}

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
