import { describe, expect, it } from 'vitest';
import { addressLine, hasName, removeEntry, saveEntry } from './listEditing';

describe('addressLine', () => {
	it.each([
		['Kundenstr. 5', '10115', 'Berlin', 'Kundenstr. 5, 10115 Berlin'],
		['Kundenstr. 5', '', '', 'Kundenstr. 5'],
		['', '10115', 'Berlin', '10115 Berlin'],
		['', '', 'Berlin', 'Berlin'],
		['', '10115', '', null],
		['Kundenstr. 5', '10115', '', 'Kundenstr. 5, 10115']
	])('%j, %j, %j gives %j', (street, zip, city, expected) => {
		expect(addressLine({ street, zip, city })).toBe(expected);
	});
});

describe('saving and removing entries', () => {
	const list = [
		{ id: 'a', name: 'A' },
		{ id: 'b', name: 'B' },
		{ id: 'a', name: 'A2' }
	];
	const created = () => ({ id: 'new', name: 'N' });

	it('replaces every entry with the edited id in place', () => {
		expect(saveEntry(list, { id: 'x', name: 'Z' }, 'a', created)).toEqual([
			{ id: 'a', name: 'Z' },
			{ id: 'b', name: 'B' },
			{ id: 'a', name: 'Z' }
		]);
	});

	it('leaves the list as it is when the edited entry is gone', () => {
		expect(saveEntry(list, { id: 'gone', name: 'Z' }, 'gone', created)).toEqual(list);
	});

	it('appends a new entry at the end', () => {
		expect(saveEntry(list, { id: '', name: 'N' }, null, created).at(-1)).toEqual({ id: 'new', name: 'N' });
	});

	it('removes every entry with the id', () => {
		expect(removeEntry(list, 'a')).toEqual([{ id: 'b', name: 'B' }]);
	});

	it.each([
		['   ', false],
		['', false],
		[undefined, false],
		[' A ', true]
	])('name %j allows saving: %s', (name, expected) => {
		expect(hasName(name)).toBe(expected);
	});
});
