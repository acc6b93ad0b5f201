// The service form's coupled net and gross price: only the net price is kept; the gross
// price is computed for display and read back into a net price.
import Big from 'big.js';
import { parseDecimal, priceInputText, readsAs } from './records';

/** 1 + rate / 100: 1.19, 1.07 or 1. A rate that is not a number counts as 0. */
export function grossFactor(vatRate: unknown): number {
	return 1 + (typeof vatRate === 'number' && Number.isFinite(vatRate) ? vatRate : 0) / 100;
}

/**
 * Rounds the exact value of a double to `places` decimals, ties away from zero.
 * (`toFixed` works on the exact binary value and rounds ties up in magnitude.)
 */
export function roundExact(value: number, places: number): number {
	if (!Number.isFinite(value) || Math.abs(value) >= 1e21) return value;
	const rounded = Number(value.toFixed(places));
	return rounded === 0 ? 0 : rounded;
}

/** What the net field shows for a price. */
export function netText(price: number | null | undefined): string {
	return priceInputText(price);
}

/**
 * What the gross field shows: net × factor rounded to cents, in its shortest form. Both are
 * taken as the decimals they read as and multiplied exactly, so 2.5 × 1.19 is 2.975 and shows
 * 2,98 (the double product 2.9749999999999996 would show 2,97).
 */
export function grossText(price: number | null | undefined, factor: number): string {
	const net = typeof price === 'number' && Number.isFinite(price) ? price : 0;
	const gross = new Big(net).times(new Big(Number.isFinite(factor) ? factor : 1)).round(2, Big.roundHalfUp).toNumber();
	return priceInputText(gross === 0 ? 0 : gross);
}

/** The net price for a typed gross price: the gross divided by the factor, to 10 decimals. */
export function netFromGross(typed: string, factor: number): number {
	return roundExact(parseDecimal(typed) / factor, 10);
}

/**
 * A field's new content after a refresh, or null to leave it alone: it is replaced only when
 * the newly computed text differs from the one computed before and the field does not already
 * read as the computed value. So a text being typed that reads as the field's new value stays
 * as typed ("1.2", "1.234,56"), while a typed gross amount that the coupling rounds ("11,905"
 * becomes 11,91) is replaced.
 */
export function refreshedText(computed: string, lastComputed: string | null, current: string): string | null {
	return computed !== lastComputed && !readsAs(current, parseDecimal(computed)) ? computed : null;
}
