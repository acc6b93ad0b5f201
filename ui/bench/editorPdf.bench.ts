// The editor's "PDF erzeugen" against the browser's own print-to-PDF of the same invoice.
// Both run in headless Chromium in the same session; the figures are printed, nothing is
// asserted.
//
// Route 1: the built interface, a 10-position invoice opened from the archive hand-over;
// timed inside the page from the click on "PDF erzeugen" to the click on the download link
// that offers the finished bytes. That click is where the page hands the PDF to the
// browser: it is recorded with the size of the offered file instead of being passed on, so
// that no run waits for a browser download (headless Chromium drops some of those that
// come in quick succession).
// Route 2: a plain HTML rendering of the same invoice (with its QR code as SVG), laid out
// and printed to PDF by Chromium; timed from setting the HTML to the PDF bytes.
import { describe, it } from 'vitest';
import type { Page } from 'playwright-core';
import { buildPaymentQrSvg } from '../document/paymentQr';
import { formatDate, formatMoney } from '../document/format';
import { invoiceTotals } from '../invoice/totals';
import { newContext, servedApp } from '../tests/browser/harness';

const RUNS = 25;
const WARM_UP = 3;

const sender = {
	name: 'Muster Consulting GmbH',
	street: 'Musterstr. 1',
	zip: '12345',
	city: 'Berlin',
	email: 'info@muster.de',
	phone: '+49 30 123456',
	iban: 'DE02 1203 0000 0000 2020 51',
	bic: 'BYLADEM1001',
	accountHolder: '',
	ustIdNr: 'DE123456789',
	steuernummer: '',
	kleinunternehmer: false
};

const invoice = {
	number: 'RE-2026-042',
	date: '2026-03-02',
	serviceDate: '2026-02-27',
	dueDate: '2026-03-16',
	client: { name: 'Kunden GmbH', street: 'Kundenstr. 5', zip: '10115', city: 'Berlin', country: 'Deutschland' },
	items: Array.from({ length: 10 }, (_, i) => ({
		id: `item-${i}`,
		desc: `Leistung ${i + 1}: Beratung und Umsetzung im Projekt Relaunch`,
		qty: i + 1,
		unit: 'Std.',
		price: 85 + i * 2.5,
		vatRate: i % 3 === 0 ? 7 : 19
	})),
	note: 'Vielen Dank für Ihren Auftrag.',
	sender
};

const app = servedApp();

