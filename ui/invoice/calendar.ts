// Calendar-date checks the editor needs beyond adding days: whether a date field holds
// a real date, and how many days lie between two dates. Dates are YYYY-MM-DD texts;
// no time of day or time zone takes part.
import { parseIsoDate, type CalendarDate } from '$document/format';

/** The date a YYYY-MM-DD text with a four-digit year names, if any. */
function calendarDate(text: string | null | undefined): CalendarDate | undefined {
	return typeof text === 'string' && /^\d{4}-/.test(text) ? parseIsoDate(text) : undefined;
}

/** Whether the text names a calendar date in the form YYYY-MM-DD (2026-02-30 does not). */
export function isCalendarDate(text: string | null | undefined): boolean {
	return calendarDate(text) !== undefined;
}

/** The day number of a calendar date, counted without any time zone. */
function dayNumber(text: string): number | undefined {
	const d = calendarDate(text);
	if (!d) return undefined;
	const t = new Date(0);
	t.setUTCFullYear(d.year, d.month - 1, d.day);
	return Math.round(t.getTime() / 86_400_000);
}

/**
 * The whole number of calendar days from one date to another (negative when the second
 * lies before the first); null when either is not a calendar date.
 */
export function daysBetween(from: string, to: string): number | null {
	const a = dayNumber(from);
	const b = dayNumber(to);
	return a === undefined || b === undefined ? null : b - a;
}
