// The document functions bundled for the browser and run inside Chromium, as the
// editor and QR pages run them in the web view; their output is read back in Node.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { resolve } from 'node:path';
import { build } from 'esbuild';
import type { Browser, Page } from 'playwright-core';
import { buildEpcPayload, encodeQr, type PaymentQrRequest } from '../../document/paymentQr';
import { parseQrSvg } from '../../document/qrPng';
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

	it('give a payload with a message the smallest symbol, and an invoice of 40 positions its total and code', async () => {
		// Version 8 (49 modules) with a byte, numeric and alphanumeric split; one larger without it.
		const qrRequest: PaymentQrRequest = {
			recipientName: 'Lisa Weiß',
			iban: 'DE61474622799898983667',
			amount: 6835.99,
			reference: 'RE-2026-371',
			unstructuredMessage: '2026 Danke ABC für'
		};
		const out = await page.evaluate(async (req) => {
			const d = (window as any).documents;
			const svg: string = await d.buildPaymentQrSvg(req);
			const png: Uint8Array = await d.svgToPng(svg, 2);
			const items = Array.from({ length: 40 }, (_, i) => ({ id: String(i), desc: `Position ${i + 1}`, qty: 1, unit: 'Std.', price: 100, vatRate: 19 }));
			const invoice: Uint8Array = await d.buildInvoicePdf(
				{
					number: req.reference,
					date: '2026-12-01',
					dueDate: '2026-12-31',
					client: { name: 'Beispiel GmbH', street: 'Weg 2', zip: '20095', city: 'Hamburg', country: '' },
					items,
					sender: { name: req.recipientName, iban: req.iban, kleinunternehmer: false }
				},
				png
			);
			return { svg, png: Array.from(png), invoice: Array.from(invoice) };
		}, qrRequest);
		const payload = buildEpcPayload(qrRequest);
		expect(parseQrSvg(out.svg).viewSize).toBe(encodeQr(payload).size + 4);
		expect(encodeQr(payload).size).toBe(49);
		expect(zbarDecode(Uint8Array.from(out.png))).toBe(payload);
		const invoice = Uint8Array.from(out.invoice);
		const pages = await readPdf(invoice);
		expect(pages.length).toBeGreaterThan(1);
		const last = pages.at(-1)!;
		expect(last.texts.map((t) => t.text)).toEqual(expect.arrayContaining(['Gesamtbetrag', '4.760,00 €']));
		expect(jsqrDecode(renderPage(invoice, pages.length, 150, QR_AREA))?.payload).toBe(payload);
	});
});
