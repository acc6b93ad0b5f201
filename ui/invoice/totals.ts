// The totals of an invoice: unrounded euros, rounded only when written.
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

/**
 * Net per item (quantity × price, an empty quantity as 0), the net total, the
 * VAT for each rate above 0 that an item carries (even at a net of 0), and the
 * gross total. Nothing is rounded. A small business charges no VAT, whatever
 * rates its items carry.
 */
export function invoiceTotals(items: readonly TotalsItem[], kleinunternehmer: boolean): InvoiceTotals {
	const itemNets = items.map((item) => numberOr0(item.qty) * numberOr0(item.price));
	const net = itemNets.reduce((sum, itemNet) => sum + itemNet, 0);
	const byRate = new Map<number, number>();
	if (!kleinunternehmer) {
		items.forEach((item, i) => {
			const rate = numberOr0(item.vatRate);
			if (rate > 0) byRate.set(rate, (byRate.get(rate) ?? 0) + (itemNets[i] * rate) / 100);
		});
	}
	const vat = [...byRate].map(([rate, amount]) => ({ rate, amount })).sort((a, b) => a.rate - b.rate);
	const gross = net + vat.reduce((sum, line) => sum + line.amount, 0);
	return { itemNets, net, vat, gross };
}

/** Empty, and anything that is not a finite number, counts as 0. */
function numberOr0(value: number | null | undefined): number {
	return typeof value === 'number' && Number.isFinite(value) ? value : 0;
}
