// The archive page's rules: the local calendar date of a save time stamp, and the hint
// shown while the archive is empty.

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
