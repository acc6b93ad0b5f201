import { afterEach, describe, expect, it, vi } from 'vitest';
import { MemoryStorage } from './memoryStorage';
import { CUSTOMERS_KEY, newSenderProfile, SENDER_PROFILE_KEY } from './records';
import { readStored, readStoredList, readStoredRecord, takeStored, writeStored } from './storage';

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

	it('throws when storage is full and leaves the old value as it was', () => {
		const storage = new MemoryStorage({ [CUSTOMERS_KEY]: '[]' }, 40);
		expect(() => writeStored(CUSTOMERS_KEY, [{ name: 'a name far too long for this store' }], storage)).toThrow(
			/quota/
		);
		expect(storage.getItem(CUSTOMERS_KEY)).toBe('[]');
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
