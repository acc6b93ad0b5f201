import { describe, expect, it } from 'vitest';
import QRCode from 'qrcode';
import { formatAmount } from './format';
import { buildEpcPayload, buildPaymentQrSvg, encodeQr, renderQrSvg, type PaymentQrRequest, type QrMatrix } from './paymentQr';
import { parseQrSvg, svgToPng } from './qrPng';
import { jsqrDecode, zbarDecode, type Picture } from './testing/readers';
import { smallestVersion } from './testing/qrBound';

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
		['1.005, rounded up as printed although the double lies below the half', 1.005, 'EUR1.01'],
		['2.675, likewise', 2.675, 'EUR2.68'],
		['0.845, the total of half an hour at 1.69', 0.5 * 1.69, 'EUR0.85'],
		['143.325, the total of 1.5 hours at 95.55', 1.5 * 95.55, 'EUR143.33'],
		['a negative half cent, away from zero', -0.125, 'EUR-0.13'],
		['1.0049, which stays below the half', 1.0049, 'EUR1.00'],
		['a negative amount', -12.5, 'EUR-12.50'],
		['a large amount, without grouping', 1234567.891, 'EUR1234567.89'],
		['an amount beyond exponent notation', 1e22, 'EUR10000000000000000000000.00']
	])('carries an amount that is %s as %j', (_, amount, expected) => {
		const l = lines({ amount });
		expect(l).toHaveLength(12);
		expect(l[7]).toBe(expected);
	});

	it('carries every amount as the printed amount writes it, without grouping', () => {
		const amounts = [999.995, 1234.5, 0.1 + 0.2, 6.545, -1.785, 1e21, ...Array.from({ length: 2000 }, (_, i) => ((i * 7919) % 100_000) / 1000)];
		for (const amount of amounts.filter((a) => a !== 0)) {
			const printed = formatAmount(amount).replace(/\./g, '').replace(',', '.');
			expect(lines({ amount })[7], String(amount)).toBe(`EUR${printed}`);
		}
	});

	it.each([
		['spaces at both ends are trimmed', '  Anna Beispiel  ', 'Anna Beispiel'],
		['a name of 75 characters keeps its first 70, a space at the cut included', 'x'.repeat(69) + ' tails', 'x'.repeat(69) + ' '],
		['an absent name gives an empty line', undefined, ''],
		['an emoji that the cut would split is left out whole', 'x'.repeat(69) + '👍', 'x'.repeat(69)],
		['an emoji that ends at the limit stays', 'x'.repeat(68) + '👍 tails', 'x'.repeat(68) + '👍'],
		['an emoji right after the limit is left out', 'x'.repeat(70) + '👍', 'x'.repeat(70)],
		['a name of emoji only keeps the whole ones within the limit', '𝄞'.repeat(36), '𝄞'.repeat(35)],
		['a skin tone after the limit leaves the hand', 'x'.repeat(68) + '👍🏽', 'x'.repeat(68) + '👍'],
		['spaces trimmed before the cut is counted', '   ' + 'x'.repeat(69) + '👍', 'x'.repeat(69)]
	])('payee: %s', (_, recipientName, expected) => {
		expect(lines({ recipientName })[5]).toBe(expected);
	});

	it('cuts a name of 69 characters and an emoji into a code that scans', async () => {
		const req = { ...example, recipientName: 'Müller & Söhne Garten- und Landschaftsbau GmbH & Co. KG, Niederlassun👍' };
		expect(req.recipientName.length).toBe(71);
		const payload = buildEpcPayload(req);
		expect(payload.split('\n')[5]).toBe(req.recipientName.slice(0, 69));
		expect(zbarDecode(await svgToPng(await buildPaymentQrSvg(req)))).toBe(payload);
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

	it.each([
		['a high surrogate alone', 'Danke \uD83D'],
		['a low surrogate alone', '\uDE00 Danke'],
		['two high surrogates', '\uD83D\uD83D\uDE00']
	])('refuses a message with %s rather than printing another text', (_, message) => {
		expect(() => encodeQr(buildEpcPayload({ ...example, unstructuredMessage: message }))).toThrow('URI malformed');
	});
});

