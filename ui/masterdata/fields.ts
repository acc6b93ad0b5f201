// Reading stored records field by field, for values that this app may not have written
// (hand-edited, restored from elsewhere): each field is checked for its kind, and a
// field of the wrong kind is read as its default, so one broken field or entry never
// makes a page throw or hide the rest of a list.

/** How one field of a record is read. */
export type FieldRule =
	| { kind: 'text'; fallback: string; required?: boolean }
	| { kind: 'number'; fallback: number; required?: boolean }
	/** A number, or null for an emptied field. */
	| { kind: 'numberOrNull'; fallback: number | null; required?: boolean }
	/** A nested record; a value that is not one is read as a record of every field's default. */
	| { kind: 'record'; fields: Fields; required?: boolean }
	/** A nested list of records; a value that is not a list is read as the empty list. */
	| { kind: 'list'; fields: Fields; required?: boolean };

/**
 * The rules of a record's fields. A field that is absent stays absent unless it is
 * `required` (then it gets its default); keys beyond these fields are kept as they are.
 */
export type Fields = Readonly<Record<string, FieldRule>>;

/** What a read had to leave out or replace. */
export interface ReadTally {
	/** Entries of a list that were not records and were left out. */
	skipped: number;
	/** Fields of the wrong kind that were read as their default. */
	replaced: number;
}

export function newTally(): ReadTally {
	return { skipped: 0, replaced: 0 };
}

/** Whether the read took everything as it was stored. */
export function readWhole(tally: ReadTally): boolean {
	return tally.skipped === 0 && tally.replaced === 0;
}

/** A JSON object: not null, not an array. */
export function isRecord(value: unknown): value is Record<string, unknown> {
	return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/**
 * The entries of a stored list: every entry that is a record, read by `fields`, in
 * stored order; entries that are not records are left out and counted.
 */
export function readEntries<T>(list: readonly unknown[], fields: Fields, tally: ReadTally = newTally()): T[] {
	const entries: T[] = [];
	for (const value of list) {
		if (isRecord(value)) entries.push(readFields<T>(value, fields, tally));
		else tally.skipped++;
	}
	return entries;
}

/** A copy of `value` whose fields of the wrong kind are replaced by their defaults. */
export function readFields<T>(value: Record<string, unknown>, fields: Fields, tally: ReadTally = newTally()): T {
	const record: Record<string, unknown> = { ...value };
	for (const [name, rule] of Object.entries(fields)) {
		if (!(name in value)) {
			if (rule.required) record[name] = fallbackOf(rule);
			continue;
		}
		record[name] = readField(value[name], rule, tally);
	}
	return record as T;
}

function readField(value: unknown, rule: FieldRule, tally: ReadTally): unknown {
	switch (rule.kind) {
		case 'record':
			if (isRecord(value)) return readFields(value, rule.fields, tally);
			break;
		case 'list':
			if (Array.isArray(value)) return readEntries(value, rule.fields, tally);
			break;
		default:
			if (fits(value, rule)) return value;
	}
	tally.replaced++;
	return fallbackOf(rule);
}

function fits(value: unknown, rule: FieldRule): boolean {
	switch (rule.kind) {
		case 'text':
			return typeof value === 'string';
		case 'number':
			return typeof value === 'number' && Number.isFinite(value);
		case 'numberOrNull':
			return value === null || (typeof value === 'number' && Number.isFinite(value));
		default:
			return false;
	}
}

function fallbackOf(rule: FieldRule): unknown {
	switch (rule.kind) {
		case 'record':
			return Object.fromEntries(Object.entries(rule.fields).map(([name, field]) => [name, fallbackOf(field)]));
		case 'list':
			return [];
		default:
			return rule.fallback;
	}
}
