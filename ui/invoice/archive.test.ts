import { describe, expect, it } from 'vitest';
import { entriesOf, removeRow, toRows } from '$masterdata/listEditing';
import type { SavedInvoice } from '$invoice/records';
import { localSaveDate } from './archive';

function entry(id: string, number: string): SavedInvoice {
	return { id, savedAt: '2026-12-15T10:00:00.000Z', grossTotal: 1, data: { number } } as SavedInvoice;
}
const numbers = (list: SavedInvoice[]) => list.map((e) => e.data.number);

describe('the archive list', () => {
	// Two entries that share an id: deleting one row leaves the other.
	const rows = toRows([entry('a', 'RE-2026-003'), entry('b', 'RE-2026-002'), entry('a', 'RE-2026-001')]);

	it.each([
		[0, ['RE-2026-002', 'RE-2026-001']],
		[2, ['RE-2026-003', 'RE-2026-002']]
	])('deleting row %i removes that entry only and keeps the order', (index, left) => {
		expect(numbers(entriesOf(removeRow(rows, rows[index].key)))).toEqual(left);
	});
});

describe('the save date', () => {
	// 23:30 UTC on 14 December is 00:30 on 15 December in Berlin.
	it.each([
		['Europe/Berlin', '15.12.2026'],
		['America/Los_Angeles', '14.12.2026'],
		['UTC', '14.12.2026']
	])('is the local calendar date of the time stamp in %s', (zone, expected) => {
		const before = process.env.TZ;
		process.env.TZ = zone;
		try {
			expect(localSaveDate('2026-12-14T23:30:00.000Z')).toBe(expected);
		} finally {
			if (before === undefined) delete process.env.TZ;
			else process.env.TZ = before;
		}
	});

	it('is empty for a time stamp that is not one', () => {
		expect(localSaveDate('')).toBe('');
	});
});
