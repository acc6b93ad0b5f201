// Calendar-date checks the editor needs beyond adding days: whether a date field holds
// a real date, and how many days lie between two dates. Dates are YYYY-MM-DD texts;
// no time of day or time zone takes part.

const ISO_DATE = /^(\d{4})-(\d{2})-(\d{2})$/;

function parts(text: string): [number, number, number] | null {
	const m = ISO_DATE.exec(text);
	if (!m) return null;
	const [y, mo, d] = [Number(m[1]), Number(m[2]), Number(m[3])];
	if (mo < 1 || mo > 12 || d < 1) return null;
	const daysInMonth = new Date(Date.UTC(y, mo, 0)).getUTCDate();
	return d <= daysInMonth ? [y, mo, d] : null;
}

/** Whether the text names a calendar date in the form YYYY-MM-DD (2026-02-30 does not). */
export function isCalendarDate(text: string | null | undefined): boolean {
	return typeof text === 'string' && parts(text) !== null;
}

/** Days counted on a calendar with no time zone: the UTC day number of the date. */
function dayNumber(text: string): number | null {
	const p = parts(text);
	if (!p) return null;
	const t = new Date(0);
	t.setUTCFullYear(p[0], p[1] - 1, p[2]);
	return Math.round(t.getTime() / 86_400_000);
}

/**
 * The whole number of calendar days from one date to another (negative when the second
 * lies before the first); null when either is not a calendar date.
 */
export function daysBetween(from: string, to: string): number | null {
	const a = dayNumber(from);
	const b = dayNumber(to);
	return a === null || b === null ? null : b - a;
}
