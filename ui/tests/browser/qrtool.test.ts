import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import { PDFDocument, StandardFonts } from 'pdf-lib';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { jsqrDecode, QR_AREA, readPdf, renderPage, withTempFile, zbarDecode } from '../../document/testing/readers';
import { readCalls } from './fakeBridge';
import { launchBrowser, startServer, type StaticServer } from './harness';
import { browserMode, desktopMode, errorNotes, modes, profile, saveBy, seedAndOpen, toastNames, withApp, type Mode } from './pages';
import { screenshot } from './shots';

let server: StaticServer;
let browser: Browser;
let threePages: Uint8Array;
let encrypted: Uint8Array;
let noPages: Uint8Array;

beforeAll(async () => {
	server = await startServer();
	browser = await launchBrowser();
	// A chosen document: three US Letter pages, each naming its number.
	const doc = await PDFDocument.create();
	const font = await doc.embedFont(StandardFonts.Helvetica);
	for (let n = 1; n <= 3; n++) doc.addPage([612, 792]).drawText(`Angebot Seite ${n}`, { x: 72, y: 700, size: 14, font });
	threePages = await doc.save();
	noPages = await (await PDFDocument.create()).save({ addDefaultPage: false });
	encrypted = withTempFile(threePages, 'plain.pdf', (path) => {
		execFileSync('qpdf', ['--encrypt', '', 'owner', '256', '--', path, `${path}.enc.pdf`]);
		return new Uint8Array(readFileSync(`${path}.enc.pdf`));
	});
});
afterAll(async () => {
	await browser?.close();
	await server?.close();
});

const year = String(new Date().getFullYear());
const iban = 'DE02120300000000202051';
const button = (page: Page, name: string) => page.getByRole('button', { name, exact: true });
const preview = (page: Page) => page.getByTestId('qr-preview');
const actions = ['Bild kopieren', 'Bild speichern', 'PDF auf letzte Seite', 'An PDF anhängen', 'PDF speichern'];

/** The payload of the QR code in the preview, read from a screenshot of it. */
async function previewPayload(page: Page): Promise<string> {
	return zbarDecode(new Uint8Array(await page.getByTestId('qr-image').screenshot()));
}

function payload(amount: string, reference: string, message = ''): string {
	return ['BCD', '002', '1', 'SCT', '', profile.name, iban, amount, '', reference, message, ''].join('\n');
}

async function openTool(page: Page, values: Record<string, unknown> = { 'invoice-sender-profile': profile }) {
	await seedAndOpen(page, server.url, values, '/qr-code');
	await page.locator('#qr-reference').waitFor();
}

async function choosePdf(page: Page, mode: Mode, action: string, name: string) {
	return saveBy(page, mode, async () => {
		const [chooser] = await Promise.all([page.waitForEvent('filechooser'), button(page, action).click()]);
		await chooser.setFiles({ name, mimeType: 'application/pdf', buffer: Buffer.from(threePages) });
	});
}

const pageTexts = (pages: Awaited<ReturnType<typeof readPdf>>) => pages.map((p) => p.texts.map((t) => t.text).join(' | '));

