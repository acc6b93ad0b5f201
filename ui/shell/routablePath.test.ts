import { describe, expect, it } from 'vitest';
import { readableHash, routablePath } from './routablePath';

describe('the path the router matches', () => {
	it.each([
		['/rechnung', undefined],
		['/', undefined],
		['/gibt-es-nicht', undefined],
		['/%C3%A4', undefined], // "ä" in UTF-8
		['/50%25', undefined],
		['/%E4', '/%25E4'], // "ä" in Latin-1: no UTF-8 sequence
		['/rechnung%', '/rechnung%25'],
		['/%ZZ', '/%25ZZ'],
		['/%C3', '/%25C3'],
		['/%ED%A0%80', '/%25ED%25A0%2580'], // an encoded lone surrogate
		['/100%25/%E4', '/100%2525/%25E4']
	])('routes %j by %j', (pathname, expected) => {
		expect(routablePath(pathname)).toBe(expected);
	});
});

describe('the anchor the router starts with', () => {
	it.each([
		['', undefined],
		['#oben', undefined],
		['#%C3%A4', undefined],
		['#%E4', '#%25E4'],
		['#a%', '#a%25'],
		['#50%25%ZZ', '#50%2525%25ZZ']
	])('starts %j as %j', (hash, expected) => {
		expect(readableHash(hash)).toBe(expected);
	});
});
