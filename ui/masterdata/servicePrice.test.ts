import { describe, expect, it } from 'vitest';
import { grossFactor, grossText, netFromGross, netText, refreshedText, roundExact } from './servicePrice';

describe('the gross price text', () => {
	it.each([
		[12.5, 19, '14,88'], // 14.875 exactly: the tie goes up
		[0.125, 0, '0,13'],
		[84.0336134454, 19, '100'],
		[84.0336134454, 7, '89,92'],
		[10.0042016807, 19, '11,91'],
		[1, 19, '1,19'],
		[0, 19, '0'],
		[-12.5, 19, '-14,88'],
		// Exact decimal products on a half cent, where the double product lies just below it.
		[2.5, 19, '2,98'], // 2.975, not 2.9749999999999996
		[1.005, 0, '1,01'],
		[0.35, 7, '0,37'], // 0.3745 rounds down
		[-2.5, 19, '-2,98'],
		[0.001, 19, '0'] // no "-0"; 0.00119 rounds to 0
	])('net %d at %d %% shows %s', (net, rate, expected) => {
		expect(grossText(net, grossFactor(rate))).toBe(expected);
	});

	it('counts an absent price and an absent rate as 0', () => {
		expect(grossText(undefined, grossFactor(undefined))).toBe('0');
		expect(grossFactor(undefined)).toBe(1);
	});
});

describe('the net price from a typed gross price', () => {
	it.each([
		['100', 19, 84.0336134454],
		['119', 19, 100],
		['11,9', 19, 10],
		['11,905', 19, 10.0042016807],
		['11,904', 19, 10.0033613445],
		['-119', 19, -100],
		['', 19, 0],
		['abc', 7, 0]
	])('%s at %d %% gives %d', (typed, rate, expected) => {
		expect(netFromGross(typed, grossFactor(rate))).toBe(expected);
	});
});

describe('refreshing a price field', () => {
	it.each([
		['5', '0', '5', null],
		['5', '0', '05', null], // reads as 5: stays as typed until the field is left
		['1', '1', '1.000', null],
		['1,2', '1', '1.2', null],
		['1234', '1,234', '1.234,', null],
		['1234,56', '1234,5', '1.234,56', null],
		['0', '5', '', null],
		['11,91', '11,9', '11,905', '11,91'], // the gross the coupling gives differs from the typed one
		['1469,13', '1469,01', '1469,01', '1469,13'], // the other field follows
		['5,95', null, '', '5,95']
	])('computed %s, last %s, holding %s gives %s', (computed, last, current, expected) => {
		expect(refreshedText(computed, last, current)).toBe(expected);
	});

	it('shows a price in full', () => {
		expect(netText(84.0336134454)).toBe('84,0336134454');
		expect(roundExact(-0.00000000001, 10)).toBe(0);
	});
});
