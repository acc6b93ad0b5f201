import { describe, expect, it } from 'vitest';
import { MemoryStorage } from '../masterdata/memoryStorage';
import { archivedNumbers, firstUnusedNumber, nextInvoiceNumber, updateInvoiceCounter } from './numbering';
import { INVOICE_COUNTER_KEY, SAVED_INVOICES_KEY } from './records';

const during2026 = new Date(2026, 5, 15, 12, 0);
const during2027 = new Date(2027, 5, 15, 12, 0);

function withCounter(json?: string): MemoryStorage {
	return new MemoryStorage(json === undefined ? {} : { [INVOICE_COUNTER_KEY]: json });
}

describe('nextInvoiceNumber', () => {
	it.each([
		[undefined, during2026, 'RE-2026-001'],
		['{"year":"2026","seq":41}', during2026, 'RE-2026-042'],
		['{"year":"2026","seq":41}', during2027, 'RE-2027-001'],
		['{"year":"2026","seq":999}', during2026, 'RE-2026-1000'],
		['{"year":"2026","seq":null}', during2026, 'RE-2026-001'],
		['{"year":2026,"seq":41}', during2026, 'RE-2026-001'],
		['{"year":"2026","seq":0}', during2026, 'RE-2026-001'],
		['{"year":"2026","seq":-0}', during2026, 'RE-2026-001'],
		['{"year":"2026","seq":41.0}', during2026, 'RE-2026-042'],
		['{"year":"2026","seq":9007199254740991}', during2026, 'RE-2026-9007199254740992'],
		// Sequences no saved number gives count as no counter.
		['{"year":"2026","seq":-5}', during2026, 'RE-2026-001'],
		['{"year":"2026","seq":-1}', during2026, 'RE-2026-001'],
		['{"year":"2026","seq":2.5}', during2026, 'RE-2026-001'],
		['{"year":"2026","seq":0.999}', during2026, 'RE-2026-001'],
		['{"year":"2026","seq":9007199254740992}', during2026, 'RE-2026-001'],
		['{"year":"2026","seq":1e21}', during2026, 'RE-2026-001'],
		['{"year":"2026","seq":1e300}', during2026, 'RE-2026-001'],
		['{"year":"2026","seq":-1e300}', during2026, 'RE-2026-001'],
		['{"year":"2026","seq":"41"}', during2026, 'RE-2026-001'],
		['{"year":"2026","seq":"NaN"}', during2026, 'RE-2026-001'],
		['{"year":"2026","seq":"Infinity"}', during2026, 'RE-2026-001'],
		['{"year":"2026","seq":true}', during2026, 'RE-2026-001'],
		['{"year":"2026","seq":[41]}', during2026, 'RE-2026-001'],
		['{"year":"2026","seq":{"value":41}}', during2026, 'RE-2026-001'],
		['{"year":"2026"}', during2026, 'RE-2026-001'],
		['{"year":"2026","seq":-5}', during2027, 'RE-2027-001']
	])('with the counter %s suggests at %s: %s', (json, now, number) => {
		const storage = withCounter(json);
		expect(nextInvoiceNumber(storage, now)).toBe(number);
		expect(storage.getItem(INVOICE_COUNTER_KEY)).toBe(json ?? null);
	});

	it('takes the year of the local clock in the first minutes of a new year', () => {
		const storage = withCounter('{"year":"2026","seq":41}');
		expect(nextInvoiceNumber(storage, new Date(2027, 0, 1, 0, 10))).toBe('RE-2027-001');
		expect(nextInvoiceNumber(storage, new Date(2026, 11, 31, 23, 50))).toBe('RE-2026-042');
	});

	it('falls back to 001 when the counter is not JSON', () => {
		const storage = withCounter('{year');
		const log = console.error;
		console.error = () => {};
		try {
			expect(nextInvoiceNumber(storage, during2026)).toBe('RE-2026-001');
		} finally {
			console.error = log;
		}
	});
});

