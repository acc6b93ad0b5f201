// File names for the documents the interface writes. The invoice number or the
// payment reference goes into the name as typed, except for characters that no
// file name can hold: those become "-" in the name only, never in the document.

/** Path separators, control characters and the characters Windows forbids in names. */
const UNSAFE = /[\\/:*?"<>|\u0000-\u001f\u007f]/g;

/** The text with every character that cannot stand in a file name replaced by "-". */
export function safeFileNamePart(text: string): string {
	return text.replace(UNSAFE, '-');
}

/** "Rechnung-{number}.pdf" for the invoice editor's PDF. */
export function invoicePdfName(number: string): string {
	return `Rechnung-${safeFileNamePart(number)}.pdf`;
}
