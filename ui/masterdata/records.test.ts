import { describe, expect, it } from 'vitest';
import {
	blankCustomer,
	blankService,
	newCustomer,
	newId,
	newSenderProfile,
	newService,
	parseDecimal,
	priceInputText
} from './records';

describe('parseDecimal', () => {
	it.each([
		['12,5', 12.5],
		['12.5', 12.5],
		['1.234,56', 1234.56],
		['2.500,00', 2500],
		['1.234.567,89', 1234567.89],
		['-1.234,5', -1234.5],
		[' 1.234,56 €', 1234.56],
		['1.000', 1],
		['1.000,', 1000],
		['1.2', 1.2],
		['1,234.56', 1.234], // a point after the comma ends the number
		['1.234,56.7', 1234.56],
		['1.234,56,7', 1234.56],
		['.,5', 0.5],
		['€ 1.234,56', 0],
		['12,5,3', 12.5],
		[',5', 0.5],
		['5,', 5],
		[' 7 €', 7],
		['\u00a0\n\t7', 7],
		['€ 7', 0],
		['', 0],
		['abc', 0],
		['-3,5', -3.5],
		['+3,5', 3.5],
		['1e3', 1000],
		['2,5E-2', 0.025],
		['1e', 1],
		['-', 0],
		['.', 0],
		['-0', 0],
		['0x10', 0],
		['Infinity', 0],
		['1e999', 0],
		['-1e999', 0],
		['8,4033613445', 8.4033613445]
	])('reads %j as %d', (text, value) => {
		expect(parseDecimal(text)).toBe(value);
	});

	it.each([null, undefined])('reads %j as 0', (text) => {
		expect(parseDecimal(text)).toBe(0);
	});

	it('gives +0, never -0', () => {
		expect(Object.is(parseDecimal('-0,0'), 0)).toBe(true);
	});
});

describe('priceInputText', () => {
	it.each([
		[12.5, '12,5'],
		[8.4033613445, '8,4033613445'],
		[84.0336134454, '84,0336134454'],
		[100, '100'],
		[0, '0'],
		[-0, '0'],
		[-3.5, '-3,5'],
		[0.1 + 0.2, '0,30000000000000004'],
		[1e-7, '0,0000001'],
		[-1.5e-10, '-0,00000000015'],
		[1e21, '1000000000000000000000'],
		[1.25e22, '12500000000000000000000'],
		[null, '0'],
		[undefined, '0'],
		[NaN, '0'],
		[Infinity, '0']
	])('shows %d as %j', (value, text) => {
		expect(priceInputText(value)).toBe(text);
	});

	it('reads back through parseDecimal as the same number', () => {
		for (let i = 0; i < 5000; i++) {
			const value = (Math.random() - 0.5) * 10 ** Math.floor(Math.random() * 40 - 15);
			expect(parseDecimal(priceInputText(value)), String(value)).toBe(value === 0 ? 0 : value);
		}
	});
});

describe('newId', () => {
	it.each([
		[0, ''],
		[0.5, 'i'],
		[0.25, '9'],
		[35 / 36 + 35 / 36 ** 2, 'zz']
	])('writes the random part of %d as %j', (random, digits) => {
		expect(newId(1767225600000, () => random)).toBe(`1767225600000-${digits}`);
	});

	it('makes ids of the form digits, hyphen, up to five base-36 digits', () => {
		for (let i = 0; i < 2000; i++) expect(newId()).toMatch(/^\d{13}-[0-9a-z]{0,5}$/);
	});

	it('tells apart ids of one millisecond by their random part', () => {
		// A fixed sequence of draws: chance plays no part in whether the test passes.
		const draws = Array.from({ length: 500 }, (_, i) => (i * 7919 + 1) / 36 ** 5);
		const ids = draws.map((r) => newId(1767225600000, () => r));
		expect(new Set(ids).size).toBe(ids.length);
	});
});

describe('records', () => {
	it('serialise compactly with keys in their stored order', () => {
		expect(JSON.stringify(newSenderProfile())).toBe(
			'{"name":"","street":"","zip":"","city":"","email":"","phone":"","iban":"","bic":"",' +
				'"accountHolder":"","ustIdNr":"","steuernummer":"","kleinunternehmer":false}'
		);
		const customer = newCustomer({ ...blankCustomer(), name: 'Muster GmbH ' }, 'c1');
		expect(JSON.stringify(customer)).toBe(
			'{"id":"c1","name":"Muster GmbH ","street":"","zip":"","city":"","country":"Deutschland"}'
		);
		const service = newService({ ...blankService(), price: 12.5 }, 's1');
		expect(JSON.stringify(service)).toBe('{"id":"s1","name":"","unit":"Std.","price":12.5,"vatRate":19}');
	});

	it('order the keys of an entry however its fields were given', () => {
		const service = newService({ vatRate: 7, price: 84.0336134454, unit: '', name: 'Buch' }, 's2');
		expect(JSON.stringify(service)).toBe('{"id":"s2","name":"Buch","unit":"","price":84.0336134454,"vatRate":7}');
	});

	it('give a new entry a fresh id by default', () => {
		expect(newCustomer(blankCustomer()).id).toMatch(/^\d{13}-/);
	});
});