describe('updateInvoiceCounter', () => {
	it.each([
		['RE-2026-041', 41],
		['RE-2026-003', 3],
		['RE-2025-099', 99],
		['2026/17', 2026],
		['RE-2026-12a', 12],
		['RE-2026- +7', 7],
		['RE-2026-', null],
		['Rechnung17', null],
		['', null],
		['RE-2026-x5', null]
	])('reads %j as seq %j', (number, seq) => {
		const storage = withCounter();
		updateInvoiceCounter(number, storage, during2026);
		expect(storage.getItem(INVOICE_COUNTER_KEY)).toBe(JSON.stringify({ year: '2026', seq }));
	});

	it('follows the last saved number, also downwards and across years', () => {
		const storage = withCounter();
		updateInvoiceCounter('RE-2026-010', storage, during2026);
		updateInvoiceCounter('RE-2026-003', storage, during2026);
		expect(nextInvoiceNumber(storage, during2026)).toBe('RE-2026-004');
		updateInvoiceCounter('RE-2025-099', storage, during2026);
		expect(nextInvoiceNumber(storage, during2026)).toBe('RE-2026-100');
		updateInvoiceCounter('Rechnung17', storage, during2026);
		expect(nextInvoiceNumber(storage, during2026)).toBe('RE-2026-001');
	});
});

/** An archive holding entries with these numbers (the rest of an entry does not matter here). */
function archiveOf(...numbers: unknown[]): string {
	return JSON.stringify(numbers.map((number, i) => ({ id: `e${i}`, data: { number } })));
}

describe('firstUnusedNumber', () => {
	it.each([
		['nothing archived', 1n, [], 'RE-2026-001'],
		['the suggestion archived with the next two', 2n, ['RE-2026-002', 'RE-2026-003', 'RE-2026-004'], 'RE-2026-005'],
		['a gap after the suggestion', 2n, ['RE-2026-002', 'RE-2026-004'], 'RE-2026-003'],
		['only later numbers archived', 2n, ['RE-2026-003'], 'RE-2026-002'],
		['999 archived', 999n, ['RE-2026-999'], 'RE-2026-1000'],
		['numbers that differ in case, padding or spaces', 2n, ['re-2026-002', 'RE-2026-2', 'RE-2026-002 '], 'RE-2026-002']
	])('with %s gives %s', (_, seq, used, number) => {
		expect(firstUnusedNumber('2026', seq, new Set(used))).toBe(number);
	});
});

describe('nextInvoiceNumber with an archive', () => {
	it('steps past archived numbers after the counter followed an invoice saved again', () => {
		// RE-2026-001 to -003 archived, then RE-2026-001 opened and saved again.
		const storage = new MemoryStorage({ [SAVED_INVOICES_KEY]: archiveOf('RE-2026-003', 'RE-2026-002', 'RE-2026-001') });
		updateInvoiceCounter('RE-2026-001', storage, during2026);
		expect(nextInvoiceNumber(storage, during2026)).toBe('RE-2026-004');
		// The counter itself keeps following the last saved number.
		expect(storage.getItem(INVOICE_COUNTER_KEY)).toBe('{"year":"2026","seq":1}');
	});

	it('steps past archived numbers without a counter, and not past those of another year', () => {
		const storage = new MemoryStorage({ [SAVED_INVOICES_KEY]: archiveOf('RE-2026-001', 'RE-2027-001') });
		expect(nextInvoiceNumber(storage, during2026)).toBe('RE-2026-002');
		storage.setItem(SAVED_INVOICES_KEY, archiveOf('RE-2026-001'));
		expect(nextInvoiceNumber(storage, during2027)).toBe('RE-2027-001');
	});
});

describe('archivedNumbers', () => {
	it.each([
		['no archive', undefined, []],
		['an archive that is not a list', '{"data":{"number":"RE-2026-001"}}', []],
		['entries without a readable number', `[null, 5, {"data":null}, {"data":{"number":7}}, ${archiveOf('RE-1').slice(1, -1)}]`, ['RE-1']],
		['an empty number', archiveOf(''), ['']]
	])('reads %s', (_, text, numbers) => {
		const storage = new MemoryStorage(text === undefined ? {} : { [SAVED_INVOICES_KEY]: text });
		expect([...archivedNumbers(storage)]).toEqual(numbers);
	});
});
