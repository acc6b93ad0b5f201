import { describe, expect, it } from 'vitest';
import { DATE_PROBLEMS, NUMBER_HINTS, dateFieldProblem, numberFieldProblem, readsAsDate } from './fieldProblems';

describe('a number field', () => {
	it('reads while emptied and says its hint only when it cannot read its text', () => {
		expect(numberFieldProblem(false, NUMBER_HINTS.quantity)).toBeNull();
		expect(numberFieldProblem(true, NUMBER_HINTS.quantity)).toBe(NUMBER_HINTS.quantity);
	});
});

describe('a date field', () => {
	it.each([
		['a date', '2026-03-07', false, true, null],
		['the first four-digit year', '1000-01-01', false, true, null],
		['a leap day', '2028-02-29', false, true, null],
		['an emptied invoice date', '', false, true, DATE_PROBLEMS.missing],
		['an emptied service date', '', false, false, null],
		['text the field cannot read (31.02.2026)', '', true, true, DATE_PROBLEMS.unreadable],
		['text the field cannot read in an optional date', '', true, false, DATE_PROBLEMS.unreadable],
		['a two-digit year (7.3.26)', '0026-03-07', false, false, DATE_PROBLEMS.shortYear],
		['a three-digit year', '0999-12-31', false, true, DATE_PROBLEMS.shortYear],
		['a stored date that names no day', '2026-02-30', false, true, DATE_PROBLEMS.unreadable],
		['a stored text that is no date', '07.03.2026', false, false, DATE_PROBLEMS.unreadable]
	] as const)('gives the right line with %s', (_, value, badInput, required, problem) => {
		expect(dateFieldProblem(value, badInput, required)).toBe(problem);
		expect(readsAsDate(value)).toBe(value !== '' && problem === null);
	});

	it('says nothing for an absent optional date', () => {
		expect(dateFieldProblem(undefined, false, false)).toBeNull();
		expect(dateFieldProblem(null, false, true)).toBe(DATE_PROBLEMS.missing);
	});
});
