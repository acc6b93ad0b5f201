// Reading the host's error texts. The system's part of such a text ("File exists",
// "Die Datei existiert bereits") is in the user's language, so failures are told apart
// only by the code in the closing "(os error N)", never by the words before it.

/** The code of a system error in its closing "(os error N)", or null when the text ends otherwise. */
export function osErrorCode(error: unknown): number | null {
	const match = /\(os error (\d+)\)$/.exec(String(error));
	return match ? Number(match[1]) : null;
}

/** EEXIST: an exclusive create found an entry of that name (a file, a folder, a link). */
const FILE_EXISTS = 17;
const OPEN_FAILED = 'failed to open file at path: ';

/**
 * True when the host refused to open a file for an exclusive write because its name is
 * held. Both ends of the text are fixed by the host, the path stands between them, so a
 * file name holding the same words cannot be mistaken for it.
 */
export function isNameTaken(error: unknown): boolean {
	const text = String(error);
	return text.startsWith(OPEN_FAILED) && text.includes(' with error: ') && osErrorCode(text) === FILE_EXISTS;
}
