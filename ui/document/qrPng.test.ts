import { describe, expect, it } from 'vitest';
import { execFileSync } from 'node:child_process';
import { buildEpcPayload, buildPaymentQrSvg, type PaymentQrRequest } from './paymentQr';
import { parseQrSvg, svgToPng } from './qrPng';
import { withTempFile, zbarDecode } from './testing/readers';

const base: PaymentQrRequest = { recipientName: 'Max Mustermann', iban: 'DE12 3456 7890 1234 5678 90', amount: 119, reference: 'RE-2025-001' };

export const scanCases: [string, PaymentQrRequest][] = [
	['the worked example', base],
	['a payee with umlauts and a message', { ...base, recipientName: 'Jürgen Müller-Lüdenscheid GmbH', unstructuredMessage: 'Grüße aus Köln' }],
	['no amount', { ...base, amount: undefined }],
	['a negative amount', { ...base, amount: -12.5 }],
	['a long reference', { ...base, reference: 'RE-2025-'.padEnd(300, 'x0') }]
];

describe('svgToPng', { timeout: 60_000 }, () => {
	it.each(scanCases)('gives a PNG that zbar scans back to the payload: %s', async (_, req) => {
		const png = await svgToPng(await buildPaymentQrSvg(req));
		expect(zbarDecode(png)).toBe(buildEpcPayload(req));
	});

	it.each([
		[2, '1024 x 1024'],
		[1, '512 x 512'],
		[undefined, '1024 x 1024']
	])('at scale %s gives %s pixels', async (scale, size) => {
		const png = await svgToPng(await buildPaymentQrSvg(base), scale);
		const described = withTempFile(png, 'qr.png', (path) => execFileSync('file', ['-b', path], { encoding: 'utf8' }));
		expect(described).toContain(`PNG image data, ${size}, 1-bit grayscale`);
	});

	it('reads back exactly the modules the SVG strokes paint', async () => {
		const svg = await buildPaymentQrSvg(base);
		const { viewSize, width, dark } = parseQrSvg(svg);
		expect([viewSize, width]).toEqual([53, 512]);
		// quiet zone white, finder pattern's top-left module dark
		expect([dark[0], dark[viewSize + 1], dark[2 * viewSize + 2]]).toEqual([0, 0, 1]);
	});

	it.each([
		['an empty text', ''],
		['another SVG', '<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"><circle r="4"/></svg>'],
		['a stroke outside the view box', '<svg xmlns="http://www.w3.org/2000/svg" width="512" height="512" viewBox="0 0 5 5" shape-rendering="crispEdges"><path fill="#FFFFFF" d="M0 0h5v5H0z"/><path stroke="#000000" d="M2 2.5h9"/></svg>\n']
	])('fails with "image load error" for %s', async (_, svg) => {
		await expect(svgToPng(svg)).rejects.toThrow('image load error');
	});
});