const versionOf = (size: number) => (size - 17) / 4;

/** The symbol as a picture of 4 pixels a module with its quiet zone, for jsQR. */
function pictureOf(qr: QrMatrix): Picture {
	const { viewSize, dark } = parseQrSvg(renderQrSvg(qr));
	const side = viewSize * 4;
	const data = new Uint8ClampedArray(side * side * 4);
	for (let y = 0; y < side; y++) {
		for (let x = 0; x < side; x++) {
			const v = dark[Math.floor(y / 4) * viewSize + Math.floor(x / 4)] ? 0 : 255;
			data.set([v, v, v, 255], (y * side + x) * 4);
		}
	}
	return { width: side, height: side, data };
}

describe('encodeQr', { timeout: 60_000 }, () => {
	const lisa: PaymentQrRequest = {
		recipientName: 'Lisa Weiß',
		iban: 'DE61474622799898983667',
		amount: 6835.99,
		reference: 'RE-2026-371',
		unstructuredMessage: '2026 Danke ABC für'
	};

	it('fits a payload with a message into version 8, where the encoder’s own split needs 9', async () => {
		const payload = buildEpcPayload(lisa);
		expect(QRCode.create(payload, { errorCorrectionLevel: 'H' }).version).toBe(9);
		const qr = encodeQr(payload);
		expect(qr.size).toBe(49);
		expect(zbarDecode(await svgToPng(renderQrSvg(qr)))).toBe(payload);
		expect(jsqrDecode(pictureOf(qr))).toEqual({ payload, eci: false });
	});

	const long = (n: number) => 'Zahlung für Rechnung 2026-'.repeat(Math.ceil(n / 26)).slice(0, n);
	it.each([
		['the worked example', buildEpcPayload(example)],
		['the payload with a message', buildEpcPayload(lisa)],
		['all digits', '0123456789'.repeat(30)],
		['all upper-case alphanumerics', 'BCD 002 SCT RE-2026-371 EUR119.00 $%*+./:'],
		['digits and capitals among lower case', 'Rechnung RE-2026-0042 vom 01.03.2026 über EUR 1234567.89 an KUNDE 4711'],
		['umlauts, ß and €', buildEpcPayload({ ...lisa, recipientName: 'Jürgen Weiß-Öztürk', unstructuredMessage: 'Grüße für 5 € – danke' })],
		['emoji and other planes', buildEpcPayload({ ...lisa, unstructuredMessage: 'Danke 👍🏽 𝄞 ✓ Ω' })],
		['long digit runs between texts', `IBAN DE${'1234567890'.repeat(12)} Betrag ${'9'.repeat(40)} ende`],
		['references and years among ß, one version below the encoder’s own', '2026 2026 2026 RE-2026-ßRE-2026-2026 ßßßßßRE-2026-RE-2026-2026 ßßßßRE-2026-RE-2026-2026 2026 RE-2026-RE-2026-'],
		['98 bytes, full at version 9', long(98)],
		['99 bytes, which need version 10', long(99)],
		['1273 bytes, full at version 40', 'ä'.repeat(636) + 'x'],
		['digits near the capacity of version 40', '7'.repeat(3000) + 'ABC']
	])('gives %s the smallest version, never above the encoder’s own, and decodes exactly', async (_, payload) => {
		const qr = encodeQr(payload);
		const version = versionOf(qr.size);
		let own: ReturnType<typeof QRCode.create> | undefined;
		try {
			own = QRCode.create(payload, { errorCorrectionLevel: 'H' });
		} catch {
			// the encoder's own split may not fit at all
		}
		if (own) expect(version).toBeLessThanOrEqual(own.version);
		// Where the own split is already smallest its symbol stays as it was.
		if (own?.version === version) expect(qr.dark).toEqual(Uint8Array.from(own.modules.data));
		expect(version).toBe(smallestVersion(payload));
		expect(zbarDecode(await svgToPng(renderQrSvg(qr), 1))).toBe(payload);
		expect(jsqrDecode(pictureOf(qr))).toEqual({ payload, eci: false });
	});
});
