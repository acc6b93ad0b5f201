import { describe, expect, it } from 'vitest';
import { formatAmount, formatDate, formatMoney, parseIsoDate } from './format';

describe('formatAmount', () => {
	it.each([
		[0, '0,00'],
		[null, '0,00'],
		[undefined, '0,00'],
		[5, '5,00'],
		[999, '999,00'],
		[1000, '1.000,00'],
		[1234.5, '1.234,50'],
		[1234567.891, '1.234.567,89'],
		[-42.1, '-42,10'],
		[0.1 + 0.2, '0,30'],
		[1.005, '1,01'],
		[2.675, '2,68'],
		[0.125, '0,13'],
		[-0.125, '-0,13'],
		[1.0049, '1,00'],
		[999.995, '1.000,00'],
		[9.995, '10,00'],
		[0.005, '0,01'],
		[0.0049999, '0,00'],
		[-0.005, '-0,01'],
		[-0.001, '-0,00'],
		[-0, '-0,00'],
		[1e21, '1.000.000.000.000.000.000.000,00'],
		[1.5e21, '1.500.000.000.000.000.000.000,00'],
		[-1.2345e22, '-12.345.000.000.000.000.000.000,00'],
		[1e-7, '0,00'],
		[5e-3, '0,01'],
		[5e-324, '0,00'],
		[-5e-324, '-0,00'],
		[Number.MAX_VALUE, '179.769.313.486.231.570' + '.000'.repeat(97) + ',00']
	])('writes %s as %s', (value, text) => {
		expect(formatAmount(value)).toBe(text);
	});

	it.each([NaN, Infinity, -Infinity])('writes the non-number %s as 0,00', (value) => {
		expect(formatAmount(value)).toBe('0,00');
	});

	it('appends a plain space and the euro sign for money', () => {
		expect(formatMoney(1234.5)).toBe('1.234,50 €');
		expect(formatMoney(null)).toBe('0,00 €');
		expect(formatMoney(-0.001)).toBe('-0,00 €');
	});

	it('agrees with an exact BigInt reference on many random doubles', () => {
		const random = seededRandom(20260329);
		const bits = new DataView(new ArrayBuffer(8));
		const values: number[] = [];
		for (let i = 0; i < 20_000; i++) {
			// Any bit pattern: every magnitude from subnormals to the largest doubles.
			bits.setUint32(0, Math.floor(random() * 2 ** 32));
			bits.setUint32(4, Math.floor(random() * 2 ** 32));
			const any = bits.getFloat64(0);
			if (Number.isFinite(any)) values.push(any);
			// Money-like values, with many ties at the third decimal.
			const cents = Math.floor(random() * 1e9) - 5e8;
			values.push(cents / 1000, (cents + 0.5) / 100, cents / 100 + 0.005, (random() - 0.5) * 10 ** Math.floor(random() * 30 - 8));
		}
		for (const value of values) {
			expect(formatAmount(value), String(value)).toBe(referenceAmount(value));
		}
	});
});

/**
 * Exact reference: the shortest decimal form as a BigInt mantissa and a power
 * of ten, scaled to cents and rounded half away from zero by integer division.
 */
function referenceAmount(value: number): string {
	const [mantissa, exp = '0'] = String(Math.abs(value)).split('e');
	const [whole, fraction = ''] = mantissa.split('.');
	const m = BigInt(whole + fraction);
	const shift = Number(exp) - fraction.length + 2; // value × 100 = m × 10^shift
	let cents: bigint;
	if (shift >= 0) {
		cents = m * 10n ** BigInt(shift);
	} else {
		const divisor = 10n ** BigInt(-shift);
		cents = m / divisor;
		if (2n * (m % divisor) >= divisor) cents += 1n;
	}
	const integer = (cents / 100n).toLocaleString('en-US').replaceAll(',', '.');
	const decimals = (cents % 100n).toString().padStart(2, '0');
	const negative = value < 0 || Object.is(value, -0);
	return `${negative ? '-' : ''}${integer},${decimals}`;
}

/** A small deterministic generator (mulberry32), so a failure can be replayed. */
function seededRandom(seed: number): () => number {
	let a = seed >>> 0;
	return () => {
		a = (a + 0x6d2b79f5) >>> 0;
		let t = a;
		t = Math.imul(t ^ (t >>> 15), t | 1);
		t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
		return ((t ^ (t >>> 14)) >>> 0) / 2 ** 32;
	};
}

describe('formatDate', () => {
	it.each([
		['2026-03-07', '07.03.2026'],
		['2026-01-01', '01.01.2026'],
		['2026-12-31', '31.12.2026'],
		// The days German summer time begins and ends.
		['2026-03-29', '29.03.2026'],
		['2026-10-25', '25.10.2026'],
		['2028-02-29', '29.02.2028'],
		['0999-05-01', '01.05.0999']
	])('writes %s as %s', (date, text) => {
		expect(formatDate(date)).toBe(text);
	});

	it.each([
		['', ''],
		[null, ''],
		[undefined, ''],
		['2026-02-29', '2026-02-29'],
		['2026-13-01', '2026-13-01'],
		['2026-1-5', '2026-1-5'],
		['07.03.2026', '07.03.2026'],
		['2026-03-07T00:00', '2026-03-07T00:00']
	])('shows the text %j that names no date as it is', (date, text) => {
		expect(formatDate(date)).toBe(text);
		expect(formatDate(date)).not.toMatch(/Invalid|NaN|undefined|null/);
	});
});

describe('parseIsoDate', () => {
	it.each([
		['2024-02-29', { year: 2024, month: 2, day: 29 }],
		['2000-02-29', { year: 2000, month: 2, day: 29 }],
		['1900-02-29', undefined],
		['2026-04-31', undefined],
		['2026-00-10', undefined],
		['2026-05-00', undefined],
		[' 2026-05-01', undefined]
	])('reads %s', (text, date) => {
		expect(parseIsoDate(text)).toEqual(date);
	});
});
