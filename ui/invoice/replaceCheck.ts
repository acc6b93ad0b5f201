// When "Rechnung erstellen" must ask before it replaces an archived invoice, and how the
// editor names an invoice in its sentences.

/**
 * Whether saving under `number` would replace an archived invoice other than the one the
 * form shows. `archivedUnder` is the number under which the form's invoice is archived:
 * the number it was opened from the archive with, or last saved under; null for a new
 * invoice. Saving an invoice under its own number replaces it in place without a question.
 */
export function replacesAnotherInvoice(
	number: string,
	archivedUnder: string | null,
	archived: ReadonlySet<string>
): boolean {
	return archived.has(number) && number !== archivedUnder;
}

/** "Rechnung RE-2026-002", or "Die Rechnung ohne Nummer" for an empty number: the subject of a sentence. */
export function invoiceTitle(number: string): string {
	return number === '' ? 'Die Rechnung ohne Nummer' : `Rechnung ${number}`;
}

/** The question asked before an archived invoice is replaced. */
export function replaceQuestion(number: string): string {
	return `${invoiceTitle(number)} ist schon im Archiv. Ersetzen?`;
}
