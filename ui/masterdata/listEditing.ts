// Editing the customer and service lists: the list pages' pure steps.

interface HasId {
	id: string;
}

/** Whether a name field allows saving: it must hold something besides white space. */
export function hasName(name: string | null | undefined): boolean {
	return (name ?? '').trim() !== '';
}

/**
 * The list after saving the form: with `editedId`, every entry with that id is replaced by a
 * copy of `record` carrying that id, in place (none found: the list is unchanged); without
 * one, `created()` is appended.
 */
export function saveEntry<T extends HasId>(
	list: readonly T[],
	record: T,
	editedId: string | null,
	created: () => T
): T[] {
	if (editedId === null) return [...list, created()];
	return list.map((entry) => (entry.id === editedId ? { ...record, id: editedId } : entry));
}

/** The list without every entry that has `id`. */
export function removeEntry<T extends HasId>(list: readonly T[], id: string): T[] {
	return list.filter((entry) => entry.id !== id);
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
