// The invoice PDF on unusual input, read back by independent readers: texts that
// wrap within their columns and never meet, positions that continue on further
// pages, and ordinary invoices that stay exactly where they always were.
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { beforeAll, describe, expect, it } from 'vitest';
import type { InvoiceData } from '$invoice/records';
import { invoiceTotals } from '$invoice/totals';
import { formatMoney } from './format';
import { buildInvoicePdf } from './invoicePdf';
import { buildEpcPayload, buildPaymentQrSvg, type PaymentQrRequest } from './paymentQr';
import { svgToPng } from './qrPng';
import { qpdfCheck, readPdf, withTempFile, zbarDecode, type Box, type DrawnText, type ReadPage } from './testing/readers';
import { invoice, item, sender } from './testing/invoiceFixtures';

const positions = (count: number, rate = 19) => Array.from({ length: count }, (_, i) => item(`Position ${i + 1}`, 1, 10, rate));

const qrRequest: PaymentQrRequest = { iban: sender.iban, recipientName: sender.name, amount: 100, reference: invoice.number };
let qrPng: Uint8Array;
beforeAll(async () => {
	qrPng = await svgToPng(await buildPaymentQrSvg(qrRequest));
});

const H = 841.89;
const FOOTER = 'Gemäß §19 UStG wird keine Umsatzsteuer berechnet.';

/** A drawn text's box: its measured advance across, ascent and descent together about its size. */
const boxOf = (t: DrawnText): Box => ({ x: t.x, y: t.y - 0.2 * t.size, width: t.width, height: t.size });

const meet = (a: Box, b: Box) => a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;

const visible = (page: ReadPage) => page.texts.filter((t) => t.text.trim() !== '');

/** Every pair of texts on a page whose boxes meet, and every text that crosses a rule or the QR image. */
function collisions(page: ReadPage): string[] {
	const texts = visible(page);
	const found: string[] = [];
	texts.forEach((a, i) => {
		for (const b of texts.slice(i + 1)) if (meet(boxOf(a), boxOf(b))) found.push(`${a.text} / ${b.text}`);
		for (const s of page.shapes.filter((s) => s.kind === 'stroke')) if (meet(boxOf(a), s)) found.push(`${a.text} / rule at ${s.y}`);
		for (const image of page.images) if (meet(boxOf(a), image)) found.push(`${a.text} / QR image`);
	});
	return found;
}

/**
 * Everything that leaves the content area (the page less its 60-point margins); only the
 * footer stands in the bottom margin. Right-aligned texts are placed by their kerned
 * width but drawn without kerning, so they may reach a little past the right edge.
 */
function outsideMargins(page: ReadPage): string[] {
	// pdf.js reads coordinates as 32-bit floats: a rule on the top margin reads as 781.8900146.
	const inside = (b: Box) => b.x >= 60 - 1e-4 && b.x + b.width <= 535.28 + 2 && b.y >= 60 - 1e-4 && b.y + b.height <= H - 60 + 1e-4;
	return [
		...visible(page).filter((t) => t.text !== FOOTER && !inside(boxOf(t))).map((t) => t.text),
		...[...page.shapes, ...page.images].filter((b) => !inside(b)).map((b) => `box at ${b.x}, ${b.y}`)
	];
}

/** All texts of a document, in the order drawn, without white space: no text may be lost. */
const compact = (text: string) => text.replace(/\s+/g, '');
const allText = (pages: ReadPage[]) => compact(pages.flatMap((p) => p.texts.filter((t) => t.text !== FOOTER).map((t) => t.text)).join(''));

/** The QR code drawn into `image` on a page, rendered by poppler and read by zbar. */
function scanQr(pdf: Uint8Array, page: number, image: Box): string {
	const png = withTempFile(pdf, 'doc.pdf', (path) => {
		const out = join(path, '..', 'page');
		const px = (pt: number) => String(Math.round((pt * 150) / 72));
		const area = [image.x - 20, H - image.y - image.height - 20, image.width + 40, image.height + 40].map(px);
		const crop = ['-x', area[0], '-y', area[1], '-W', area[2], '-H', area[3]];
		execFileSync('pdftoppm', ['-png', '-r', '150', '-f', String(page), '-l', String(page), ...crop, '-singlefile', path, out]);
		return readFileSync(`${out}.png`);
	});
	return zbarDecode(png);
}

