import { describe, expect, it } from 'vitest';
import { formatMoney } from '../document/format';
import { exactTotals, moneyText, nearestDouble } from '../document/testing/decimalReference';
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
		expect(tenCents.net).toBe(0.3);
		expect(formatMoney(tenCents.net)).toBe('0,30 €');

		// Three VAT amounts of 0.0019 each: shown one by one as 0,00 €, together 0,01 €.
		const small = invoiceTotals([item(1, 0.01, 19), item(1, 0.01, 19), item(1, 0.01, 19)], false);
		expect(small.vat[0].amount).toBe(0.0057);
		expect(small.gross).toBe(0.0357);
		expect(formatMoney(small.gross)).toBe('0,04 €');
	});

	it('forms each VAT amount as the exact net × rate / 100', () => {
		// Double arithmetic gives 0.06649999999999999 here.
		expect(invoiceTotals([item(1, 0.35, 19)], false).vat[0].amount).toBe(0.0665);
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

describe('invoiceTotals against an exact decimal reckoning', () => {
	type Item = ReturnType<typeof item>;
	const shown = (totals: { itemNets: number[]; net: number; vat: { rate: number; amount: number }[]; gross: number }) => ({
		itemNets: totals.itemNets.map(formatMoney),
		net: formatMoney(totals.net),
		vat: totals.vat.map((line) => `${line.rate}: ${formatMoney(line.amount)}`),
		gross: formatMoney(totals.gross)
	});
	const reckoned = (items: Item[], kleinunternehmer: boolean) => {
		const exact = exactTotals(items, kleinunternehmer);
		return {
			shown: {
				itemNets: exact.itemNets.map(moneyText),
				net: moneyText(exact.net),
				vat: exact.vat.map((line) => `${line.rate}: ${moneyText(line.amount)}`),
				gross: moneyText(exact.gross)
			},
			values: {
				itemNets: exact.itemNets.map(nearestDouble),
				net: nearestDouble(exact.net),
				vat: exact.vat.map((line) => ({ rate: line.rate, amount: nearestDouble(line.amount) })),
				gross: nearestDouble(exact.gross)
			}
		};
	};

	it.each([
		['1,5 × 40,05 € for a small business', [item(1.5, 40.05, 19)], true, ['60,08 €'], '60,08 €', [], '60,08 €'],
		['1,5 × 40,05 € at 19 %', [item(1.5, 40.05, 19)], false, ['60,08 €'], '60,08 €', ['19: 11,41 €'], '71,49 €'],
		['0,5 × 0,15 €', [item(0.5, 0.15, 0)], false, ['0,08 €'], '0,08 €', [], '0,08 €'],
		['2,5 × 2,05 € and 1,5 × 0,35 €', [item(2.5, 2.05, 0), item(1.5, 0.35, 0)], false, ['5,13 €', '0,53 €'], '5,65 €', [], '5,65 €'],
		['a credit line of −1,5 × 40,05 €', [item(-1.5, 40.05, 19)], true, ['-60,08 €'], '-60,08 €', [], '-60,08 €'],
		[
			'a price taken from a gross of 100 € at 19 % and at 7 %',
			[item(1.5, 84.0336134454, 19), item(1, 93.4579439252, 7)],
			false,
			['126,05 €', '93,46 €'],
			'219,51 €',
			['7: 6,54 €', '19: 23,95 €'],
			'250,00 €'
		]
	])('%s', (_, items, kleinunternehmer, itemNets, net, vat, gross) => {
		const totals = invoiceTotals(items, kleinunternehmer);
		expect(shown(totals)).toEqual({ itemNets, net, vat, gross });
		expect(totals).toEqual(reckoned(items, kleinunternehmer).values);
	});

	it('writes every position of a half-cent quantity exactly, for every price up to 2.000,00 €', () => {
		// One position per quantity, at 0 % so that only the positions are reckoned.
		const wrong: string[] = [];
		for (let cents = 1; cents <= 200_000; cents++) {
			const items = [0.5, 1.5, 0.25, 10.125].map((qty) => item(qty, cents / 100, 0));
			const got = invoiceTotals(items, false).itemNets.map(formatMoney);
			const want = exactTotals(items, false).itemNets.map(moneyText);
			got.forEach((text, i) => text !== want[i] && wrong.push(`${items[i].qty} × ${items[i].price}: ${text}, not ${want[i]}`));
		}
		expect(wrong.slice(0, 10)).toEqual([]);
	});

	it('gives the nearest double of every exact amount of random invoices', () => {
		let seed = 20261216;
		const next = (n: number) => {
			seed = (Math.imul(seed, 1103515245) + 12345) >>> 0;
			return seed % n;
		};
		const quantities = [0.5, 1.5, 0.25, 0.75, 2.5, 0.125, 10.125, 1, 3, 0.1, 0.3, 1.05];
		const rates = [19, 7, 0];
		for (let n = 0; n < 3000; n++) {
			const items = Array.from({ length: 1 + next(8) }, () => {
				const price = next(4) === 0 ? Number((next(300_000) / 119).toFixed(10)) : next(500_000) / 100;
				return item(quantities[next(quantities.length)], next(10) === 0 ? -price : price, rates[next(3)]);
			});
			const kleinunternehmer = next(4) === 0;
			const want = reckoned(items, kleinunternehmer);
			const got = invoiceTotals(items, kleinunternehmer);
			expect(got, JSON.stringify(items)).toEqual(want.values);
			expect(shown(got), JSON.stringify(items)).toEqual(want.shown);
		}
	});
});
