// Calendar dates of an invoice, YYYY-MM-DD. Counting is done on day numbers of
// the proleptic Gregorian calendar: no clock time and no time zone take part,
// so daylight-saving changes cannot shift a date.
import { parseIsoDate, type CalendarDate } from '../document/format';

/** Today's date on the local clock, YYYY-MM-DD. */
export function todayIso(now: Date = new Date()): string {
	return isoDate({ year: now.getFullYear(), month: now.getMonth() + 1, day: now.getDate() });
}

/** The latest year a date field accepts; later results are no date at all. */
const MAX_YEAR = 275760;

/**
 * The calendar date `days` days after `date` (earlier for a negative term):
 * "2026-01-31" + 30 gives "2026-03-02".
 *
 * An empty term counts as 0; a fractional term counts as the nearest whole
 * number of days, halves away from zero (14.5 gives 15). A `date` that names
 * no calendar date (the empty text of a cleared field, "2026-02-30") gives the
 * empty text: there is no due date to compute, and nothing invented is shown.
 */
export function addDays(date: string | null | undefined, days: number | string | null | undefined): string {
	const start = parseIsoDate(date);
	if (!start) return '';
	const term = wholeDays(days);
	const result = fromDayNumber(toDayNumber(start) + term);
	return result.year < 0 || result.year > MAX_YEAR ? '' : isoDate(result);
}

/**
 * A payment term as whole days: empty, unreadable and non-finite terms count
 * as 0 (a field's text such as "14" is read as its number), fractions round
 * to the nearest day, halves away from zero.
 */
function wholeDays(days: number | string | null | undefined): number {
	const value = typeof days === 'string' ? Number(days.trim() || 0) : days;
	return typeof value === 'number' && Number.isFinite(value) ? Math.sign(value) * Math.round(Math.abs(value)) : 0;
}

/**
 * The whole number of calendar days from `from` to `to` (negative when `to`
 * is earlier); null when either names no date. `addDays(from, n)` gives `to`.
 */
export function daysBetween(from: string | null | undefined, to: string | null | undefined): number | null {
	const a = parseIsoDate(from);
	const b = parseIsoDate(to);
	return a && b ? toDayNumber(b) - toDayNumber(a) : null;
}

function isoDate({ year, month, day }: CalendarDate): string {
	return `${String(year).padStart(4, '0')}-${String(month).padStart(2, '0')}-${String(day).padStart(2, '0')}`;
}

// Day numbers counted from 1970-01-01, after H. Hinnant's civil-calendar
// algorithms: eras of 400 years, years starting on 1 March so that the leap
// day comes last.

function toDayNumber({ year, month, day }: CalendarDate): number {
	const y = month <= 2 ? year - 1 : year;
	const era = Math.floor(y / 400);
	const yearOfEra = y - era * 400;
	const dayOfYear = Math.floor((153 * (month + (month > 2 ? -3 : 9)) + 2) / 5) + day - 1;
	const dayOfEra = yearOfEra * 365 + Math.floor(yearOfEra / 4) - Math.floor(yearOfEra / 100) + dayOfYear;
	return era * 146097 + dayOfEra - 719468;
}

function fromDayNumber(dayNumber: number): CalendarDate {
	const z = dayNumber + 719468;
	const era = Math.floor(z / 146097);
	const dayOfEra = z - era * 146097;
	const yearOfEra = Math.floor(
		(dayOfEra - Math.floor(dayOfEra / 1460) + Math.floor(dayOfEra / 36524) - Math.floor(dayOfEra / 146096)) / 365
	);
	const dayOfYear = dayOfEra - (365 * yearOfEra + Math.floor(yearOfEra / 4) - Math.floor(yearOfEra / 100));
	const shiftedMonth = Math.floor((5 * dayOfYear + 2) / 153);
	const day = dayOfYear - Math.floor((153 * shiftedMonth + 2) / 5) + 1;
	const month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
	return { year: yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, day };
}
