import { describe, expect, it } from 'vitest';
import { daysInMonth } from '../document/format';
import { addDays, daysBetween, todayIso } from './dates';

// `make test` runs this file under TZ=Europe/Berlin and TZ=America/Los_Angeles.

describe('addDays', () => {
	it.each([
		['2026-01-31', 30, '2026-03-02'],
		['2028-02-28', 1, '2028-02-29'],
		['2028-02-29', 1, '2028-03-01'],
		['2026-02-28', 1, '2026-03-01'],
		['2100-02-28', 1, '2100-03-01'],
		['2000-02-28', 1, '2000-02-29'],
		['2026-12-20', 14, '2027-01-03'],
		// German summer time begins on 2026-03-29 and ends on 2026-10-25.
		['2026-03-20', 14, '2026-04-03'],
		['2026-03-28', 1, '2026-03-29'],
		['2026-03-29', 1, '2026-03-30'],
		['2026-10-24', 1, '2026-10-25'],
		['2026-10-25', 1, '2026-10-26'],
		['2026-10-20', 14, '2026-11-03'],
		// The US changes fall on 2026-03-08 and 2026-11-01.
		['2026-03-07', 2, '2026-03-09'],
		['2026-10-31', 2, '2026-11-02'],
		['2026-05-10', 0, '2026-05-10'],
		['2026-05-10', null, '2026-05-10'],
		['2026-05-10', undefined, '2026-05-10'],
		['2026-03-02', -30, '2026-01-31'],
		['2026-01-01', -1, '2025-12-31'],
		['2026-01-01', 365, '2027-01-01'],
		['2028-01-01', 366, '2029-01-01'],
		// A century across 2100, which is no leap year: 36 500 days plus 24 leap days.
		['2026-01-01', 36524, '2126-01-01'],
		['0001-01-01', -1, '0000-12-31']
	])('%s + %s gives %s', (date, days, result) => {
		expect(addDays(date, days)).toBe(result);
	});

	it.each([
		[14.4, '2026-01-15'],
		[14.5, '2026-01-16'],
		[14.6, '2026-01-16'],
		[-0.5, '2025-12-31'],
		[NaN, '2026-01-01'],
		[Infinity, '2026-01-01'],
		['14', '2026-01-15'],
		[' 14 ', '2026-01-15'],
		['', '2026-01-01'],
		['vierzehn', '2026-01-01']
	])('counts the term %s as a whole number of days', (days, result) => {
		expect(addDays('2026-01-01', days)).toBe(result);
	});

	it.each(['', null, undefined, '2026-02-29', '2026-13-01', '01.01.2026', 'heute'])(
		'gives the empty text for %j, which names no date',
		(date) => {
			expect(addDays(date, 14)).toBe('');
		}
	);

	it('gives the empty text when the result lies beyond the years a date field takes', () => {
		expect(addDays('2026-01-01', 1e9)).toBe('');
	});

	it('walks day by day like the calendar, and daysBetween counts the steps back', () => {
		let [y, m, d] = [1999, 1, 1];
		for (let n = 1; n <= 12_000; n++) {
			d++;
			if (d > daysInMonth(y, m)) [m, d] = [m + 1, 1];
			if (m > 12) [y, m] = [y + 1, 1];
			const expected = `${y}-${String(m).padStart(2, '0')}-${String(d).padStart(2, '0')}`;
			expect(addDays('1999-01-01', n)).toBe(expected);
			expect(daysBetween('1999-01-01', expected)).toBe(n);
		}
	});
});

describe('daysBetween', () => {
	it.each([
		['2026-03-20', '2026-04-03', 14],
		['2026-10-20', '2026-11-03', 14],
		['2026-04-03', '2026-03-20', -14],
		['2026-05-10', '2026-05-10', 0],
		['', '2026-05-10', null],
		['2026-05-10', '', null]
	])('from %j to %j is %j days', (from, to, days) => {
		expect(daysBetween(from, to)).toBe(days);
	});
});

describe('todayIso', () => {
	it.each([
		// Local clock times: the first minutes of a year, and the nights of the time changes.
		[new Date(2026, 0, 1, 0, 5), '2026-01-01'],
		[new Date(2025, 11, 31, 23, 59), '2025-12-31'],
		[new Date(2026, 2, 29, 1, 30), '2026-03-29'],
		[new Date(2026, 2, 29, 23, 30), '2026-03-29'],
		[new Date(2026, 9, 25, 0, 30), '2026-10-25'],
		[new Date(2026, 9, 25, 23, 30), '2026-10-25'],
		[new Date(2026, 2, 8, 23, 59), '2026-03-08']
	])('gives the local date of %s', (now, today) => {
		expect(todayIso(now)).toBe(today);
	});

	it('reads the local clock by default', () => {
		const before = new Date();
		const today = todayIso();
		const after = new Date();
		expect([todayIso(before), todayIso(after)]).toContain(today);
	});
});
