import { describe, expect, it } from 'vitest';
import { daysBetween, isCalendarDate } from './calendar';

describe('isCalendarDate', () => {
	it.each([
		['2026-03-07', true],
		['2028-02-29', true],
		['0001-01-01', true],
		['2026-02-29', false],
		['2026-02-30', false],
		['2026-13-01', false],
		['2026-00-10', false],
		['2026-04-31', false],
		['2026-3-7', false],
		['07.03.2026', false],
		['20266-03-07', false],
		['', false],
		[' 2026-03-07', false]
	])('%j is a calendar date: %s', (text, expected) => {
		expect(isCalendarDate(text)).toBe(expected);
	});

	it('rejects absent values', () => {
		expect(isCalendarDate(undefined)).toBe(false);
		expect(isCalendarDate(null)).toBe(false);
	});
});

describe('daysBetween', () => {
	it.each([
		['2026-03-01', '2026-03-15', 14],
		['2026-03-20', '2026-04-03', 14], // across the change to summer time
		['2026-10-20', '2026-11-03', 14], // across the change back
		['2026-12-20', '2027-01-03', 14],
		['2028-02-28', '2028-03-01', 2],
		['2026-01-31', '2026-03-02', 30],
		['2026-03-07', '2026-03-07', 0],
		['2026-03-15', '2026-03-01', -14],
		['0099-12-31', '0100-01-01', 1]
	])('from %s to %s is %i days', (from, to, days) => {
		expect(daysBetween(from, to)).toBe(days);
	});

	it('gives null for a date that is not a calendar date', () => {
		expect(daysBetween('', '2026-03-01')).toBeNull();
		expect(daysBetween('2026-03-01', '2026-02-30')).toBeNull();
	});
});