function median(values: number[]): number {
	const sorted = [...values].sort((a, b) => a - b);
	const mid = sorted.length >> 1;
	return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

/** A "PDF erzeugen" run as the page records it: its time, and the file it offered. */
interface EditorRun {
	ms: number;
	filename: string;
	bytes: number;
	type: string;
}

/**
 * Records, inside the page, when "PDF erzeugen" is clicked and when a download link is
 * clicked, with the name and size of the file behind the link; the download itself is left out.
 */
const timingScript = `(() => {
	window.__pdfRuns = [];
	let clickedAt = 0;
	let offered = null;
	document.addEventListener('click', (e) => {
		if (e.target instanceof Element && e.target.closest('button')?.textContent?.includes('PDF erzeugen')) clickedAt = performance.now();
	}, true);
	const createObjectURL = URL.createObjectURL;
	URL.createObjectURL = (object) => {
		offered = object;
		return createObjectURL.call(URL, object);
	};
	const click = HTMLAnchorElement.prototype.click;
	HTMLAnchorElement.prototype.click = function () {
		if (!this.download) return click.call(this);
		const ms = performance.now() - clickedAt;
		window.__pdfRuns.push({ ms, filename: this.download, bytes: offered?.size ?? 0, type: offered?.type ?? '' });
	};
})();`;

type RecordingWindow = Window & { __pdfRuns: EditorRun[] };

async function timeEditorExport(): Promise<EditorRun[]> {
	const context = await newContext(app.browser);
	await context.addInitScript({ content: timingScript });
	const page = await context.newPage();
	await page.goto(app.server.url + '/info');
	await page.evaluate(
		([s, d]) => {
			localStorage.setItem('invoice-sender-profile', JSON.stringify(s));
			localStorage.setItem('invoice-load-draft', JSON.stringify(d));
		},
		[sender, invoice] as const
	);
	await page.goto(app.server.url + '/rechnung');
	const button = page.getByRole('button', { name: 'PDF erzeugen' });
	await page.locator('tbody tr').nth(9).waitFor();
	for (let i = 0; i < WARM_UP + RUNS; i++) {
		await button.click();
		await page.waitForFunction((n) => (window as unknown as RecordingWindow).__pdfRuns.length > n, i);
		await button.waitFor({ state: 'visible' });
		await page.waitForFunction(() => !document.querySelector('button.btn-primary[disabled]'));
	}
	const runs = (await page.evaluate(() => (window as unknown as RecordingWindow).__pdfRuns)).slice(WARM_UP);
	await context.close();
	return runs;
}

function escapeHtml(text: string): string {
	return text.replace(/[&<>"]/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' })[c]!);
}

async function invoiceHtml(): Promise<string> {
	const totals = invoiceTotals(invoice.items, false);
	const svg = await buildPaymentQrSvg({
		iban: sender.iban,
		recipientName: sender.name,
		amount: totals.gross,
		currency: 'EUR',
		reference: invoice.number
	});
	const rows = invoice.items
		.map(
			(item, i) =>
				`<tr><td>${escapeHtml(item.desc)}</td><td>${item.qty}</td><td>${item.unit}</td>` +
				`<td>${formatMoney(item.price)}</td><td>${formatMoney(totals.itemNets[i])}</td></tr>`
		)
		.join('');
	const vat = totals.vat.map((v) => `<tr><td>zzgl. ${v.rate}% MwSt.</td><td>${formatMoney(v.amount)}</td></tr>`).join('');
	return `<!doctype html><html lang="de"><head><meta charset="utf-8"><style>
		body { font: 10pt Helvetica, Arial, sans-serif; margin: 2cm; }
		table { border-collapse: collapse; width: 100%; } td, th { padding: 4pt; text-align: left; }
		thead { background: #2b2b2b; color: white; } tbody tr:nth-child(even) { background: #f0f0f0; }
		.qr { width: 80pt; height: 80pt; float: right; } .qr svg { width: 100%; height: 100%; }
	</style></head><body>
		<p>${escapeHtml(`${sender.name} · ${sender.street} · ${sender.zip} ${sender.city}`)}</p>
		<p>${escapeHtml(invoice.client.name)}<br>${escapeHtml(invoice.client.street)}<br>${invoice.client.zip} ${invoice.client.city}</p>
		<h1>Rechnung</h1>
		<p>Rechnungsnummer: ${invoice.number}<br>Rechnungsdatum: ${formatDate(invoice.date)}<br>
		Leistungsdatum: ${formatDate(invoice.serviceDate)}<br>Zahlungsziel: ${formatDate(invoice.dueDate)}</p>
		<table><thead><tr><th>Beschreibung</th><th>Menge</th><th>Einheit</th><th>Einzelpreis</th><th>Betrag (netto)</th></tr></thead>
		<tbody>${rows}</tbody></table>
		<table><tr><td>Nettobetrag</td><td>${formatMoney(totals.net)}</td></tr>${vat}
		<tr><th>Gesamtbetrag</th><th>${formatMoney(totals.gross)}</th></tr></table>
		<p>${escapeHtml(invoice.note)}</p>
		<div class="qr">${svg}</div>
		<h3>Zahlungsinformationen</h3>
		<p>Bitte überweisen Sie den Gesamtbetrag bis zum ${formatDate(invoice.dueDate)} auf folgendes Konto:<br>
		Kontoinhaber: ${escapeHtml(sender.name)}<br>IBAN: ${sender.iban}<br>BIC: ${sender.bic}<br>Verwendungszweck: ${invoice.number}</p>
	</body></html>`;
}

async function timePrintToPdf(): Promise<number[]> {
	const context = await newContext(app.browser);
	const page: Page = await context.newPage();
	const html = await invoiceHtml();
	const times: number[] = [];
	for (let i = 0; i < WARM_UP + RUNS; i++) {
		const start = performance.now();
		await page.setContent(html);
		await page.pdf({ format: 'A4', printBackground: true });
		if (i >= WARM_UP) times.push(performance.now() - start);
	}
	await context.close();
	return times;
}

describe('invoice PDF in headless Chromium', () => {
	it('"PDF erzeugen" against the browser print-to-PDF route', async () => {
		const runs = await timeEditorExport();
		const editor = runs.map((r) => r.ms);
		const print = await timePrintToPdf();
		const e = median(editor);
		const p = median(print);
		const offered = runs[runs.length - 1];
		console.log(
			[
				`Invoice PDF, 10 positions, median of ${RUNS} runs after ${WARM_UP} warm-up runs:`,
				`  "PDF erzeugen" click to the link:    ${e.toFixed(1)} ms  (min ${Math.min(...editor).toFixed(1)}, max ${Math.max(...editor).toFixed(1)})`,
				`    offered as ${offered.filename}, ${offered.type}, ${offered.bytes} bytes`,
				`  HTML rendering + print-to-PDF:      ${p.toFixed(1)} ms  (min ${Math.min(...print).toFixed(1)}, max ${Math.max(...print).toFixed(1)})`,
				`  ratio print-to-PDF / editor:        ${(p / e).toFixed(1)}x  (target: at least 10x)`,
				`  ratio of the fastest runs:          ${(Math.min(...print) / Math.min(...editor)).toFixed(1)}x`
			].join('\n')
		);
	});
});
