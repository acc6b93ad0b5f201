// What the invoice editor does with storage: opening (profile, lists and the hand-over
// from the archive) and saving into the archive.
import { CUSTOMERS_KEY, SENDER_PROFILE_KEY, SERVICES_KEY, newSenderProfile } from '$masterdata/records';
import { CUSTOMER_FIELDS, SERVICE_FIELDS } from '$masterdata/records';
import type { Customer, SenderProfile, Service } from '$masterdata/records';
import { readStored, readStoredEntries, takeStored, writeStored } from '$masterdata/storage';
import { todayIso } from '$invoice/dates';
import { nextInvoiceNumber, updateInvoiceCounter } from '$invoice/numbering';
import { LOAD_DRAFT_KEY, SAVED_INVOICES_KEY, archiveWith, savedInvoice } from '$invoice/records';
import type { InvoiceData, SavedInvoice } from '$invoice/records';
import { readDraft } from '$invoice/storedInvoices';
import { formFromDraft, isProfileMissing, newForm, type EditorForm } from './editorState';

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
 * Reads what the editor needs when it opens; the customer and service lists entry by
 * entry. The hand-over "invoice-load-draft" is removed before it is read, so a broken
 * one cannot stand in the way of the next opening, and it is used only when it reads
 * whole; without a usable one the form is a new invoice under the suggested number.
 */
export function openEditor(storage: Storage = globalThis.localStorage, now: Date = new Date()): OpenedEditor {
	const stored = readStored<Partial<SenderProfile> | null>(SENDER_PROFILE_KEY, null, storage);
	const profile = isRecord(stored) ? stored : newSenderProfile();
	const services = readStoredEntries<Service>(SERVICES_KEY, SERVICE_FIELDS, storage);
	const customers = readStoredEntries<Customer>(CUSTOMERS_KEY, CUSTOMER_FIELDS, storage);
	const handedOver = takeStored<unknown>(LOAD_DRAFT_KEY, null, storage);
	const draft = handedOver === null ? null : readDraft(handedOver);
	if (handedOver !== null && draft === null) {
		console.error(`Stored value "${LOAD_DRAFT_KEY}" cannot be read whole; starting a new invoice.`);
	}
	return {
		profile,
		profileMissing: !isRecord(stored) || isProfileMissing(profile),
		services,
		customers,
		form: draft !== null ? formFromDraft(draft) : newForm(todayIso(now), nextInvoiceNumber(storage, now)),
		editing: draft !== null
	};
}

/**
 * Saves the invoice into the archive, in the place of an entry with the same number or
 * at the front, and moves the counter on. An archive write that storage refuses throws
 * before the counter is touched, leaving both as they were; a refused counter write after
 * it is logged, and the save stands.
 */
export function saveInvoice(
	invoice: InvoiceData,
	storage: Storage = globalThis.localStorage,
	now: Date = new Date()
): SavedInvoice {
	const entry = savedInvoice(invoice, now);
	const archive = readStored<SavedInvoice[]>(SAVED_INVOICES_KEY, [], storage);
	writeStored(SAVED_INVOICES_KEY, archiveWith(Array.isArray(archive) ? archive : [], entry), storage);
	try {
		updateInvoiceCounter(invoice.number, storage, now);
	} catch (error) {
		// The invoice is archived. A counter left behind cannot lead to a replaced invoice:
		// the suggestion steps past every archived number.
		console.error('Updating the invoice counter failed', error);
	}
	return entry;
}
