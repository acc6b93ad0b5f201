import { describe, expect, it } from 'vitest';
import { formatMoney } from '../document/format';
import { invoiceTotals } from './totals';

const item = (qty: number | null, price: number, vatRate: number) => ({ qty, price, vatRate });

describe('invoiceTotals', () => {
	it('sums nets and VAT per rate, 7 before 19, and leaves 0 % out of the VAT', () => {
		const totals = invoiceTotals([item(2, 100, 19), item(1, 50, 0), item(3, 10, 7), item(1, 10, 19)], false);
		expect(totals.itemNets).toEqual([200, 50, 30, 10]);
		expect(totals.net).toBe(290);
		expect(totals.vat).toEqual([
			{ rate: 7, amount: 2.1 },
			{ rate: 19, amount: 39.9 }
		]);
		expect(totals.gross).toBe(290 + 2.1 + 39.9);
	});

	it('charges no VAT for a small business, whatever the rates', () => {
		const totals = invoiceTotals([item(2, 100, 19), item(3, 10, 7)], true);
		expect(totals.vat).toEqual([]);
		expect(totals.gross).toBe(totals.net);
		expect(totals.gross).toBe(230);
	});

	it('lists a rate even when its items have a net of 0', () => {
		expect(invoiceTotals([item(0, 100, 19), item(null, 5, 7)], false).vat).toEqual([
			{ rate: 7, amount: 0 },
			{ rate: 19, amount: 0 }
		]);
	});

	it('counts an emptied quantity as 0 and keeps the item', () => {
		const totals = invoiceTotals([item(null, 80, 19), item(1, 20, 19)], false);
		expect(totals.itemNets).toEqual([0, 20]);
		expect(totals.net).toBe(20);
	});

	it('keeps the unrounded sums and rounds the gross once when shown', () => {
		const tenCents = invoiceTotals([item(1, 0.1, 0), item(1, 0.1, 0), item(1, 0.1, 0)], false);
		expect(tenCents.net).toBe(0.1 + 0.1 + 0.1);
		expect(tenCents.net).toBeGreaterThan(0.3);
		expect(formatMoney(tenCents.net)).toBe('0,30 €');

		// Three VAT amounts of 0.0019 each: shown one by one as 0,00 €, together 0,01 €.
		const small = invoiceTotals([item(1, 0.01, 19), item(1, 0.01, 19), item(1, 0.01, 19)], false);
		expect(small.vat[0].amount).toBeCloseTo(0.0057, 12);
		expect(formatMoney(small.gross)).toBe('0,04 €');
	});

	it('forms each VAT amount as net × rate, then / 100', () => {
		// 0.35 × 19 / 100 and 0.35 × (19 / 100) differ in the last bit.
		expect(invoiceTotals([item(1, 0.35, 19)], false).vat[0].amount).toBe((0.35 * 19) / 100);
	});

	it('passes negative prices through', () => {
		const totals = invoiceTotals([item(1, 100, 19), item(1, -20, 19)], false);
		expect(totals.net).toBe(80);
		expect(totals.vat).toEqual([{ rate: 19, amount: 19 + -3.8 }]);
	});

	it('gives zeros for no items', () => {
		expect(invoiceTotals([], false)).toEqual({ itemNets: [], net: 0, vat: [], gross: 0 });
	});
});
