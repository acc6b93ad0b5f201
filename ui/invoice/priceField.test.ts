import { describe, expect, it } from 'vitest';
import { editPrice, leavePrice } from './priceField';

/** Types the text key by key into the field, then leaves the field. */
function typeKeys(keys: string) {
	let state = editPrice('');
	const prices: number[] = [];
	for (const key of keys) {
		state = editPrice(state.text + key);
		prices.push(state.price);
	}
	return { price: state.price, typed: state.text, left: leavePrice(state.price).text, prices };
}

describe('the price field', () => {
	it.each([
		['12.5', 12.5, '12,5'],
		['12,5', 12.5, '12,5'],
		['12,', 12, '12'],
		['12,50', 12.5, '12,5'],
		['1.234,56', 1234.56, '1234,56'],
		['2.500,00', 2500, '2500'],
		['1.2', 1.2, '1,2'],
		['1.000', 1, '1'],
		['-3,5', -3.5, '-3,5'],
		['abc', 0, '0'],
		['1e3', 1000, '1000']
	])('typing %j key by key keeps it as typed, gives the price %d and shows %j on leaving', (keys, price, left) => {
		expect(typeKeys(keys)).toMatchObject({ price, typed: keys, left });
	});

	it('reads each intermediate text of a German amount', () => {
		expect(typeKeys('1.234,56').prices).toEqual([1, 1, 1.2, 1.23, 1.234, 1234, 1234.5, 1234.56]);
	});

	it('shows a catalogue price with all its decimals', () => {
		expect(leavePrice(8.4033613445).text).toBe('8,4033613445');
	});

	it('leaves an emptied field empty while typing and shows 0 on leaving', () => {
		expect(editPrice('')).toEqual({ price: 0, text: '' });
		expect(leavePrice(0).text).toBe('0');
	});
});
