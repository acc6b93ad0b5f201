import { describe, expect, it } from 'vitest';
import { newTally, readEntries, readFields, type Fields } from './fields';
import { CUSTOMER_FIELDS, SERVICE_FIELDS } from './records';

describe('reading stored list entries', () => {
	it.each([
		['null', null],
		['a number', 5],
		['a text', 'Kunden GmbH'],
		['an array', [{ id: 'x' }]],
		['a boolean', true]
	])('leaves out an entry that is %s and keeps the others in order', (_, broken) => {
		const tally = newTally();
		const read = readEntries([{ id: 'a', name: 'A' }, broken, { id: 'b', name: 'B' }], CUSTOMER_FIELDS, tally);
		expect(read).toEqual([
			{ id: 'a', name: 'A' },
			{ id: 'b', name: 'B' }
		]);
		expect(tally).toEqual({ skipped: 1, replaced: 0 });
	});

	it.each([
		['a name that is a number', CUSTOMER_FIELDS, { id: 'a', name: 42 }, { id: 'a', name: '' }],
		['a name that is null', CUSTOMER_FIELDS, { id: 'a', name: null }, { id: 'a', name: '' }],
		['a country that is a list', CUSTOMER_FIELDS, { id: 'a', country: ['DE'] }, { id: 'a', country: 'Deutschland' }],
		['an id that is a number', CUSTOMER_FIELDS, { id: 7, name: 'A' }, { id: '', name: 'A' }],
		['a price that is a text', SERVICE_FIELDS, { id: 's', price: '12,50' }, { id: 's', price: 0 }],
		['a rate that is a text', SERVICE_FIELDS, { id: 's', vatRate: '7' }, { id: 's', vatRate: 19 }],
		['a unit that is an object', SERVICE_FIELDS, { id: 's', unit: {} }, { id: 's', unit: 'Std.' }]
	])('reads %s as the default', (_, fields, stored, expected) => {
		const tally = newTally();
		expect(readEntries([stored], fields, tally)).toEqual([expected]);
		expect(tally).toEqual({ skipped: 0, replaced: 1 });
	});

	it('keeps absent fields absent, extra keys, their order and every field of the right kind', () => {
		const stored = { note: 'x', id: 's', price: -3.5, vatRate: 0, name: 'Alt', extra: { a: [1] } };
		const tally = newTally();
		const [read] = readEntries([stored], SERVICE_FIELDS, tally);
		expect(JSON.stringify(read)).toBe(JSON.stringify(stored));
		expect(read).not.toHaveProperty('unit');
		expect(tally).toEqual({ skipped: 0, replaced: 0 });
	});

	it('does not change the stored value it reads', () => {
		const stored = [{ id: 'a', name: 1 }, null];
		readEntries(stored, CUSTOMER_FIELDS);
		expect(stored).toEqual([{ id: 'a', name: 1 }, null]);
	});
});

describe('reading nested records and lists', () => {
	const item: Fields = { desc: { kind: 'text', fallback: '' }, qty: { kind: 'numberOrNull', fallback: 1 } };
	const invoice: Fields = {
		number: { kind: 'text', fallback: '' },
		client: { kind: 'record', fields: { name: { kind: 'text', fallback: '' } }, required: true },
		items: { kind: 'list', fields: item, required: true }
	};
	const whole = { number: 'R1', client: { name: 'K' }, items: [{ desc: 'a', qty: null }] };

	it.each([
		['a whole record', whole, whole, 0, 0],
		['absent required fields', { number: 'R1' }, { number: 'R1', client: { name: '' }, items: [] }, 0, 0],
		['items that are not a list', { items: { desc: 'a' }, client: {} }, { items: [], client: {} }, 0, 1],
		['a client that is a text', { client: 'K', items: [] }, { client: { name: '' }, items: [] }, 0, 1],
		[
			'an item that is null and one with a text quantity',
			{ client: {}, items: [null, { desc: 'b', qty: '2' }] },
			{ client: {}, items: [{ desc: 'b', qty: 1 }] },
			1,
			1
		],
		['a client name that is a number', { client: { name: 5 }, items: [] }, { client: { name: '' }, items: [] }, 0, 1]
	])('%s', (_, stored, expected, skipped, replaced) => {
		const tally = newTally();
		expect(readFields(stored, invoice, tally)).toEqual(expected);
		expect(tally).toEqual({ skipped, replaced });
	});

	it('reads what it gave back whole', () => {
		const once = readFields({ client: 3, items: [4, { desc: 5 }] }, invoice);
		const tally = newTally();
		expect(readFields(once as Record<string, unknown>, invoice, tally)).toEqual(once);
		expect(tally).toEqual({ skipped: 0, replaced: 0 });
	});
});
