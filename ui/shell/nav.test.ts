import { describe, expect, it } from 'vitest';
import { isActive, navEntries } from './nav';

describe('isActive', () => {
	it.each([
		['/rechnung', '/rechnung', true],
		['/rechnung', '/', true],
		['/info', '/', false],
		['/info', '/info', true],
		['/info', '/info/', false],
		['/meine-daten', '/meine-daten-x', false],
		['/rechnung', '/unbekannt', false]
	])('entry %s on path %s is %s', (href, pathname, expected) => {
		expect(isActive(href, pathname)).toBe(expected);
	});

	it('marks no entry on an unknown path', () => {
		expect(navEntries.filter((e) => isActive(e.href, '/gibt-es-nicht'))).toEqual([]);
	});
});