const r = (v: number) => v.toFixed(3);

/** Everything a document draws, one line per text, shape and image, page by page. */
function drawing(pages: ReadPage[]): string {
	return pages
		.map((page, n) =>
			[
				`page ${n + 1} ${r(page.width)} x ${r(page.height)}`,
				...page.texts.map((t) => `text ${r(t.x)} ${r(t.y)} ${t.font} ${t.size} ${t.color} ${JSON.stringify(t.text)}`),
				...page.shapes.map((s) => `${s.kind} ${r(s.x)} ${r(s.y)} ${r(s.width)} ${r(s.height)} ${s.color} ${s.lineWidth}`),
				...page.images.map((b) => `image ${r(b.x)} ${r(b.y)} ${r(b.width)} ${r(b.height)}`)
			].join('\n')
		)
		.join('\n');
}

// Ordinary invoices, as the one-page layout has always drawn them.
const ordinary: [string, Partial<InvoiceData>, boolean][] = [
	['the worked example', {}, true],
	[
		'a small business with a note, a service date, a three-line description and an empty quantity',
		{
			serviceDate: '2025-11-28',
			sender: { ...sender, kleinunternehmer: true, bic: '', accountHolder: 'Max Muster', ustIdNr: '' },
			items: [
				item('Webentwicklung und Beratung im Rahmen des Projekts Relaunch der Firmenwebsite mit CMS und Schulung der Redaktion vor Ort', 2, 50),
				item('Leer', null, 40, 7, 'Pauschale'),
				item('', 3, 12.5, 19, 'Stück')
			],
			note: 'Vielen Dank für Ihren Auftrag.\nBei Fragen zu dieser Rechnung erreichen Sie uns werktags von 9 bis 17 Uhr unter der oben genannten Nummer.'
		},
		true
	],
	[
		'no tax numbers, a recipient with name and country only, a sender without e-mail and phone, no QR image',
		{
			sender: { ...sender, ustIdNr: '', steuernummer: '', email: '', phone: '', street: '' },
			client: { name: 'Anna Beispiel', street: '', zip: '', city: '', country: 'Österreich' },
			items: [item('Beratung', 2, 95, 7), item('Hosting', 12, 9.99, 19)]
		},
		false
	],
	[
		'eleven positions at two rates, which push the payment block a little down',
		{
			client: { name: 'Beispiel Handels GmbH & Co. KG', street: 'Am Alten Hafen 123a', zip: '20457', city: 'Hamburg', country: 'Deutschland' },
			items: positions(11).map((p, i) => ({ ...p, vatRate: i % 2 ? 7 : 19 }))
		},
		true
	]
];

