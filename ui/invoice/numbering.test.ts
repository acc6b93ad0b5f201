import { describe, expect, it } from 'vitest';
import { MemoryStorage } from '../masterdata/memoryStorage';
import { nextInvoiceNumber, updateInvoiceCounter } from './numbering';
import { INVOICE_COUNTER_KEY } from './records';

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
		['{"year":"2026","seq":1e21}', during2026, 'RE-2026-1000000000000000000001']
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
