import { afterEach, describe, expect, it, vi } from 'vitest';
import { MemoryStorage } from './memoryStorage';
import { CUSTOMER_FIELDS, CUSTOMERS_KEY, newSenderProfile, SENDER_PROFILE_KEY } from './records';
import {
	readStored,
	readStoredEntries,
	readStoredList,
	readStoredRecord,
	takeStored,
	writeStored,
	writeStoredEntries
} from './storage';

afterEach(() => vi.restoreAllMocks());

describe('readStored', () => {
	it.each([
		['nothing stored', {}],
		['the empty text', { [CUSTOMERS_KEY]: '' }],
		['JSON null', { [CUSTOMERS_KEY]: 'null' }]
	])('gives the defaults for %s', (_, entries) => {
		const defaults: unknown[] = [];
		expect(readStored(CUSTOMERS_KEY, defaults, new MemoryStorage(entries))).toBe(defaults);
	});

	it('uses a stored record as it is: missing fields stay missing, extra keys survive', () => {
		const stored = '{"name":"Anna","iban":"DE02 1203","extra":{"a":1}}';
		const storage = new MemoryStorage({ [SENDER_PROFILE_KEY]: stored });
		const profile = readStored(SENDER_PROFILE_KEY, newSenderProfile(), storage);
		expect(profile).toEqual({ name: 'Anna', iban: 'DE02 1203', extra: { a: 1 } });
		expect('accountHolder' in profile).toBe(false);
		writeStored(SENDER_PROFILE_KEY, { ...profile, accountHolder: 'Anna Muster' }, storage);
		expect(storage.getItem(SENDER_PROFILE_KEY)).toBe(
			'{"name":"Anna","iban":"DE02 1203","extra":{"a":1},"accountHolder":"Anna Muster"}'
		);
	});

	it('gives the defaults for a text that is not JSON, logs it and leaves it untouched', () => {
		const log = vi.spyOn(console, 'error').mockImplementation(() => {});
		const storage = new MemoryStorage({ [CUSTOMERS_KEY]: '[{"id":"1","name":"Mü' });
		expect(readStored(CUSTOMERS_KEY, [], storage)).toEqual([]);
		expect(readStored(CUSTOMERS_KEY, [], storage)).toEqual([]);
		expect(log).toHaveBeenCalledTimes(2);
		expect(storage.entries()).toEqual({ [CUSTOMERS_KEY]: '[{"id":"1","name":"Mü' });
	});
});

describe('readStoredList and readStoredRecord', () => {
	it.each([
		['an object as a list', '{"id":"1"}', 'list'],
		['a text as a list', '"abc"', 'list'],
		['an array as a record', '[]', 'record'],
		['a number as a record', '5', 'record']
	])('give the defaults for %s and log it', (_, text, kind) => {
		const log = vi.spyOn(console, 'error').mockImplementation(() => {});
		const storage = new MemoryStorage({ k: text });
		const defaults = newSenderProfile();
		if (kind === 'list') expect(readStoredList('k', storage)).toEqual([]);
		else expect(readStoredRecord('k', defaults, storage)).toBe(defaults);
		expect(log).toHaveBeenCalledOnce();
		expect(storage.entries()).toEqual({ k: text });
	});

	it('use a value of the right kind as it is', () => {
		const storage = new MemoryStorage({ l: '[{"id":"1","x":2}]', r: '{"name":"A","extra":1}' });
		expect(readStoredList('l', storage)).toEqual([{ id: '1', x: 2 }]);
		expect(readStoredRecord('r', newSenderProfile(), storage)).toEqual({ name: 'A', extra: 1 });
		expect(readStoredList('none', storage)).toEqual([]);
	});
});

describe('writeStored', () => {
	it('replaces the whole value with compact JSON and leaves undefined fields out', () => {
		const storage = new MemoryStorage({ [CUSTOMERS_KEY]: '[{"id":"old"}]' });
		writeStored(CUSTOMERS_KEY, [{ id: 'a', name: 'X', note: undefined, price: 12.5, rate: 19 }], storage);
		expect(storage.entries()).toEqual({ [CUSTOMERS_KEY]: '[{"id":"a","name":"X","price":12.5,"rate":19}]' });
		writeStored(CUSTOMERS_KEY, [], storage);
		expect(storage.getItem(CUSTOMERS_KEY)).toBe('[]');
	});

	it('keeps a copy of an unreadable stored text before replacing it', () => {
		vi.spyOn(Date, 'now').mockReturnValue(1767225600000);
		const storage = new MemoryStorage({ [CUSTOMERS_KEY]: '{broken' });
		writeStored(CUSTOMERS_KEY, [], storage);
		expect(storage.entries()).toEqual({
			[CUSTOMERS_KEY]: '[]',
			[`${CUSTOMERS_KEY}.unreadable-1767225600000`]: '{broken'
		});
	});

	it.each([
		['a number where a list goes', '5', []],
		['a list where a record goes', '[1,2]', { name: 'A' }],
		['a record where a list goes', '{"id":"1","name":"Alt"}', []]
	])('keeps a copy of %s before replacing it', (_, previous, value) => {
		vi.spyOn(Date, 'now').mockReturnValue(1767225600000);
		const storage = new MemoryStorage({ k: previous });
		writeStored('k', value, storage);
		expect(storage.entries()).toEqual({ k: JSON.stringify(value), 'k.unreadable-1767225600000': previous });
	});

	it('keeps no copy of JSON null', () => {
		const storage = new MemoryStorage({ k: 'null' });
		writeStored('k', [], storage);
		expect(storage.entries()).toEqual({ k: '[]' });
	});

	it('throws when storage is full and leaves the old value as it was', () => {
		const storage = new MemoryStorage({ [CUSTOMERS_KEY]: '[]' }, 40);
		expect(() => writeStored(CUSTOMERS_KEY, [{ name: 'a name far too long for this store' }], storage)).toThrow(
			/quota/
		);
		expect(storage.getItem(CUSTOMERS_KEY)).toBe('[]');
	});

	it('leaves no copy of an unreadable text behind when storage refuses the write that replaces it', () => {
		vi.spyOn(Date, 'now').mockReturnValue(1767225600000);
		// Room for the copy, not for the copy and the new list together.
		const storage = new MemoryStorage({ [CUSTOMERS_KEY]: '{broken' }, 70);
		const value = [{ name: 'a name too long to fit' }];
		expect(() => writeStored(CUSTOMERS_KEY, value, storage)).toThrow(/quota/);
		expect(storage.entries()).toEqual({ [CUSTOMERS_KEY]: '{broken' });
		storage.quota = Infinity;
		writeStored(CUSTOMERS_KEY, value, storage);
		expect(Object.keys(storage.entries())).toEqual([CUSTOMERS_KEY, `${CUSTOMERS_KEY}.unreadable-1767225600000`]);
	});

	it('refuses a value that has no JSON form instead of storing "undefined"', () => {
		const storage = new MemoryStorage();
		expect(() => writeStored(CUSTOMERS_KEY, undefined, storage)).toThrow(TypeError);
		expect(storage.length).toBe(0);
	});
});