describe('the QR tool', () => {
	it('shows a warning and no code without a profile', () =>
		withApp(browser, desktopMode, async (page) => {
			await openTool(page, {});
			expect(await page.getByRole('alert').innerText()).toContain('Bitte zuerst unter Meine Daten Name und IBAN hinterlegen.');
			expect(await page.locator('#qr-reference').inputValue()).toBe(`RE-${year}-001`);
			await page.locator('#qr-amount').fill('12');
			expect(await preview(page).innerText()).toBe('QR-Code erscheint hier');
			for (const name of actions) expect(await button(page, name).isDisabled()).toBe(true);
		})
	);

	it('updates the preview while the user types', () =>
		withApp(browser, desktopMode, async (page) => {
			await openTool(page, { 'invoice-sender-profile': profile, 'invoice-counter': { year, seq: 6 } });
			await page.getByTestId('qr-image').waitFor();
			for (const name of actions) expect(await button(page, name).isEnabled()).toBe(true);
			expect(await previewPayload(page)).toBe(payload('', `RE-${year}-007`));

			await page.locator('#qr-amount').fill('1234.5');
			await page.locator('#qr-message').fill('Beratung März');
			await expect.poll(() => preview(page).innerText()).toContain('1.234,50 €');
			expect((await preview(page).innerText()).split('\n')).toEqual([
				profile.name,
				profile.iban,
				'1.234,50 €',
				`RE-${year}-007`,
				'Beratung März'
			]);
			await expect.poll(() => previewPayload(page)).toBe(payload('EUR1234.50', `RE-${year}-007`, 'Beratung März'));
			await screenshot(page, 'qrtool-preview');

			await page.locator('#qr-amount').fill('0');
			await expect.poll(() => previewPayload(page)).toBe(payload('', `RE-${year}-007`, 'Beratung März'));
			expect(await preview(page).innerText()).not.toContain('€');
			await page.locator('#qr-amount').fill('');
			await page.locator('#qr-reference').fill('');
			await expect.poll(() => previewPayload(page)).toBe(payload('', '', 'Beratung März'));
			await page.locator('#qr-amount').fill('-5');
			await expect.poll(() => previewPayload(page)).toBe(payload('EUR-5.00', '', 'Beratung März'));
			expect(await preview(page).innerText()).toContain('-5,00 €');

			await button(page, '↻').click();
			expect(await page.locator('#qr-reference').inputValue()).toBe(`RE-${year}-007`);
			await expect.poll(() => previewPayload(page)).toBe(payload('EUR-5.00', `RE-${year}-007`, 'Beratung März'));
		})
	);

	it('offers no code while the amount field cannot read its text, and says why', () =>
		withApp(browser, desktopMode, async (page) => {
			await openTool(page);
			await page.getByTestId('qr-image').waitFor();
			const amount = page.locator('#qr-amount');
			// Chromium lets signs and marks through into a number field, not letters.
			await amount.focus();
			await page.keyboard.type('--5');
			expect(await amount.evaluate((e) => (e as HTMLInputElement).validity.badInput)).toBe(true);
			expect(await page.locator('#qr-amount-problem').textContent()).toBe('Bitte nur den Betrag eingeben, z. B. 1234,56.');
			expect(await amount.getAttribute('aria-invalid')).toBe('true');
			for (const name of actions) expect(await button(page, name).isDisabled()).toBe(true);
			expect(await page.getByTestId('qr-image').count()).toBe(0);
			expect(await preview(page).innerText()).toBe('QR-Code erscheint, sobald der Betrag lesbar ist');

			await amount.fill('12.5');
			await expect.poll(() => previewPayload(page)).toBe(payload('EUR12.50', `RE-${year}-001`));
			expect(await page.locator('#qr-amount-problem').count()).toBe(0);
			for (const name of actions) expect(await button(page, name).isEnabled()).toBe(true);
		})
	);

	it('asks in its code for the amount that the preview and the payment PDF print', () =>
		withApp(browser, desktopMode, async (page) => {
			await openTool(page);
			await page.getByTestId('qr-image').waitFor();
			// Each typed amount is a double just below its half cent.
			for (const [typed, printed, paid] of [
				['0.845', '0,85 €', 'EUR0.85'],
				['1.005', '1,01 €', 'EUR1.01'],
				['143.325', '143,33 €', 'EUR143.33']
			]) {
				await page.locator('#qr-amount').fill(typed);
				await expect.poll(() => previewPayload(page)).toBe(payload(paid, `RE-${year}-001`));
				expect((await preview(page).innerText()).split('\n')).toContain(printed);
			}
			const pdf = await saveBy(page, desktopMode, () => button(page, 'PDF speichern').click());
			const [block] = await readPdf(pdf.bytes);
			expect(block.texts.map((t) => t.text)).toContain('Betrag: 143,33 €');
			expect(jsqrDecode(renderPage(pdf.bytes, 1, 150, QR_AREA))?.payload).toBe(payload('EUR143.33', `RE-${year}-001`));
		})
	);

	it.each(modes)('saves the image, the payment PDF and the chosen PDF with the block $name', (mode) =>
		withApp(browser, mode, async (page, errors) => {
			await openTool(page);
			await page.locator('#qr-amount').fill('99.9');
			await page.locator('#qr-message').fill('Danke – bis bald');
			await page.getByTestId('qr-image').waitFor();

			const image = await saveBy(page, mode, () => button(page, 'Bild speichern').click());
			expect(image.name).toBe(`QR-RE-${year}-001.png`);
			const view = new DataView(image.bytes.buffer, image.bytes.byteOffset);
			expect([view.getUint32(16), view.getUint32(20)]).toEqual([512, 512]);
			expect(zbarDecode(image.bytes)).toBe(payload('EUR99.90', `RE-${year}-001`, 'Danke – bis bald'));

			const single = await saveBy(page, mode, () => button(page, 'PDF speichern').click());
			expect(single.name).toBe(`QR-RE-${year}-001.pdf`);
			const [payment] = await readPdf(single.bytes);
			expect([payment.width, payment.height]).toEqual([595.28, 841.89]);
			expect(payment.texts.map((t) => t.text)).toEqual([
				'Zahlungsinformationen',
				`Kontoinhaber: ${profile.name}`,
				`IBAN: ${profile.iban}`,
				'Betrag: 99,90 €',
				`Verwendungszweck: RE-${year}-001`,
				'Danke - bis bald',
				'Mit Banking-App scannen'
			]);

			const original = pageTexts(await readPdf(threePages));
			const stamped = await choosePdf(page, mode, 'PDF auf letzte Seite', 'Angebot.PDF');
			expect(stamped.name).toBe('Angebot.QR.pdf');
			const stampedPages = pageTexts(await readPdf(stamped.bytes));
			expect(stampedPages.slice(0, 2)).toEqual(original.slice(0, 2));
			expect(stampedPages[2]).toMatch(/^Angebot Seite 3 \| Zahlungsinformationen/);

			// The same file chosen again still runs the action.
			for (let i = 0; i < 2; i++) {
				const appended = await choosePdf(page, mode, 'An PDF anhängen', 'scan');
				const pages = await readPdf(appended.bytes);
				expect(pages.map((p) => [p.width, p.height])).toEqual([
					[612, 792],
					[612, 792],
					[612, 792],
					[595.28, 841.89]
				]);
				expect(pageTexts(pages).slice(0, 3)).toEqual(original);
				expect(pageTexts(pages)[3]).toMatch(/^Zahlungsinformationen/);
				if (mode.bridge) expect(appended.name).toBe(i === 0 ? 'scan.QR.pdf' : 'scan.QR-1.pdf');
				else expect(appended.name).toBe('scan.QR.pdf');
			}
			expect(errors).toEqual([]);
		})
	);

	it('names results "Zahlung" without a reference', () =>
		withApp(browser, desktopMode, async (page) => {
			await openTool(page);
			await page.locator('#qr-reference').fill('');
			await expect.poll(() => previewPayload(page)).toBe(payload('', ''));
			expect((await saveBy(page, desktopMode, () => button(page, 'PDF speichern').click())).name).toBe('QR-Zahlung.pdf');
			const image = await saveBy(page, desktopMode, () => button(page, 'Bild speichern').click());
			expect(image.name).toBe('QR-Zahlung.png');
		})
	);

	it('makes the image but no PDF for a message the PDF fonts cannot draw, and says why', () =>
		withApp(browser, desktopMode, async (page, errors) => {
			await openTool(page);
			await page.locator('#qr-message').fill('Danke 🎉');
			await expect.poll(() => previewPayload(page)).toBe(payload('', `RE-${year}-001`, 'Danke 🎉'));
			const note = '„🎉“ (U+1F389) im Feld „Verwendungszweck“ kann im PDF nicht gedruckt werden.';
			const notes: string[] = [];
			for (const action of ['PDF speichern', 'PDF auf letzte Seite', 'An PDF anhängen']) {
				const failures = errors.length;
				if (action === 'PDF speichern') await button(page, action).click();
				else {
					const [chooser] = await Promise.all([page.waitForEvent('filechooser'), button(page, action).click()]);
					await chooser.setFiles({ name: 'a.pdf.pdf', mimeType: 'application/pdf', buffer: Buffer.from(threePages) });
				}
				await expect.poll(() => errors.length).toBeGreaterThan(failures);
				notes.push(note);
				await expect.poll(() => errorNotes(page)).toEqual(notes);
			}
			expect((await readCalls(page)).filter((c) => c.cmd === 'plugin:fs|write_file')).toEqual([]);
			expect(await toastNames(page)).toEqual([]);
			const image = await saveBy(page, desktopMode, () => button(page, 'Bild speichern').click());
			expect(zbarDecode(image.bytes)).toBe(payload('', `RE-${year}-001`, 'Danke 🎉'));
		})
	);

	it.each([
		{ name: 'a file that is no PDF', file: 'notiz.pdf', bytes: () => Buffer.from('Hallo, ich bin kein PDF.'), says: 'ist keine lesbare PDF-Datei.' },
		{ name: 'a file that holds only a PDF header', file: 'kopf.pdf', bytes: () => Buffer.from('%PDF-1.4\n'), says: 'ist keine lesbare PDF-Datei.' },
		{ name: 'an encrypted PDF', file: 'geheim.pdf', bytes: () => Buffer.from(encrypted), says: 'ist verschlüsselt und kann nicht geändert werden.' },
		{ name: 'a PDF without pages', file: 'leer.pdf', bytes: () => Buffer.from(noPages), says: 'hat keine Seiten.', only: 'PDF auf letzte Seite' }
	])('says that the block cannot be added to $name, and makes no file', ({ file, bytes, says, only }) =>
		withApp(browser, browserMode, async (page) => {
			await openTool(page);
			await page.getByTestId('qr-image').waitFor();
			const downloads: string[] = [];
			page.on('download', (d) => downloads.push(d.suggestedFilename()));
			const notes: string[] = [];
			for (const action of only ? [only] : ['PDF auf letzte Seite', 'An PDF anhängen']) {
				const [chooser] = await Promise.all([page.waitForEvent('filechooser'), button(page, action).click()]);
				await chooser.setFiles({ name: file, mimeType: 'application/pdf', buffer: bytes() });
				notes.push(`„${file}“ ${says}`);
				await expect.poll(() => errorNotes(page)).toEqual(notes);
			}
			expect(downloads).toEqual([]);
		})
	);

	it('copies the image to the clipboard', () =>
		withApp(
			browser,
			desktopMode,
			async (page) => {
				await openTool(page);
				await page.getByTestId('qr-image').waitFor();
				await button(page, 'Bild kopieren').click();
				const bytes = await page.waitForFunction(async () => {
					const items = await navigator.clipboard.read();
					const item = items.find((i) => i.types.includes('image/png'));
					if (!item) return null;
					return [...new Uint8Array(await (await item.getType('image/png')).arrayBuffer())];
				});
				const png = Uint8Array.from((await bytes.jsonValue()) as number[]);
				expect(zbarDecode(png)).toBe(payload('', `RE-${year}-001`));
				expect(await toastNames(page)).toEqual([]);
			},
			['clipboard-read', 'clipboard-write']
		)
	);
});
