import { describe, expect, it } from 'vitest';
import { replaceQuestion, replacesAnotherInvoice } from './replaceCheck';

const archived = new Set(['RE-2026-001', 'RE-2026-002', '']);

describe('replacesAnotherInvoice', () => {
	it.each([
		['a new invoice under a free number', 'RE-2026-004', null, false],
		['a new invoice typed onto an archived number', 'RE-2026-002', null, true],
		['a new invoice under an archived empty number', '', null, true],
		['an opened invoice saved under its own number', 'RE-2026-001', 'RE-2026-001', false],
		['an opened invoice moved onto another archived number', 'RE-2026-002', 'RE-2026-001', true],
		['an opened invoice moved onto a free number', 'RE-2026-009', 'RE-2026-001', false],
		['a number that differs only in case', 're-2026-002', null, false]
	])('%s: %s', (_, number, archivedUnder, asks) => {
		expect(replacesAnotherInvoice(number, archivedUnder, archived)).toBe(asks);
	});
});

describe('replaceQuestion', () => {
	it.each([
		['RE-2026-002', 'Rechnung RE-2026-002 ist schon im Archiv. Ersetzen?'],
		['', 'Die Rechnung ohne Nummer ist schon im Archiv. Ersetzen?']
	])('names %j', (number, question) => {
		expect(replaceQuestion(number)).toBe(question);
	});
});
