// The archive list "invoice-saved": replace-by-number on save, delete by id, and the
// local calendar date of a save time stamp.
import type { SavedInvoice } from '$invoice/records';

/**
 * The archive after saving an entry: it takes the place of the first entry with the same
 * invoice number (exact text), or goes to the front when that number is not archived.
 */
export function withSavedEntry(list: readonly SavedInvoice[], entry: SavedInvoice): SavedInvoice[] {
	const at = list.findIndex((e) => e.data.number === entry.data.number);
	if (at < 0) return [entry, ...list];
	const next = [...list];
	next[at] = entry;
	return next;
}

/** The archive without every entry of that id, in the same order. */
export function withoutEntry(list: readonly SavedInvoice[], id: string): SavedInvoice[] {
	return list.filter((e) => e.id !== id);
}

/** The local calendar date of an ISO-8601 time stamp as DD.MM.YYYY. */
export function localSaveDate(savedAt: string): string {
	const t = new Date(savedAt);
	if (Number.isNaN(t.getTime())) return '';
	const dd = String(t.getDate()).padStart(2, '0');
	const mm = String(t.getMonth() + 1).padStart(2, '0');
	return `${dd}.${mm}.${String(t.getFullYear()).padStart(4, '0')}`;
}

/** The hint shown while the archive holds no invoice. */
export const EMPTY_ARCHIVE_HINT =
	'Noch keine Rechnungen gespeichert. Erstelle eine Rechnung und klicke auf \u201eRechnung erstellen\u201c.';
