// Reading the archive and the hand-over to the editor from storage, for values this app
// may not have written: the archive entry by entry, the hand-over only when it reads whole.
import { isRecord, newTally, readFields, readWhole, type Fields } from '$masterdata/fields';
import { readStoredEntries, writeStoredEntries } from '$masterdata/storage';
import { SAVED_INVOICES_KEY, type InvoiceData, type SavedInvoice } from '$invoice/records';

/** A position: a field of the wrong kind gets the value of a new empty position. */
export const ITEM_FIELDS: Fields = {
	id: { kind: 'text', fallback: '' },
	desc: { kind: 'text', fallback: '' },
	qty: { kind: 'numberOrNull', fallback: 1 },
	unit: { kind: 'text', fallback: 'Stk.' },
	price: { kind: 'number', fallback: 0 },
	vatRate: { kind: 'number', fallback: 19 }
};

/** The recipient: a field of the wrong kind gets the value of a new recipient. */
export const CLIENT_FIELDS: Fields = {
	name: { kind: 'text', fallback: '' },
	street: { kind: 'text', fallback: '' },
	zip: { kind: 'text', fallback: '' },
	city: { kind: 'text', fallback: '' },
	country: { kind: 'text', fallback: 'Deutschland' }
};

/**
 * An invoice. Its `sender` is not read (the editor uses the current profile) and is kept
 * as stored; absent fields stay absent, and the editor opens them with its defaults.
 */
export const INVOICE_FIELDS: Fields = {
	number: { kind: 'text', fallback: '' },
	date: { kind: 'text', fallback: '' },
	serviceDate: { kind: 'text', fallback: '' },
	dueDate: { kind: 'text', fallback: '' },
	client: { kind: 'record', fields: CLIENT_FIELDS },
	items: { kind: 'list', fields: ITEM_FIELDS },
	note: { kind: 'text', fallback: '' }
};

/** An archive entry; one without a readable invoice shows and opens as an empty one. */
export const SAVED_INVOICE_FIELDS: Fields = {
	id: { kind: 'text', fallback: '' },
	savedAt: { kind: 'text', fallback: '' },
	grossTotal: { kind: 'number', fallback: 0 },
	data: { kind: 'record', fields: INVOICE_FIELDS, required: true }
};

/**
 * The archive, entry by entry: entries that are not records are left out, fields of the
 * wrong kind (an `items` that is not a list, a name that is a number …) are read as their
 * defaults, so every entry that is a record is listed and opens in the editor.
 */
export function readArchive(storage?: Storage): SavedInvoice[] {
	return readStoredEntries<SavedInvoice>(SAVED_INVOICES_KEY, SAVED_INVOICE_FIELDS, storage);
}

/** Writes the archive, keeping a copy of a stored text that `readArchive` could not read whole. */
export function writeArchive(list: readonly SavedInvoice[], storage?: Storage): void {
	writeStoredEntries(SAVED_INVOICES_KEY, list, SAVED_INVOICE_FIELDS, storage);
}

/**
 * The hand-over as an invoice, or null when it cannot be read whole: it is not a record,
 * or any field of it (an `items` that is not a list, a position that is not a record, a
 * client that is not one, a number that is not a text …) is of the wrong kind. Nothing of
 * such a hand-over is used, so the editor never starts half-filled from it.
 */
export function readDraft(value: unknown): InvoiceData | null {
	if (!isRecord(value)) return null;
	const tally = newTally();
	readFields(value, INVOICE_FIELDS, tally);
	return readWhole(tally) ? (value as unknown as InvoiceData) : null;
}
