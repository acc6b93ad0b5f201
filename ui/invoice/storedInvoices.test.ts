import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { MemoryStorage } from '$masterdata/memoryStorage';
import type { SavedInvoice } from '$invoice/records';
import { readArchive, readDraft, writeArchive } from './storedInvoices';

const item = { id: 'i1', desc: 'Beratung', qty: 2, unit: 'Std.', price: 100, vatRate: 19 };
const client = { name: 'Kunden GmbH', street: '', zip: '', city: '', country: 'Deutschland' };
const data = { number: 'RE-2026-001', date: '2026-03-07', dueDate: '2026-03-21', client, items: [item], sender: { name: 'A' } };
const emptyInvoice = {
	number: '',
	date: '',
	serviceDate: '',
	dueDate: '',
	client: { name: '', street: '', zip: '', city: '', country: 'Deutschland' },
	items: [],
	note: ''
};
const saved = { id: 'a', savedAt: '2026-03-07T10:00:00.000Z', grossTotal: 238, data };
/** An archive entry whose invoice has `changes`. */
const withData = (changes: object) => ({ ...saved, data: { ...data, ...changes } });

beforeEach(() => void vi.spyOn(console, 'error').mockImplementation(() => {}));
afterEach(() => vi.restoreAllMocks());

describe('reading the archive', () => {
	const read = (list: unknown[]) => readArchive(new MemoryStorage({ 'invoice-saved': JSON.stringify(list) }));

	it.each([
		['an entry that is not a record', [null, saved, 'x'], [saved]],
		['items that are not a list', [withData({ items: 'Beratung' })], [withData({ items: [] })]],
		['a position that is null', [withData({ items: [null, item] })], [saved]],
		['a client that is not a record', [withData({ client: 7 })], [withData({ client: emptyInvoice.client })]],
		['a recipient name that is a number', [withData({ client: { ...client, name: 1 } })], [withData({ client: { ...client, name: '' } })]],
		['a gross total that is a text', [{ ...saved, grossTotal: '238' }], [{ ...saved, grossTotal: 0 }]],
		['no invoice at all', [{ id: 'a' }], [{ id: 'a', data: emptyInvoice }]],
		['an invoice that is a list', [{ ...saved, data: [] }], [{ ...saved, data: emptyInvoice }]]
	])('with %s lists every entry that is a record, with defaults for broken fields', (_, list, expected) => {
		expect(read(list)).toEqual(expected);
	});

	it('keeps the stored sender and keys beyond the fields', () => {
		const odd = { ...saved, extra: 1, data: { ...data, sender: 'kaputt', tag: [1] } };
		expect(read([odd])).toEqual([odd]);
	});

	it('gives entries that hand over whole to the editor', () => {
		const broken = [{ ...saved, data: { ...data, number: 5, items: [null, { ...item, qty: 'zwei' }], client: null } }];
		const [entry] = read(broken);
		expect(readDraft(JSON.parse(JSON.stringify(entry.data)))).toEqual(entry.data);
		expect(entry.data).toMatchObject({ number: '', items: [{ ...item, qty: 1 }] });
	});
});

describe('writing the archive', () => {
	it.each([
		['a stored entry was left out', `[null,${JSON.stringify(saved)}]`, true],
		['a stored field was replaced', `[${JSON.stringify({ ...saved, grossTotal: 'x' })}]`, true],
		['everything was read', `[${JSON.stringify(saved)}]`, false]
	])('keeps the stored text when %s: %s', (_, text, copied) => {
		vi.spyOn(Date, 'now').mockReturnValue(1767225600000);
		const storage = new MemoryStorage({ 'invoice-saved': text });
		writeArchive(readArchive(storage).slice(1) as SavedInvoice[], storage);
		expect(storage.getItem('invoice-saved.unreadable-1767225600000')).toBe(copied ? text : null);
		expect(storage.getItem('invoice-saved')).toBe('[]');
	});
});

describe('reading the hand-over', () => {
	it.each([
		['a whole invoice', data, true],
		['one without optional fields', { number: 'RE-1', items: [item] }, true],
		['one with a qty emptied', { ...data, items: [{ ...item, qty: null }] }, true],
		['a text', 'RE-1', false],
		['a list', [data], false],
		['items that are not a list', { ...data, items: {} }, false],
		['a position that is null', { ...data, items: [null] }, false],
		['a price that is a text', { ...data, items: [{ ...item, price: '1' }] }, false],
		['a client that is a text', { ...data, client: 'K' }, false],
		['a date that is a number', { ...data, date: 20260307 }, false],
		['a note that is null', { ...data, note: null }, false]
	])('%s reads whole: %s', (_, value, whole) => {
		expect(readDraft(value)).toBe(whole ? value : null);
	});
});