describe('buildInvoicePdf on unusual input', { timeout: 60_000 }, () => {
	it.each(ordinary)('draws %s exactly as before', async (_, data, withQr) => {
		const pages = await readPdf(await buildInvoicePdf({ ...invoice, ...data }, withQr ? qrPng : null));
		expect(pages).toHaveLength(1);
		await expect(drawing(pages) + '\n').toMatchFileSnapshot(`./testing/ordinary/${ordinary.findIndex((c) => c[1] === data) + 1}.txt`);
	});

	const longName = 'Müller-Lüdenscheidt Maschinenbau und Anlagentechnik Gesellschaft mit beschränkter Haftung & Co. KG';
	const longStreet = 'Industriegebiet Nord, Gewerbepark an der Alten Ziegelei, Halle 7, Tor 3, Aufgang B, Hinterhaus';
	const longMail = 'buchhaltung.rechnungseingang.zentralverwaltung@mueller-luedenscheidt-maschinenbau.example.de';
	const longNumber = 'RE-2025-0000000000000000000000000000000000000000000000000001/NACHTRAG';
	const longTaxId = 'DE123456789 (gültig ab 01.01.2026, beantragt beim Bundeszentralamt für Steuern in Saarlouis)';
	const longUrl = 'https://www.example.de/projekte/relaunch/dokumentation/abnahmeprotokoll-und-nachweise-2025.pdf';
	const longSender = { name: longName, street: longStreet, email: longMail, city: 'Frankfurt am Main-Höchst Industriepark' };
	const longCases: [string, Partial<InvoiceData>, string[]][] = [
		['a recipient name of about 90 characters', { client: { ...invoice.client, name: longName } }, [longName]],
		['a long recipient street and town', { client: { ...invoice.client, street: longStreet, city: 'Frankfurt am Main-Höchst Industriepark' } }, [longStreet]],
		['a long sender name, also in the return address', { sender: { ...sender, name: longName } }, [longName]],
		['a long sender street and an e-mail address without a space', { sender: { ...sender, street: longStreet, email: longMail } }, [longStreet, longMail]],
		['a long invoice number without a space', { number: longNumber }, [longNumber, `Verwendungszweck: ${longNumber}`]],
		['a long USt-IdNr.', { sender: { ...sender, ustIdNr: longTaxId } }, [longTaxId]],
		['a long unit and a description with an address wider than its column', { items: [item(`Abnahme, siehe ${longUrl}`, 1, 1250, 19, 'Pauschale je angefangene Stunde vor Ort')] }, [longUrl]],
		[
			'all of them at once, both blocks long',
			{
				number: longNumber,
				client: { name: longName, street: longStreet, zip: '65926', city: 'Frankfurt am Main-Höchst Industriepark', country: 'Deutschland' },
				sender: { ...sender, ...longSender, ustIdNr: longTaxId, accountHolder: longName },
				items: [item(longUrl, 1, 1250, 19, 'Pauschale je angefangene Stunde vor Ort'), item('Hosting', 12, 9.99)]
			},
			[longName, longStreet, longMail, longNumber, longTaxId, longUrl]
		]
	];

	it.each(longCases)('keeps every text apart and within the margins with %s', async (_, data, kept) => {
		const pages = await readPdf(await buildInvoicePdf({ ...invoice, ...data }, qrPng));
		expect(pages).toHaveLength(1);
		expect(collisions(pages[0])).toEqual([]);
		expect(outsideMargins(pages[0])).toEqual([]);
		for (const text of kept) expect(allText(pages)).toContain(compact(text));
	});

	it('moves the rule, the title and the table down only as far as the blocks above need', async () => {
		const places = async (client: Partial<InvoiceData['client']>) => {
			const [page] = await readPdf(await buildInvoicePdf({ ...invoice, client: { ...invoice.client, ...client } }, qrPng));
			const top = (y: number) => +(H - y).toFixed(2);
			const recipient = page.texts.filter((t) => t.x === 60 && t.size === 11);
			return {
				lastRecipient: top(recipient.at(-1)!.y),
				rule: top(page.shapes.find((s) => s.kind === 'stroke')!.y),
				title: top(page.texts.find((t) => t.text === 'Rechnung')!.y),
				header: top(page.texts.find((t) => t.text === 'Beschreibung')!.y)
			};
		};
		// wrapped once, the name gives five lines, which still end well above the rule
		expect(await places({ name: longName })).toEqual({ lastRecipient: 143, rule: 180, title: 218, header: 324 });
		// with a street that wraps too, the rule keeps its distance below the last line, the rest follows
		expect(await places({ name: longName, street: longStreet })).toEqual({ lastRecipient: 157, rule: 181, title: 219, header: 325 });
	});

	const note = Array.from({ length: 160 }, (_, i) => `Hinweis ${i + 1}: Bitte geben Sie bei Zahlung die Rechnungsnummer an.`).join(' ');
	const steps = Array.from({ length: 700 }, (_, i) => `Schritt${i + 1}`).join(' ');
	const pageCases: [string, Partial<InvoiceData>, number][] = [
		// the two-line first row leaves 21 rows on the first page, so striping must count on across the break
		['40 positions', { items: [item('Konzeption und Abstimmung des Seitenaufbaus mit der Geschäftsleitung'), ...positions(40).slice(1)] }, 2],
		['40 positions of a small business with a note longer than a page', { items: positions(40, 0), note, sender: { ...sender, kleinunternehmer: true } }, 4],
		['21 positions, whose totals no longer fit below the last one', { items: positions(21) }, 2],
		['a position taller than a page, then two more', { items: [item(steps), ...positions(3).slice(1)], sender: { ...sender, kleinunternehmer: true } }, 4]
	];

	it.each(pageCases)('gives a whole invoice over several pages for %s', async (_, change, pageCount) => {
		const data = { ...invoice, ...change };
		const pdf = await buildInvoicePdf(data, qrPng);
		expect(qpdfCheck(pdf)).toContain('No syntax or stream encoding errors');
		const pages = await readPdf(pdf);
		expect(pages.map((p) => [p.width, p.height])).toEqual(Array(pageCount).fill([595.28, 841.89]));
		for (const page of pages) {
			expect(collisions(page)).toEqual([]);
			expect(outsideMargins(page)).toEqual([]);
		}

		// Each page with positions starts its table with the header; the descriptions come
		// complete and in order, every second position on the zebra background.
		const descriptions = pages.map((p) => p.texts.filter((t) => t.x === 64 && t.size === 9));
		pages.forEach((page, n) => {
			const header = page.texts.filter((t) => t.text === 'Beschreibung');
			expect(header).toHaveLength(descriptions[n].length > 0 ? 1 : 0);
			for (const line of descriptions[n]) expect(line.y).toBeLessThan(header[0].y);
		});
		expect(compact(descriptions.flat().map((t) => t.text).join(''))).toBe(compact(data.items.map((i) => i.desc).join('')));
		// a row split between pages prints its quantity and amounts once
		expect(pages.flatMap((p) => p.texts.filter((t) => t.text === '1,00'))).toHaveLength(data.items.length);
		pages.forEach((page, n) => {
			const zebra = page.shapes.filter((s) => s.kind === 'fill' && s.color === '#f0f0f0');
			for (const line of descriptions[n]) {
				const exact = data.items.findIndex((i) => i.desc === line.text);
				const index = exact >= 0 ? exact : data.items.findIndex((i) => i.desc.includes(line.text));
				expect(zebra.some((z) => line.y > z.y && line.y < z.y + z.height), line.text).toBe(index % 2 === 1);
			}
		});

		// Totals, note and payment block follow the last position, in this order.
		const whole = allText(pages);
		const gross = formatMoney(invoiceTotals(data.items, data.sender.kleinunternehmer === true).gross);
		const at = (content: string) => whole.indexOf(compact(content));
		expect(at(data.items.at(-1)!.desc)).toBeLessThan(at(`Gesamtbetrag${gross}`));
		if (data.note) expect(at(`Gesamtbetrag${gross}`)).toBeLessThan(at(data.note));
		expect(at(data.note ?? `Gesamtbetrag${gross}`)).toBeLessThan(at('Zahlungsinformationen'));
		expect(at('Verwendungszweck: RE-2025-001')).toBeGreaterThan(at('Zahlungsinformationen'));
		const totalsPage = pages.find((p) => p.texts.some((t) => t.text === 'Gesamtbetrag'))!;
		expect(totalsPage.texts.some((t) => t.text === 'Nettobetrag')).toBe(true);
		const label = totalsPage.texts.find((t) => t.text === 'Gesamtbetrag')!;
		expect(totalsPage.texts.filter((t) => t.text === gross && t.y === label.y)).toHaveLength(1);

		// The footer of a small business on every page, and the QR code scans on the page with the payment block.
		const footers = pages.map((p) => p.texts.filter((t) => t.text === FOOTER).length);
		expect(footers).toEqual(Array(pageCount).fill(data.sender.kleinunternehmer ? 1 : 0));
		const qrPage = pages.findIndex((p) => p.images.length > 0);
		expect(pages.flatMap((p) => p.images)).toHaveLength(1);
		for (const part of ['Zahlungsinformationen', 'Verwendungszweck: RE-2025-001', 'Mit Banking-App scannen'])
			expect(pages[qrPage].texts.some((t) => t.text === part)).toBe(true);
		expect(scanQr(pdf, qrPage + 1, pages[qrPage].images[0])).toBe(buildEpcPayload(qrRequest));
	});

	const holder = Array.from({ length: 400 }, (_, i) => `Treuhandkonto${i + 1}`).join(' ');
	const holderWord = 'Kontoinhaberin'.repeat(600);
	const tallCases: [string, Partial<InvoiceData>, boolean, number][] = [
		['after a short invoice', { sender: { ...sender, accountHolder: holder } }, true, 1],
		['as one word without spaces, for a small business', { sender: { ...sender, accountHolder: holderWord, kleinunternehmer: true } }, true, 1],
		['without a QR image, after 16 positions, where the block with an image would not begin', { items: positions(16), sender: { ...sender, accountHolder: holder } }, false, 1],
		['after 15 positions, which leave no room below for its first part', { items: positions(15), sender: { ...sender, accountHolder: holder } }, true, 2]
	];

	it.each(tallCases)('continues a payment block taller than a page %s', async (_, change, withQr, firstPage) => {
		const data = { ...invoice, ...change };
		const pdf = await buildInvoicePdf(data, withQr ? qrPng : null);
		expect(qpdfCheck(pdf)).toContain('No syntax or stream encoding errors');
		const pages = await readPdf(pdf);
		expect(pages.length).toBeGreaterThan(firstPage);
		expect(pages.map((p) => [p.width, p.height])).toEqual(Array(pages.length).fill([595.28, 841.89]));
		for (const page of pages) {
			expect(collisions(page)).toEqual([]);
			expect(outsideMargins(page)).toEqual([]);
		}

		// The heading on the block's first page, then every entry line in order over the pages.
		const headings = pages.map((p) => p.texts.filter((t) => t.text === 'Zahlungsinformationen').length);
		expect(headings.indexOf(1) + 1).toBe(firstPage);
		expect(headings.reduce((a, b) => a + b)).toBe(1);
		const texts = pages.flatMap((p) => p.texts);
		const entryLines = texts.slice(texts.findIndex((t) => t.text === 'Zahlungsinformationen') + 1).filter((t) => t.x === 60 && t.size === 9);
		const entries = [
			'Bitte überweisen Sie den Gesamtbetrag bis zum 31.12.2025 auf folgendes Konto:',
			`Kontoinhaber: ${data.sender.accountHolder}`,
			`IBAN: ${sender.iban}`,
			`BIC: ${sender.bic}`,
			'Verwendungszweck: RE-2025-001'
		];
		expect(compact(entryLines.map((t) => t.text).join(''))).toBe(compact(entries.join('')));
		expect(entryLines.at(-1)!.text).toBe('Verwendungszweck: RE-2025-001');

		// The QR code and its caption stay with the block's first part.
		const footers = pages.map((p) => p.texts.filter((t) => t.text === FOOTER).length);
		expect(footers).toEqual(Array(pages.length).fill(data.sender.kleinunternehmer ? 1 : 0));
		const images = pages.map((p) => p.images.length);
		expect(images).toEqual(pages.map((_, n) => (withQr && n + 1 === firstPage ? 1 : 0)));
		if (withQr) {
			const page = pages[firstPage - 1];
			const heading = page.texts.find((t) => t.text === 'Zahlungsinformationen')!;
			expect(page.images[0].y + page.images[0].height).toBeCloseTo(heading.y + 19 - 10, 3);
			expect(page.texts.some((t) => t.text === 'Mit Banking-App scannen')).toBe(true);
			expect(scanQr(pdf, firstPage, page.images[0])).toBe(buildEpcPayload(qrRequest));
		}
	});
});

