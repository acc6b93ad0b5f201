// German number, money and date texts for pages and documents.

/** A number as a field or record may hold it: absent and null count as 0. */
export type MaybeNumber = number | null | undefined;

/** A number rounded to cents: its sign and the digits before and after the decimal mark. */
export interface Cents {
	/** Also for a negative value that rounds to zero, and for negative zero itself. */
	negative: boolean;
	/** Decimal digits without leading zeros ("0" below one euro), without grouping. */
	integer: string;
	/** Exactly two decimal digits. */
	cents: string;
}

/**
 * The rounding of every amount the system writes: the shortest round-trip decimal form
 * of the number (what `String(x)` gives) rounded to cents, halves away from zero, by
 * digit arithmetic on that text, so 1.005 gives 1.01 although the double lies just
 * below 1.005. Empty and non-finite values count as 0, so no "NaN" or "Infinity" is
 * ever written.
 */
export function roundCents(value: MaybeNumber): Cents {
	const x = typeof value === 'number' && Number.isFinite(value) ? value : 0;
	return { negative: x < 0 || Object.is(x, -0), ...roundToCents(String(Math.abs(x))) };
}

/**
 * A number as a German decimal with exactly two decimals: "1.234,50", "-0,00", rounded
 * by `roundCents`. A negative value keeps its sign even when it rounds to zero.
 */
export function formatAmount(value: MaybeNumber): string {
	const { negative, integer, cents } = roundCents(value);
	return (negative ? '-' : '') + groupThousands(integer) + ',' + cents;
}

/** `formatAmount`, a plain space and "€". */
export function formatMoney(value: MaybeNumber): string {
	return formatAmount(value) + ' €';
}

/**
 * Rounds a non-negative decimal text such as "1.005", "1e+21" or "5e-324" to
 * two places, halves up; gives the integer digits (no leading zeros) and the
 * two decimal digits.
 */
function roundToCents(text: string): { integer: string; cents: string } {
	const [mantissa, exponentText] = text.toLowerCase().split('e');
	const exponent = exponentText === undefined ? 0 : Number(exponentText);
	const dot = mantissa.indexOf('.');
	let digits = dot < 0 ? mantissa : mantissa.slice(0, dot) + mantissa.slice(dot + 1);
	// Position of the decimal point within `digits`.
	let point = (dot < 0 ? mantissa.length : dot) + exponent;
	if (point < 0) {
		digits = '0'.repeat(-point) + digits;
		point = 0;
	}
	// Keep every digit up to the hundredths plus one more to decide the rounding.
	const keep = point + 2;
	digits = digits.padEnd(keep + 1, '0');
	let kept = digits.slice(0, keep);
	if (digits.charCodeAt(keep) >= 0x35 /* '5' */) kept = incrementDigits(kept);
	kept = kept.replace(/^0+/, '').padStart(3, '0');
	return { integer: kept.slice(0, -2), cents: kept.slice(-2) };
}

/** Adds one to a text of decimal digits: "0999" gives "1000", "99" gives "100". */
function incrementDigits(digits: string): string {
	let i = digits.length - 1;
	while (i >= 0 && digits[i] === '9') i--;
	if (i < 0) return '1' + '0'.repeat(digits.length);
	return digits.slice(0, i) + String.fromCharCode(digits.charCodeAt(i) + 1) + '0'.repeat(digits.length - 1 - i);
}

/** "1234567" gives "1.234.567"; up to three digits stay as they are. */
function groupThousands(integer: string): string {
	return integer.replace(/\B(?=(\d{3})+$)/g, '.');
}

/** A calendar date as year, month (1–12) and day (1–31). */
export interface CalendarDate {
	year: number;
	month: number;
	day: number;
}

/**
 * Reads a text YYYY-MM-DD as the calendar date it names; undefined when the
 * text names none (wrong shape, month 13, 30 February, …). No clock and no
 * time zone is involved.
 */
export function parseIsoDate(text: string | null | undefined): CalendarDate | undefined {
	const match = /^(\d{4,6})-(\d{2})-(\d{2})$/.exec(text ?? '');
	if (!match) return undefined;
	const year = Number(match[1]);
	const month = Number(match[2]);
	const day = Number(match[3]);
	if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) return undefined;
	return { year, month, day };
}

export function daysInMonth(year: number, month: number): number {
	if (month === 2) return isLeapYear(year) ? 29 : 28;
	return month === 4 || month === 6 || month === 9 || month === 11 ? 30 : 31;
}

function isLeapYear(year: number): boolean {
	return (year % 4 === 0 && year % 100 !== 0) || year % 400 === 0;
}

/**
 * A stored date YYYY-MM-DD written as DD.MM.YYYY: "2026-03-07" gives
 * "07.03.2026", in every time zone.
 *
 * A text that names no date is returned as it is (empty stays empty, nothing
 * gives the empty text): the page or document shows what is stored rather
 * than inventing a date or printing "Invalid Date".
 */
export function formatDate(date: string | null | undefined): string {
	const parsed = parseIsoDate(date);
	if (!parsed) return date ?? '';
	return `${pad2(parsed.day)}.${pad2(parsed.month)}.${String(parsed.year).padStart(4, '0')}`;
}

function pad2(n: number): string {
	return String(n).padStart(2, '0');
}
