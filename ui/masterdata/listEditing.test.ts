import { describe, expect, it } from 'vitest';
import { addressLine, entriesOf, hasName, removeRow, saveRow, serviceFormRecord, toRows } from './listEditing';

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

describe('saving and removing rows', () => {
	// Two entries share the id "a": only the row the user picked may change.
	const rows = toRows([
		{ id: 'a', name: 'A' },
		{ id: 'b', name: 'B' },
		{ id: 'a', name: 'A2' }
	]);
	const [first, , third] = rows;
	const created = () => ({ id: 'new', name: 'N' });

	it('gives every row its own key, whatever the ids', () => {
		expect(new Set(rows.map((r) => r.key)).size).toBe(3);
		expect(new Set([...rows, ...toRows([{ id: 'a', name: 'A' }])].map((r) => r.key)).size).toBe(4);
	});

	it.each([
		['the first of two with one id', first.key, ['Z', 'B', 'A2']],
		['the second of two with one id', third.key, ['A', 'B', 'Z']],
		['a row that is gone', -1, ['A', 'B', 'A2']]
	])('saving the form edited from %s replaces that row only, in place', (_, key, names) => {
		const saved = saveRow(rows, { id: 'a', name: 'Z' }, key, created);
		expect(entriesOf(saved).map((e) => e.name)).toEqual(names);
		expect(saved.map((r) => r.key)).toEqual(rows.map((r) => r.key));
	});

	it('appends a new entry at the end with a key of its own', () => {
		const saved = saveRow(rows, { id: '', name: 'N' }, null, created);
		expect(saved.at(-1)!.entry).toEqual({ id: 'new', name: 'N' });
		expect(rows.map((r) => r.key)).not.toContain(saved.at(-1)!.key);
	});

	it('removes the clicked row only', () => {
		expect(entriesOf(removeRow(rows, third.key))).toEqual([
			{ id: 'a', name: 'A' },
			{ id: 'b', name: 'B' }
		]);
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

describe('the service form of a stored service', () => {
	it.each([
		['without a rate', { id: 's', name: 'A', price: 5 }, 19],
		['with 7 %', { id: 's', name: 'A', vatRate: 7 }, 7],
		['with 0 %', { id: 's', name: 'A', vatRate: 0 }, 0]
	])('%s opens with rate %s and keeps every other field', (_, service, rate) => {
		const record = serviceFormRecord({ ...service, extra: 1 } as never);
		expect(record).toEqual({ ...service, extra: 1, vatRate: rate });
	});
});
