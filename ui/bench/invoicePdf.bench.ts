// The invoice PDF of a 10-position invoice with its QR code, stage by stage, against
// the route web invoice generators take: printing the same invoice as HTML to PDF in
// headless Chromium. Prints medians; asserts nothing.
import { afterAll, it } from 'vitest';
import { deflateSync } from 'node:zlib';
import { PDFDocument } from 'pdf-lib';
import type { Browser } from 'playwright-core';
import { buildInvoicePdf } from '$document/invoicePdf';
import { buildEpcPayload, encodeQr, renderQrSvg, type PaymentQrRequest } from '$document/paymentQr';
import { embedPngImage } from '$document/pdfImage';
import { svgToPng } from '$document/qrPng';
import { formatDate, formatMoney } from '$document/format';
import { invoiceTotals } from '$invoice/totals';
import type { InvoiceData } from '$invoice/records';
import { sender } from '$document/testing/invoiceFixtures';
import { launchBrowser } from '../tests/browser/harness';

const RUNS = 40;

const invoice: InvoiceData = {
	number: 'RE-2025-042',
	date: '2025-12-01',
	serviceDate: '2025-11-30',
	dueDate: '2025-12-15',
	client: { name: 'Beispiel GmbH', street: 'Ringstraße 5', zip: '80331', city: 'München', country: 'Deutschland' },
	items: Array.from({ length: 10 }, (_, i) => ({
		id: String(i),
		desc: i % 3 === 0 ? `Webentwicklung und Beratung im Rahmen des Projekts Relaunch, Abschnitt ${i + 1}` : `Leistung ${i + 1}`,
		qty: i + 1,
		unit: 'Std.',
		price: 85 + i * 2.5,
		vatRate: i % 4 === 0 ? 7 : 19
	})),
	note: 'Vielen Dank für Ihren Auftrag.',
	sender
};
const totals = invoiceTotals(invoice.items, false);
const request: PaymentQrRequest = {
	iban: invoice.sender.iban!,
	recipientName: invoice.sender.name,
	amount: totals.gross,
	currency: 'EUR',
	reference: invoice.number
};

async function median(run: () => unknown | Promise<unknown>, runs = RUNS): Promise<number> {
	for (let i = 0; i < 5; i++) await run();
	const times: number[] = [];
	for (let i = 0; i < runs; i++) {
		const start = performance.now();
		await run();
		times.push(performance.now() - start);
	}
	times.sort((a, b) => a - b);
	return times[Math.floor(times.length / 2)];
}

/** The PNG a web view's canvas exports for the same picture: 8-bit RGBA. */
function rgbaPng(side: number, dark: (x: number, y: number) => boolean): Uint8Array {
	const raw = Buffer.alloc(side * (side * 4 + 1));
	for (let y = 0; y < side; y++)
		for (let x = 0; x < side; x++) {
			const v = dark(x, y) ? 0 : 255;
			raw.set([v, v, v, 255], y * (side * 4 + 1) + 1 + x * 4);
		}
	const chunk = (type: string, data: Buffer) => {
		const head = Buffer.alloc(8);
		head.writeUInt32BE(data.length);
		head.write(type, 4, 'latin1');
		const crc = Buffer.alloc(4);
		crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])));
		return Buffer.concat([head, data, crc]);
	};
	const ihdr = Buffer.alloc(13);
	ihdr.writeUInt32BE(side, 0);
	ihdr.writeUInt32BE(side, 4);
	ihdr.set([8, 6, 0, 0, 0], 8);
	return Buffer.concat([
		Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
		chunk('IHDR', ihdr),
		chunk('IDAT', deflateSync(raw)),
		chunk('IEND', Buffer.alloc(0))
	]);
}

function crc32(bytes: Uint8Array): number {
	let c = 0xffffffff;
	for (const b of bytes) {
		c ^= b;
		for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
	}
	return (c ^ 0xffffffff) >>> 0;
}

