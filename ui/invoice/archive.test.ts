import { describe, expect, it } from 'vitest';
import type { SavedInvoice } from '$invoice/records';
import { localSaveDate, withoutEntry } from './archive';

function entry(id: string, number: string): SavedInvoice {
	return { id, savedAt: '2026-12-15T10:00:00.000Z', grossTotal: 1, data: { number } } as SavedInvoice;
}
const ids = (list: SavedInvoice[]) => list.map((e) => e.id);

describe('the archive list', () => {
	const list = [entry('a', 'RE-2026-003'), entry('b', 'RE-2026-002'), entry('c', 'RE-2026-001')];

	it('deletes every entry of an id and keeps the order', () => {
		expect(ids(withoutEntry([...list, entry('a', 'x')], 'a'))).toEqual(['b', 'c']);
		expect(withoutEntry([entry('a', '1')], 'a')).toEqual([]);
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
