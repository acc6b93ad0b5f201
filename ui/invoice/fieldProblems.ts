// What is wrong with a number or date field whose text the page cannot take as typed.
//
// A number or date field whose text it cannot read reports an empty value and
// `validity.badInput`; the page never sees the text itself. Such a field must not be
// taken as emptied: the page says what is wrong beside it and offers no action that
// would use it until it reads.

import { parseIsoDate } from '$document/format';

/** The line under a number field that cannot read its text, by what the field holds. */
export const NUMBER_HINTS = {
	quantity: 'Bitte eine Zahl eingeben, z. B. 1,5.',
	term: 'Bitte eine Zahl eingeben, z. B. 14.',
	amount: 'Bitte nur den Betrag eingeben, z. B. 1234,56.'
} as const;

export const DATE_PROBLEMS = {
	/** The field holds parts of a date that make no calendar date, or not all of its parts. */
	unreadable: 'Kein gültiges Datum (TT.MM.JJJJ).',
	/** A year of fewer than four digits: 26 would be the year 26, not 2026. */
	shortYear: 'Jahr bitte vierstellig, z. B. 2026.',
	missing: 'Bitte ein Rechnungsdatum eingeben.'
} as const;

/** The first year a date field takes as typed; earlier ones were typed short. */
const FIRST_FULL_YEAR = 1000;

/**
 * The problem of a number field, or null while it reads; an emptied field reads
 * (it counts as 0). `hint` says what the field needs.
 */
export function numberFieldProblem(badInput: boolean, hint: string): string | null {
	return badInput ? hint : null;
}

/**
 * Whether `value` is a date to use: YYYY-MM-DD naming a calendar date whose year has
 * four digits or more.
 */
export function readsAsDate(value: string | null | undefined): boolean {
	return dateFieldProblem(value, false, true) === null;
}

/**
 * The problem of a date field, or null while it reads. An emptied field reads unless
 * the date is `required`.
 */
export function dateFieldProblem(value: string | null | undefined, badInput: boolean, required: boolean): string | null {
	if (badInput) return DATE_PROBLEMS.unreadable;
	if (!value) return required ? DATE_PROBLEMS.missing : null;
	const date = parseIsoDate(value);
	if (date === undefined) return DATE_PROBLEMS.unreadable;
	return date.year < FIRST_FULL_YEAR ? DATE_PROBLEMS.shortYear : null;
}
