// The document functions bundled for the browser and run inside Chromium, as the
// editor and QR pages run them in the web view; their output is read back in Node.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { resolve } from 'node:path';
import { build } from 'esbuild';
import type { Browser, Page } from 'playwright-core';
import { buildEpcPayload, type PaymentQrRequest } from '../../document/paymentQr';
import { jsqrDecode, QR_AREA, readPdf, renderPage, zbarDecode } from '../../document/testing/readers';
import { launchBrowser } from './harness';

const root = resolve(import.meta.dirname, '../..');

let browser: Browser;
let page: Page;
beforeAll(async () => {
	const bundle = await build({
		stdin: {
			contents: `
				import { buildPaymentQrSvg } from '$document/paymentQr';
				import { svgToPng } from '$document/qrPng';
				import { buildInvoicePdf } from '$document/invoicePdf';
				import { newPaymentPdf } from '$qrtool/paymentBlock';
				window.documents = { buildPaymentQrSvg, svgToPng, buildInvoicePdf, newPaymentPdf };`,
			resolveDir: root,
			loader: 'ts'
		},
		bundle: true,
		write: false,
		format: 'iife',
		platform: 'browser',
		alias: { $document: resolve(root, 'document'), $invoice: resolve(root, 'invoice'), $masterdata: resolve(root, 'masterdata'), $qrtool: resolve(root, 'qrtool') },
		logLevel: 'silent'
	});
	browser = await launchBrowser();
	page = await browser.newPage();
	await page.setContent('<!doctype html><html lang="de"></html>');
	await page.addScriptTag({ content: bundle.outputFiles[0].text });
});
afterAll(async () => {
	await browser?.close();
});

const request: PaymentQrRequest = { iban: 'DE12 3456 7890 1234 5678 90', recipientName: 'Jürgen Müller', amount: 119, currency: 'EUR', reference: 'RE-2025-001' };

describe('the document functions in the browser', () => {
	it('make the QR PNG, the payment PDF and the invoice PDF', async () => {
		const out = await page.evaluate(async (req) => {
			const d = (window as any).documents;
			const svg: string = await d.buildPaymentQrSvg(req);
			const png: Uint8Array = await d.svgToPng(svg, 2);
			const payment: Uint8Array = await d.newPaymentPdf(req, png);
			const invoice: Uint8Array = await d.buildInvoicePdf(
				{
					number: 'RE-2025-001',
					date: '2025-12-01',
					dueDate: '2025-12-31',
					client: { name: 'Beispiel GmbH', street: '', zip: '', city: '', country: 'Deutschland' },
					items: [{ id: '1', desc: 'Beratung', qty: 1, unit: 'Std.', price: 100, vatRate: 19 }],
					sender: { name: 'Jürgen Müller', iban: req.iban, kleinunternehmer: false }
				},
				png
			);
			return [png, payment, invoice].map((bytes) => Array.from(bytes));
		}, request);
		const [png, payment, invoice] = out.map((bytes) => Uint8Array.from(bytes));
		expect(zbarDecode(png)).toBe(buildEpcPayload(request));
		expect(jsqrDecode(renderPage(payment, 1, 150, QR_AREA))?.payload).toBe(buildEpcPayload(request));
		const [invoicePage] = await readPdf(invoice);
		expect(invoicePage.texts.map((t) => t.text)).toContain('119,00 €');
		expect(jsqrDecode(renderPage(invoice, 1, 150, QR_AREA))?.payload).toBe(buildEpcPayload(request));
	});
});
