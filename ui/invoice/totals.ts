// The totals of an invoice: exact decimal euros, rounded only when written.
import Big from 'big.js';
import type { InvoiceItem } from './records';

export interface VatAmount {
	/** Percent, above 0. */
	rate: number;
	amount: number;
}

export interface InvoiceTotals {
	/** Each item's net, in item order. */
	itemNets: number[];
	net: number;
	/** VAT per rate above 0, in ascending order of rate; empty for a small business. */
	vat: VatAmount[];
	gross: number;
}

type TotalsItem = Pick<InvoiceItem, 'price' | 'vatRate'> & { qty?: number | null };

const ONE_HUNDREDTH = new Big('0.01');

/**
 * Net per item (quantity × price, an empty quantity as 0), the net total, the
 * VAT for each rate above 0 that an item carries (even at a net of 0), and the
 * gross total. Nothing is rounded.
 *
 * Each stored number is taken as the decimal it was typed as (its shortest
 * round-trip form: 1.5, 40.05), and every amount is computed exactly in decimal
 * and only then given as the nearest double. Double arithmetic would land just
 * below a half cent (1.5 × 40.05 = 60.074999999999996) and print a cent short;
 * the nearest double of the exact 60.075 writes as 60,08 €. A small business
 * charges no VAT, whatever rates its items carry.
 */
export function invoiceTotals(items: readonly TotalsItem[], kleinunternehmer: boolean): InvoiceTotals {
	const itemNets = items.map((item) => decimalOf(item.qty).times(decimalOf(item.price)));
	const net = itemNets.reduce((sum, itemNet) => sum.plus(itemNet), new Big(0));
	const byRate = new Map<number, Big>();
	if (!kleinunternehmer) {
		items.forEach((item, i) => {
			const rate = numberOr0(item.vatRate);
			if (rate <= 0) return;
			// net × rate / 100; dividing by 100 is exact as a product with 0.01.
			const amount = itemNets[i].times(decimalOf(rate)).times(ONE_HUNDREDTH);
			byRate.set(rate, (byRate.get(rate) ?? new Big(0)).plus(amount));
		});
	}
	const vat = [...byRate].sort(([a], [b]) => a - b);
	const gross = vat.reduce((sum, [, amount]) => sum.plus(amount), net);
	return {
		itemNets: itemNets.map((itemNet) => itemNet.toNumber()),
		net: net.toNumber(),
		vat: vat.map(([rate, amount]) => ({ rate, amount: amount.toNumber() })),
		gross: gross.toNumber()
	};
}

/** A stored number as the decimal it reads as (`String(x)`); empty and non-finite as 0. */
function decimalOf(value: number | null | undefined): Big {
	return new Big(numberOr0(value));
}

/** Empty, and anything that is not a finite number, counts as 0. */
function numberOr0(value: number | null | undefined): number {
	return typeof value === 'number' && Number.isFinite(value) ? value : 0;
}
