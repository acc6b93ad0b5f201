// An independent reckoning of invoice amounts for tests: exact decimals as scaled BigInts,
// written as a German money text, so that the totals and the formatting under test are
// checked against arithmetic that shares no code with them.

/** `units` / 10^`scale`. */
export interface Exact {
	units: bigint;
	scale: number;
}

/** A number as the decimal it reads as: `String(x)`, exponent forms included. */
export function exactOf(value: number | null | undefined): Exact {
	const text = String(typeof value === 'number' && Number.isFinite(value) ? value : 0);
	const match = /^(-?)(\d+)(?:\.(\d+))?(?:e([+-]\d+))?$/.exec(text);
	if (!match) throw new Error(`not a decimal: ${text}`);
	const [, sign, whole, fraction = '', exponent = '0'] = match;
	let units = BigInt(whole + fraction) * (sign ? -1n : 1n);
	let scale = fraction.length - Number(exponent);
	if (scale < 0) {
		units *= 10n ** BigInt(-scale);
		scale = 0;
	}
	return { units, scale };
}

export const times = (a: Exact, b: Exact): Exact => ({ units: a.units * b.units, scale: a.scale + b.scale });

export function plus(a: Exact, b: Exact): Exact {
	const scale = Math.max(a.scale, b.scale);
	return { units: a.units * 10n ** BigInt(scale - a.scale) + b.units * 10n ** BigInt(scale - b.scale), scale };
}

/** Divided by 100, which is exact in decimal. */
export const percent = (a: Exact): Exact => ({ units: a.units, scale: a.scale + 2 });

/** The exact value as a plain decimal text: "-60.075". */
export function decimalText({ units, scale }: Exact): string {
	const digits = (units < 0n ? -units : units).toString().padStart(scale + 1, '0');
	const text = scale === 0 ? digits : `${digits.slice(0, -scale)}.${digits.slice(-scale)}`;
	return (units < 0n ? '-' : '') + text;
}

/** The nearest double of the exact value. */
export const nearestDouble = (a: Exact): number => Number(decimalText(a));

/** Rounded to cents, halves away from zero, written "1.234,57 €" ("-" before a negative). */
export function moneyText(a: Exact): string {
	const magnitude = a.units < 0n ? -a.units : a.units;
	let cents: bigint;
	if (a.scale <= 2) cents = magnitude * 10n ** BigInt(2 - a.scale);
	else {
		const divisor = 10n ** BigInt(a.scale - 2);
		cents = magnitude / divisor + ((magnitude % divisor) * 2n >= divisor ? 1n : 0n);
	}
	const digits = cents.toString().padStart(3, '0');
	const euros = digits.slice(0, -2).replace(/\B(?=(\d{3})+$)/g, '.');
	return `${a.units < 0n ? '-' : ''}${euros},${digits.slice(-2)} €`;
}

export interface ExactTotals {
	itemNets: Exact[];
	net: Exact;
	vat: { rate: number; amount: Exact }[];
	gross: Exact;
}

/** Position = quantity × price, net = their sum, VAT per rate = Σ net × rate / 100, gross = net + VAT. */
export function exactTotals(
	items: readonly { qty?: number | null; price: number; vatRate: number }[],
	kleinunternehmer: boolean
): ExactTotals {
	const zero: Exact = { units: 0n, scale: 0 };
	const itemNets = items.map((item) => times(exactOf(item.qty), exactOf(item.price)));
	const net = itemNets.reduce(plus, zero);
	const byRate = new Map<number, Exact>();
	if (!kleinunternehmer)
		items.forEach((item, i) => {
			if (item.vatRate > 0)
				byRate.set(item.vatRate, plus(byRate.get(item.vatRate) ?? zero, percent(times(itemNets[i], exactOf(item.vatRate)))));
		});
	const vat = [...byRate].sort(([a], [b]) => a - b).map(([rate, amount]) => ({ rate, amount }));
	return { itemNets, net, vat, gross: vat.reduce((sum, line) => plus(sum, line.amount), net) };
}
