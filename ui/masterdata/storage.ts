// Reading and writing the records in local storage: one compact JSON text per
// key, read when a page opens, replaced whole when the user saves.
import { isRecord, newTally, readEntries, readWhole, type Fields, type ReadTally } from './fields';

function defaultStorage(): Storage {
	return globalThis.localStorage;
}

/**
 * The value stored under `key`, or `defaults` when nothing (or the empty text,
 * or JSON null) is stored. The parsed value is used as it is: no shape check
 * and no merge with the defaults, so keys beyond a record's fields survive.
 *
 * A stored text that is not JSON is logged to the developer console and gives
 * the defaults; reading never writes, so the text stays as it is until the
 * page next saves (see `writeStored`, which keeps a copy of it).
 */
export function readStored<T>(key: string, defaults: T, storage: Storage = defaultStorage()): T {
	return decodeStored(key, storage.getItem(key), defaults);
}

/**
 * Reads a list like `readStored`. A stored value that is JSON but not an array (hand-edited,
 * or written by something else) cannot be edited as a list: it is logged and gives the empty
 * list, like a text that is not JSON, so the page stays usable and its next write replaces it.
 */
export function readStoredList<T>(key: string, storage: Storage = defaultStorage()): T[] {
	return readShaped(key, [] as T[], Array.isArray, 'a list', storage);
}

/**
 * Reads a list like `readStoredList`, then entry by entry (see `readEntries`): an entry that
 * is not a record is left out, a field of the wrong kind is read as its default, and every
 * other entry is given as stored. What was left out or replaced is logged in one line per
 * read; the stored text stays as it is until `writeStoredEntries` keeps a copy of it.
 */
export function readStoredEntries<T>(key: string, fields: Fields, storage: Storage = defaultStorage()): T[] {
	const tally = newTally();
	const entries = readEntries<T>(readStoredList<unknown>(key, storage), fields, tally);
	if (!readWhole(tally)) console.error(`Stored list "${key}": ${describeTally(tally)}; showing the rest.`);
	return entries;
}

/**
 * Writes a list like `writeStored`. When the text it replaces is one that
 * `readStoredEntries` could not read whole, that text is first kept under
 * "{key}.unreadable-{milliseconds}": what the reading left out is not lost by the first
 * write after it. What this writes reads whole, so later writes keep no further copy.
 */
export function writeStoredEntries(
	key: string,
	list: readonly unknown[],
	fields: Fields,
	storage: Storage = defaultStorage()
): void {
	writeStored(key, list, storage, (previous) => {
		if (!Array.isArray(previous)) return false;
		const tally = newTally();
		readEntries(previous, fields, tally);
		return readWhole(tally);
	});
}

function describeTally({ skipped, replaced }: ReadTally): string {
	const parts: string[] = [];
	if (skipped > 0) parts.push(`skipped ${skipped} ${skipped === 1 ? 'entry that is' : 'entries that are'} not a record`);
	if (replaced > 0) parts.push(`read ${replaced} ${replaced === 1 ? 'field' : 'fields'} of the wrong kind as the default`);
	return parts.join(', ');
}

/**
 * Reads a record like `readStored`. A stored value that is JSON but not an object (a number,
 * a text, an array) is logged and gives `defaults`: the page could not keep what the user
 * types in it, and an array would be written back without the fields.
 */
export function readStoredRecord<T extends object>(
	key: string,
	defaults: T,
	storage: Storage = defaultStorage()
): T {
	return readShaped(key, defaults, isRecord, 'a record', storage);
}

function readShaped<T>(
	key: string,
	defaults: T,
	fits: (value: unknown) => boolean,
	kind: string,
	storage: Storage
): T {
	const value = readStored<unknown>(key, defaults, storage);
	if (value === defaults || fits(value)) return value as T;
	console.error(`Stored value "${key}" is not ${kind}; using the defaults.`);
	return defaults;
}

/**
 * Reads `key` like `readStored` and removes it at once, whatever it holds:
 * for a one-time hand-over between pages.
 */
export function takeStored<T>(key: string, defaults: T, storage: Storage = defaultStorage()): T {
	const text = storage.getItem(key);
	storage.removeItem(key);
	return decodeStored(key, text, defaults);
}

/**
 * Replaces the value under `key` by the compact JSON of `value` (keys in the
 * object's own order; undefined fields are left out).
 *
 * When the text it replaces could not be read (it is not JSON, or `readsWhole`
 * says the page could not take it whole: by default, a value of another kind
 * than `value`, such as a number where a list goes), that text is first kept
 * under "{key}.unreadable-{milliseconds}" so that it is never lost by the
 * first save after it. A write that storage refuses (it is full) throws, and
 * the old value stays as it was, with no copy of it left beside it.
 */
export function writeStored(
	key: string,
	value: unknown,
	storage: Storage = defaultStorage(),
	readsWhole: (previous: unknown) => boolean = (previous) => kindOf(previous) === kindOf(value)
): void {
	const text = JSON.stringify(value);
	if (text === undefined) throw new TypeError(`Cannot store ${String(value)} under "${key}"`);
	const previous = storage.getItem(key);
	if (previous === null || previous === '' || previousReadsWhole(previous, readsWhole)) {
		storage.setItem(key, text);
		return;
	}
	const copyKey = `${key}.unreadable-${Date.now()}`;
	storage.setItem(copyKey, previous);
	try {
		storage.setItem(key, text);
	} catch (error) {
		// The text is still under `key`; a copy beside it would only be repeated by the next write.
		storage.removeItem(copyKey);
		throw error;
	}
}

function previousReadsWhole(text: string, readsWhole: (previous: unknown) => boolean): boolean {
	const parsed = parseJson(text);
	// JSON null reads as "nothing stored".
	return parsed.ok && (parsed.value === null || readsWhole(parsed.value));
}

function kindOf(value: unknown): string {
	return Array.isArray(value) ? 'list' : typeof value;
}

function decodeStored<T>(key: string, text: string | null, defaults: T): T {
	if (text === null || text === '') return defaults;
	const parsed = parseJson(text);
	if (!parsed.ok) {
		console.error(`Stored value "${key}" is not valid JSON; using the defaults.`, parsed.error);
		return defaults;
	}
	return parsed.value === null ? defaults : (parsed.value as T);
}

type Parsed = { ok: true; value: unknown } | { ok: false; error: unknown };

function parseJson(text: string): Parsed {
	try {
		return { ok: true, value: JSON.parse(text) };
	} catch (error) {
		return { ok: false, error };
	}
}