describe('takeStored', () => {
	it('reads the value and removes the key', () => {
		const storage = new MemoryStorage({ draft: '{"number":"RE-1"}' });
		expect(takeStored('draft', null, storage)).toEqual({ number: 'RE-1' });
		expect(storage.length).toBe(0);
		expect(takeStored('draft', null, storage)).toBeNull();
	});

	it('removes an unreadable value too and gives the defaults', () => {
		vi.spyOn(console, 'error').mockImplementation(() => {});
		const storage = new MemoryStorage({ draft: 'not json' });
		expect(takeStored('draft', null, storage)).toBeNull();
		expect(storage.length).toBe(0);
	});
});

describe('reading and writing a list entry by entry', () => {
	const key = CUSTOMERS_KEY;
	const good = { id: 'a', name: 'A', street: '', zip: '', city: '', country: 'DE', note: 'kept' };

	it.each([
		['entries that are not records', `[null,${JSON.stringify(good)},5,"x",[]]`, [good], 'skipped 4 entries that are not a record'],
		['a field of the wrong kind', `[${JSON.stringify({ ...good, name: 42 })}]`, [{ ...good, name: '' }], 'read 1 field of the wrong kind'],
		['both', `[${JSON.stringify({ ...good, zip: 10115 })},null]`, [{ ...good, zip: '' }], 'skipped 1 entry that is not a record, read 1 field']
	])('reads what it can of a list with %s and logs it once, naming the key', (_, text, expected, logged) => {
		const log = vi.spyOn(console, 'error').mockImplementation(() => {});
		const storage = new MemoryStorage({ [key]: text });
		expect(readStoredEntries(key, CUSTOMER_FIELDS, storage)).toEqual(expected);
		expect(log).toHaveBeenCalledOnce();
		expect(String(log.mock.calls[0][0])).toContain(`"${key}"`);
		expect(String(log.mock.calls[0][0])).toContain(logged);
		expect(storage.entries()).toEqual({ [key]: text });
	});

	it('logs nothing for a list it reads whole', () => {
		const log = vi.spyOn(console, 'error').mockImplementation(() => {});
		const storage = new MemoryStorage({ [key]: JSON.stringify([good, { id: 'b' }]) });
		expect(readStoredEntries(key, CUSTOMER_FIELDS, storage)).toEqual([good, { id: 'b' }]);
		expect(log).not.toHaveBeenCalled();
	});

	it.each([
		['an entry that is not a record', `[null,${JSON.stringify(good)}]`, true],
		['a field of the wrong kind', `[{"id":"a","name":false}]`, true],
		['a text that is not JSON', '[{"id"', true],
		['a value that is not a list', '{"id":"a"}', true],
		['a list it reads whole', `[${JSON.stringify(good)}]`, false],
		['an empty list', '[]', false]
	])('keeps the stored text of %s before the first write only: %s', (_, text, copied) => {
		vi.spyOn(console, 'error').mockImplementation(() => {});
		const now = vi.spyOn(Date, 'now').mockReturnValue(1767225600000);
		const storage = new MemoryStorage({ [key]: text });
		const entries = readStoredEntries(key, CUSTOMER_FIELDS, storage);
		writeStoredEntries(key, entries, CUSTOMER_FIELDS, storage);
		now.mockReturnValue(1767225600001);
		writeStoredEntries(key, [...entries, { id: 'n', name: 'N' }], CUSTOMER_FIELDS, storage);
		const copies = Object.entries(storage.entries()).filter(([k]) => k.startsWith(`${key}.unreadable-`));
		expect(copies).toEqual(copied ? [[`${key}.unreadable-1767225600000`, text]] : []);
		expect(JSON.parse(storage.getItem(key)!).at(-1)).toEqual({ id: 'n', name: 'N' });
	});
});
