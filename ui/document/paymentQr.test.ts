import { describe, expect, it } from 'vitest';
import QRCode from 'qrcode';
import { buildEpcPayload, buildPaymentQrSvg, encodeQr, renderQrSvg, type PaymentQrRequest } from './paymentQr';

const example: PaymentQrRequest = {
	recipientName: 'Max Mustermann',
	iban: 'DE12 3456 7890 1234 5678 90',
	amount: 119,
	currency: 'EUR',
	reference: 'RE-2025-001'
};

const lines = (req: Partial<PaymentQrRequest>) => buildEpcPayload({ ...example, ...req }).split('\n');

describe('buildEpcPayload', () => {
	it('writes the worked example as twelve lines ending in two line feeds', () => {
		const payload = buildEpcPayload(example);
		expect(payload).toBe('BCD\n002\n1\nSCT\n\nMax Mustermann\nDE12345678901234567890\nEUR119.00\n\nRE-2025-001\n\n');
		expect(new TextEncoder().encode(payload).length).toBe(77);
	});

	it.each([
		['absent', undefined, ''],
		['null', null, ''],
		['zero', 0, ''],
		['negative zero', -0, ''],
		['not a number', Number.NaN, ''],
		['a whole number', 119, 'EUR119.00'],
		['a double just above a whole number', 119.00000000000001, 'EUR119.00'],
		['an exact half cent', 0.125, 'EUR0.13'],
		['1.005, whose exact value lies below the half', 1.005, 'EUR1.00'],
		['2.675, likewise', 2.675, 'EUR2.67'],
		['a negative amount', -12.5, 'EUR-12.50'],
		['a large amount, without grouping', 1234567.891, 'EUR1234567.89'],
		['an amount beyond exponent notation', 1e22, 'EUR10000000000000000000000.00']
	])('carries an amount that is %s as %j', (_, amount, expected) => {
		const l = lines({ amount });
		expect(l).toHaveLength(12);
		expect(l[7]).toBe(expected);
	});

	it.each([
		['spaces at both ends are trimmed', '  Anna Beispiel  ', 'Anna Beispiel'],
		['a name of 75 characters keeps its first 70, a space at the cut included', 'x'.repeat(69) + ' tails', 'x'.repeat(69) + ' '],
		['an absent name gives an empty line', undefined, '']
	])('payee: %s', (_, recipientName, expected) => {
		expect(lines({ recipientName })[5]).toBe(expected);
	});

	it('drops every white space character from the IBAN and keeps its case', () => {
		expect(lines({ iban: ' de12\t3456\u00a07890 1234\u2009 5678 90\n' })[6]).toBe('de12345678901234567890');
	});

	it('never puts a BIC or purpose code in, and keeps a long reference whole', () => {
		const reference = 'R'.repeat(50);
		const l = lines({ reference });
		expect([l[4], l[8], l[11]]).toEqual(['', '', '']);
		expect(l[9]).toBe(reference);
	});

	it('fills both remittance lines and then ends with one line feed', () => {
		const payload = buildEpcPayload({ ...example, unstructuredMessage: 'Danke!' });
		expect(payload.endsWith('RE-2025-001\nDanke!\n')).toBe(true);
	});
});

describe('buildPaymentQrSvg', () => {
	it('writes the same text as the qrcode package’s own SVG renderer', async () => {
		for (const req of [example, { ...example, recipientName: 'Jürgen Müller-Lüdenscheid', amount: -3.5, unstructuredMessage: 'Grüße' }]) {
			const reference = await QRCode.toString(buildEpcPayload(req), {
				type: 'svg',
				errorCorrectionLevel: 'H',
				margin: 2,
				width: 512,
				color: { dark: '#000000', light: '#FFFFFF' }
			});
			expect(await buildPaymentQrSvg(req)).toBe(reference);
		}
	});

	it('draws a version 3 symbol in a 33-unit view box with strokes from y 2.5 to 30.5', () => {
		const qr = encodeQr(buildEpcPayload({ iban: 'DE1' }));
		expect(qr.size).toBe(29);
		const svg = renderQrSvg(qr);
		expect(svg.startsWith(
			'<svg xmlns="http://www.w3.org/2000/svg" width="512" height="512" viewBox="0 0 33 33" shape-rendering="crispEdges">' +
				'<path fill="#FFFFFF" d="M0 0h33v33H0z"/><path stroke="#000000" d="M2 2.5h7m'
		)).toBe(true);
		expect(svg.endsWith('"/></svg>\n')).toBe(true);
		const ys = [...svg.matchAll(/M\d+ (\d+\.5)/g)].map((m) => Number(m[1]));
		expect([ys[0], ys.at(-1)]).toEqual([2.5, 30.5]);
	});

	it('picks the smallest version at level H', () => {
		// 77 bytes in mixed segments fit version 8 at level H, not 7.
		expect(encodeQr(buildEpcPayload(example)).size).toBe(49);
	});

	it('fails with the encoder’s capacity error when version 40 cannot hold the payload', async () => {
		await expect(buildPaymentQrSvg({ ...example, unstructuredMessage: 'ä'.repeat(700) })).rejects.toThrow(/too big/);
	});
});