/** The same invoice as the simple HTML page a web generator would print. */
function invoiceHtml(data: InvoiceData): string {
	const rows = data.items
		.map((it, i) => `<tr><td>${it.desc}</td><td>${it.qty}</td><td>${it.unit}</td><td>${formatMoney(it.price)}</td><td>${formatMoney(totals.itemNets[i])}</td></tr>`)
		.join('');
	const vat = totals.vat.map((v) => `<p>zzgl. ${v.rate}% MwSt. ${formatMoney(v.amount)}</p>`).join('');
	return `<!doctype html><html lang="de"><meta charset="utf-8"><style>body{font:11px Helvetica,Arial,sans-serif;margin:60px}
table{width:100%;border-collapse:collapse}th{background:#2b2b2b;color:#fff;text-align:left}tr:nth-child(even){background:#f0f0f0}</style>
<p>${data.sender.name} · ${data.sender.street} · ${data.sender.zip} ${data.sender.city}</p><p>${data.client.name}<br>${data.client.street}<br>${data.client.zip} ${data.client.city}</p>
<h1>Rechnung</h1><p>Rechnungsnummer: ${data.number}<br>Rechnungsdatum: ${formatDate(data.date)}<br>Zahlungsziel: ${formatDate(data.dueDate)}</p>
<table><tr><th>Beschreibung</th><th>Menge</th><th>Einheit</th><th>Einzelpreis</th><th>Betrag (netto)</th></tr>${rows}</table>
<p>Nettobetrag ${formatMoney(totals.net)}</p>${vat}<p><b>Gesamtbetrag ${formatMoney(totals.gross)}</b></p><p>${data.note}</p>
<h3>Zahlungsinformationen</h3><p>IBAN: ${data.sender.iban}<br>Verwendungszweck: ${data.number}</p><img width="80" height="80" src="data:image/png;base64,IMAGE"></html>`;
}

// Started only after our own stages are measured, so that it takes no CPU from them.
let browser: Browser | undefined;
afterAll(async () => {
	await browser?.close();
});

it('invoice PDF of a 10-position invoice with its QR code', async () => {
	const payload = buildEpcPayload(request);
	const svg = renderQrSvg(encodeQr(payload));
	const png = await svgToPng(svg, 2);
	const pdf = await buildInvoicePdf(invoice, png);

	const tPayload = await median(() => buildEpcPayload(request));
	const tSymbol = await median(() => renderQrSvg(encodeQr(payload)));
	const tPng = await median(() => svgToPng(svg, 2));
	const tPdf = await median(() => buildInvoicePdf(invoice, png));
	const tWhole = await median(async () => {
		const qr = await svgToPng(renderQrSvg(encodeQr(buildEpcPayload(request))), 2);
		return buildInvoicePdf(invoice, qr);
	});

	// Embedding alone: the pass-through against pdf-lib's embedPng, which decodes the
	// 1024 × 1024 picture and compresses it again (the way before the pass-through).
	const canvasPng = (() => {
		const n = encodeQr(payload).size + 4;
		const m = encodeQr(payload);
		return rgbaPng(1024, (x, y) => {
			const c = Math.floor(((x + 0.5) * n) / 1024) - 2;
			const r = Math.floor(((y + 0.5) * n) / 1024) - 2;
			return c >= 0 && r >= 0 && c < m.size && r < m.size && m.dark[r * m.size + c] === 1;
		});
	})();
	const embedOnce = async (embed: (doc: PDFDocument) => Promise<unknown>) => {
		const doc = await PDFDocument.create();
		doc.addPage();
		await embed(doc);
		return doc.save();
	};
	const tPassThrough = await median(() => embedOnce((doc) => embedPngImage(doc, png)));
	const tEmbedPng1Bit = await median(() => embedOnce((doc) => doc.embedPng(png)), 15);
	const tEmbedPngRgba = await median(() => embedOnce((doc) => doc.embedPng(canvasPng)), 15);
	const sizeRgba = (await embedOnce((doc) => doc.embedPng(canvasPng))).length;

	browser = await launchBrowser();
	let tChromium = Number.NaN;
	let sizeChromium = 0;
	{
		const page = await browser.newPage();
		const html = invoiceHtml(invoice).replace('IMAGE', Buffer.from(png).toString('base64'));
		const print = async () => {
			await page.setContent(html);
			return page.pdf({ format: 'A4' });
		};
		sizeChromium = (await print()).length;
		tChromium = await median(print, 15);
		await page.close();
	}

	const f = (ms: number) => `${ms.toFixed(3)} ms`;
	console.log(
		[
			'Invoice PDF, 10 positions, with QR code (medians):',
			`  payload            ${f(tPayload)}`,
			`  QR symbol + SVG    ${f(tSymbol)}`,
			`  PNG (1024², 1 bit) ${f(tPng)}   ${png.length} bytes`,
			`  PDF layout + save  ${f(tPdf)}`,
			`  whole              ${f(tWhole)}   PDF ${pdf.length} bytes`,
			`  Chromium HTML→PDF  ${f(tChromium)}   PDF ${sizeChromium} bytes`,
			`  ratio              ${(tChromium / tWhole).toFixed(1)}× faster than print-to-PDF`,
			'QR image into a one-page PDF (embed + save):',
			`  pass-through           ${f(tPassThrough)}`,
			`  embedPng, 1-bit PNG    ${f(tEmbedPng1Bit)}`,
			`  embedPng, canvas RGBA  ${f(tEmbedPngRgba)}   PDF ${sizeRgba} bytes`
		].join('\n')
	);
});
