// Editing the customer and service lists: the list pages' pure steps.
import { blankService, type Service } from './records';

/**
 * A list entry as a page holds it, with a key of its own: ids come from storage and may
 * repeat or be missing, so rows are keyed, edited and deleted by this key instead.
 */
export interface Row<T> {
	key: number;
	entry: T;
}

let lastKey = 0;

/** Rows for the entries, each with a key no other row of this page load has. */
export function toRows<T>(entries: readonly T[]): Row<T>[] {
	return entries.map((entry) => ({ key: ++lastKey, entry }));
}

/** The entries of the rows, in order, as they are stored. */
export function entriesOf<T>(rows: readonly Row<T>[]): T[] {
	return rows.map((row) => row.entry);
}

/** Whether a name field allows saving: it must hold something besides white space. */
export function hasName(name: string | null | undefined): boolean {
	return (name ?? '').trim() !== '';
}

/**
 * The rows after saving the form: with `editedKey`, the entry of that row (and of no
 * other, whatever ids they share) becomes a copy of `record`, in place; when that row is
 * gone, the rows are unchanged. Without one, `created()` is appended as a new row.
 */
export function saveRow<T>(rows: readonly Row<T>[], record: T, editedKey: number | null, created: () => T): Row<T>[] {
	if (editedKey === null) return [...rows, ...toRows([created()])];
	return rows.map((row) => (row.key === editedKey ? { key: row.key, entry: { ...record } } : row));
}

/** The rows without the one with `key`. */
export function removeRow<T>(rows: readonly Row<T>[], key: number): Row<T>[] {
	return rows.filter((row) => row.key !== key);
}

/**
 * The service form's record for a stored service: a copy of all its fields. A service
 * stored without a rate gets the new entry's rate, since the rate selection cannot show
 * "no rate" and would otherwise show one rate and compute with none.
 */
export function serviceFormRecord(service: Service): Service {
	return { ...service, vatRate: typeof service.vatRate === 'number' ? service.vatRate : blankService().vatRate };
}

/**
 * A customer's address line in the list: street, then postcode and town, leaving out empty
 * parts; none unless street or town is filled in.
 */
export function addressLine(c: { street?: string; zip?: string; city?: string }): string | null {
	const street = c.street ?? '';
	const city = c.city ?? '';
	if (street === '' && city === '') return null;
	const place = [c.zip ?? '', city].filter((p) => p !== '').join(' ');
	return [street, place].filter((p) => p !== '').join(', ');
}
