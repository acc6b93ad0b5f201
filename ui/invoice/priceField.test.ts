import { describe, expect, it } from 'vitest';
import { priceInputText } from '$masterdata/records';
import { editPrice } from './priceField';

/** Types the text key by key into a field that starts with `start` and returns the end state. */
function typeKeys(keys: string, start = 0) {
	let state = { price: start, text: priceInputText(start) };
	let text = '';
	for (const key of keys) {
		text += key;
		state = editPrice(text, state.price);
		text = state.text;
	}
	return state;
}

describe('the price field', () => {
	it.each([
		['12.5', 12.5, '12,5'],
		['12,5', 12.5, '12,5'],
		['12,', 12, '12,'],
		['12,50', 12.5, '12,50'],
		['1.234,56', 1.234, '1,234,56'],
		['-3,5', -3.5, '-3,5'],
		['abc', 0, 'abc'],
		['1e3', 1000, '1000']
	])('typing %j key by key gives the price %d shown as %j', (keys, price, text) => {
		expect(typeKeys(keys)).toEqual({ price, text });
	});

	it('shows a catalogue price with all its decimals', () => {
		expect(priceInputText(8.4033613445)).toBe('8,4033613445');
	});

	it('keeps text that leaves the price as it is', () => {
		expect(editPrice('7,0', 7)).toEqual({ price: 7, text: '7,0' });
		expect(editPrice('', 0)).toEqual({ price: 0, text: '' });
	});

	it('rewrites text that changes the price', () => {
		expect(editPrice('0,10', 0)).toEqual({ price: 0.1, text: '0,1' });
		expect(editPrice('', 5)).toEqual({ price: 0, text: '0' });
	});
});
