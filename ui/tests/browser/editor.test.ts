import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { jsqrDecode, pdfInfo, pdfToText, qpdfCheck, renderPage } from '../../document/testing/readers';
import { readCalls, readFiles } from './fakeBridge';
import { servedApp } from './harness';
import { browserMode, customers, desktopMode, errorNotes, modes, profile, saveBy, seedAndOpen, services, toastNames, withApp } from './pages';
import { screenshot } from './shots';

const app = servedApp();

const year = String(new Date().getFullYear());
const summary = (page: Page) => page.getByTestId('summary').innerText();
const button = (page: Page, name: string) => page.getByRole('button', { name, exact: true });

async function saveProfileOnItsPage(page: Page, fields: Record<string, string>) {
	await page.goto(app.server.url + '/meine-daten');
	for (const [id, value] of Object.entries(fields)) await page.locator(`#${id}`).fill(value);
	await button(page, 'Speichern').click();
	await page.getByText('✓ Gespeichert').waitFor();
}

async function pick(page: Page, opener: string, entry: string) {
	await button(page, opener).click();
	const dialog = page.getByRole('dialog');
	await dialog.getByRole('button', { name: new RegExp(entry) }).click();
	await expect.poll(() => dialog.count()).toBe(0);
}

/** Adds an empty position and types its quantity (as the number field's value, "1.5") and its price ("40,05"). */
async function addPosition(page: Page, qty: string, price: string) {
	await button(page, '+ Leere Position').click();
	const row = page.locator('tbody tr').last();
	await row.locator('input[type=number]').fill(qty);
	await row.locator('input[inputmode=decimal]').fill(price);
}

describe('the main road', () => {
	it.each(modes)('composes, saves, reopens and exports an invoice $name', (mode) =>
		withApp(app.browser, mode, async (page, errors) => {
			await saveProfileOnItsPage(page, {
				name: profile.name,
				street: profile.street,
				zip: profile.zip,
				city: profile.city,
				iban: profile.iban
			});
			await page.evaluate(
				([c, s]) => {
					localStorage.setItem('invoice-kunden', JSON.stringify(c));
					localStorage.setItem('invoice-leistungen', JSON.stringify(s));
				},
				[customers, services]
			);
			await page.getByRole('link', { name: 'Rechnung', exact: true }).click();
			await expect.poll(() => page.locator('h1').innerText()).toBe('Neue Rechnung');
			expect(await page.locator('#inv-number').inputValue()).toBe(`RE-${year}-001`);
			expect(await button(page, 'Rechnung erstellen').isDisabled()).toBe(true);

			await pick(page, 'Aus Kundenliste', 'Kunden GmbH');
			expect(await page.locator('#client-name').inputValue()).toBe('Kunden GmbH');
			expect(await page.locator('#client-city').inputValue()).toBe('Berlin');
			await pick(page, '+ Aus Katalog', 'Beratung');
			await pick(page, '+ Aus Katalog', 'Fachbuch');
			await page.locator('tbody tr').nth(1).locator('input[type=number]').fill('2');
			await page.locator('#inv-date').fill('2026-03-02');
			await page.locator('#due-days').fill('21');

			expect((await summary(page)).split('\n').filter(Boolean)).toEqual([
				'Nettobetrag',
				'200,00 €',
				'zzgl. 7% MwSt.',
				'7,00 €',
				'zzgl. 19% MwSt.',
				'19,00 €',
				'Gesamtbetrag',
				'226,00 €'
			]);
			await screenshot(page, `editor-main-road-${mode.bridge ? 'desktop' : 'browser'}`);

			await button(page, 'Rechnung erstellen').click();
			await page.getByText('✓ Gespeichert').waitFor();
			expect(await page.locator('h1').innerText()).toBe('Bestehende Rechnung');
			expect(await page.locator('.badge').innerText()).toBe('Bearbeitung');

			await page.getByRole('link', { name: 'Bisherige Rechnungen' }).click();
			const row = page.locator('tbody tr');
			await expect.poll(() => row.count()).toBe(1);
			const cells = await row.locator('td').allInnerTexts();
			expect(cells.slice(0, 4)).toEqual([`RE-${year}-001`, '02.03.2026', 'Kunden GmbH', '226,00 €']);

			await button(page, 'Öffnen').click();
			await expect.poll(() => page.locator('h1').innerText()).toBe('Bestehende Rechnung');
			expect(await page.locator('#due-days').inputValue()).toBe('21');
			expect(await page.locator('#inv-date').inputValue()).toBe('2026-03-02');
			expect(await page.evaluate(() => localStorage.getItem('invoice-load-draft'))).toBeNull();

			const pdf = await saveBy(page, mode, () => button(page, 'PDF erzeugen').click());
			expect(pdf.name).toBe(`Rechnung-RE-${year}-001.pdf`);
			expect(pdfInfo(pdf.bytes).Pages).toBe('1');
			qpdfCheck(pdf.bytes);
			const text = pdfToText(pdf.bytes);
			for (const expected of [
				`RE-${year}-001`,
				'02.03.2026',
				'23.03.2026',
				'Kunden GmbH',
				'zzgl. 7% MwSt.',
				'7,00 €',
				'226,00 €',
				'Bitte überweisen Sie den Gesamtbetrag bis zum 23.03.2026'
			])
				expect(text).toContain(expected);
			const qr = jsqrDecode(renderPage(pdf.bytes, 1, 150));
			expect(qr?.payload).toBe(
				['BCD', '002', '1', 'SCT', '', profile.name, 'DE02120300000000202051', 'EUR226.00', '', `RE-${year}-001`, '', ''].join(
					'\n'
				)
			);
			if (mode.bridge) expect(await toastNames(page)).toEqual([pdf.name]);
			expect(errors).toEqual([]);
		})
	);

	it('computes no VAT for a small business', () =>
		withApp(app.browser, desktopMode, async (page) => {
			await seedAndOpen(
				page,
				app.server.url,
				{ 'invoice-sender-profile': { ...profile, kleinunternehmer: true }, 'invoice-leistungen': services },
				'/rechnung'
			);
			await page.locator('#client-name').fill('Kunden GmbH');
			await pick(page, '+ Aus Katalog', 'Beratung');
			await pick(page, '+ Aus Katalog', 'Fachbuch');
			expect(await page.locator('tbody select').count()).toBe(0);
			expect(await page.locator('tbody td:nth-child(5)').allInnerTexts()).toEqual(['–', '–']);
			expect((await summary(page)).split('\n').filter(Boolean)).toEqual([
				'Nettobetrag',
				'150,00 €',
				'Gesamtbetrag',
				'150,00 €',
				'Gemäß §19 UStG wird keine Umsatzsteuer berechnet.'
			]);
			const pdf = await saveBy(page, desktopMode, () => button(page, 'PDF erzeugen').click());
			expect(jsqrDecode(renderPage(pdf.bytes, 1, 150))?.payload).toContain('\nEUR150.00\n');
			expect(pdfToText(pdf.bytes)).toContain('Gemäß §19 UStG wird keine Umsatzsteuer berechnet.');
		})
	);

	it('asks in the PDF’s code for the total that the editor, the PDF and the archive show', () =>
		withApp(app.browser, desktopMode, async (page) => {
			await seedAndOpen(page, app.server.url, { 'invoice-sender-profile': { ...profile, kleinunternehmer: true } }, '/rechnung');
			await page.locator('#client-name').fill('Kunden GmbH');
			// 1.5 × 95.55 is the double just below 143.325
			await addPosition(page, '1.5', '95,55');
			expect((await summary(page)).split('\n').filter(Boolean).slice(0, 4)).toEqual(['Nettobetrag', '143,33 €', 'Gesamtbetrag', '143,33 €']);
			const pdf = await saveBy(page, desktopMode, () => button(page, 'PDF erzeugen').click());
			expect(jsqrDecode(renderPage(pdf.bytes, 1, 150))?.payload.split('\n')[7]).toBe('EUR143.33');
			expect(pdfToText(pdf.bytes)).toMatch(/Gesamtbetrag +143,33 €/);
			await button(page, 'Rechnung erstellen').click();
			await page.getByText('✓ Gespeichert').waitFor();
			await page.getByRole('link', { name: 'Bisherige Rechnungen' }).click();
			await expect.poll(() => page.locator('tbody tr td').nth(3).innerText()).toBe('143,33 €');
		})
	);

	// 1.5 × 40.05 is 60.075 exactly; in doubles it is 60.074999999999996, a cent short once rounded.
	it.each([
		{
			name: 'a small business',
			sender: { ...profile, kleinunternehmer: true },
			lines: ['Nettobetrag', '60,08 €', 'Gesamtbetrag', '60,08 €', 'Gemäß §19 UStG wird keine Umsatzsteuer berechnet.'],
			pdfLines: [/Nettobetrag +60,08 €/, /Gesamtbetrag +60,08 €/],
			grossTotal: 60.075,
			archived: '60,08 €',
			qrAmount: 'EUR60.08'
		},
		{
			name: 'at 19 %',
			sender: profile,
			lines: ['Nettobetrag', '60,08 €', 'zzgl. 19% MwSt.', '11,41 €', 'Gesamtbetrag', '71,49 €'],
			pdfLines: [/Nettobetrag +60,08 €/, /zzgl\. 19% MwSt\. +11,41 €/, /Gesamtbetrag +71,49 €/],
			grossTotal: 71.48925,
			archived: '71,49 €',
			qrAmount: 'EUR71.49'
		}
	])('rounds 1,5 × 40,05 € once, from the exact 60,075 €, wherever it is written: $name', ({ sender, lines, pdfLines, grossTotal, archived, qrAmount }) =>
		withApp(app.browser, desktopMode, async (page, errors) => {
			await seedAndOpen(page, app.server.url, { 'invoice-sender-profile': sender }, '/rechnung');
			await page.locator('#client-name').fill('Kunden GmbH');
			await addPosition(page, '1.5', '40,05');
			await page.locator('tbody input[placeholder=Leistungsbeschreibung]').fill('Beratung');
			expect(await page.locator('tbody td:nth-child(6)').innerText()).toBe('60,08 €');
			expect((await summary(page)).split('\n').filter(Boolean)).toEqual(lines);

			const pdf = await saveBy(page, desktopMode, () => button(page, 'PDF erzeugen').click());
			const text = pdfToText(pdf.bytes);
			expect(text.split('\n').find((line) => line.includes('Beratung'))).toMatch(/ 1,50 Stk\. +40,05 € +60,08 €$/);
			for (const line of pdfLines) expect(text).toMatch(line);
			expect(jsqrDecode(renderPage(pdf.bytes, 1, 150))?.payload.split('\n')[7]).toBe(qrAmount);

			await button(page, 'Rechnung erstellen').click();
			await page.getByText('✓ Gespeichert').waitFor();
			const [entry] = await page.evaluate(() => JSON.parse(localStorage.getItem('invoice-saved')!));
			expect(entry.grossTotal).toBe(grossTotal);
			await page.getByRole('link', { name: 'Bisherige Rechnungen' }).click();
			await expect.poll(() => page.locator('tbody tr td').nth(3).innerText()).toBe(archived);
			expect(errors).toEqual([]);
		})
	);
});

describe('the editor', () => {
	it('warns about a missing profile and keeps both actions disabled', () =>
		withApp(app.browser, desktopMode, async (page) => {
			await seedAndOpen(page, app.server.url, { 'invoice-sender-profile': { ...profile, iban: '' } }, '/rechnung');
			const alert = page.getByRole('alert');
			expect(await alert.innerText()).toContain('Bitte zuerst unter Meine Daten Name und IBAN hinterlegen.');
			expect(await page.locator('.card').first().isVisible()).toBe(true);
			expect(await page.getByText('Noch keine Positionen.', { exact: false }).isVisible()).toBe(true);
			expect(await button(page, 'Aus Kundenliste').count()).toBe(0);
			expect(await button(page, '+ Aus Katalog').count()).toBe(0);
			await page.locator('#client-name').fill('Kunden GmbH');
			await button(page, '+ Leere Position').click();
			expect(await button(page, 'Rechnung erstellen').isDisabled()).toBe(true);
			expect(await button(page, 'PDF erzeugen').isDisabled()).toBe(true);
			await button(page, 'Meine Daten öffnen').click();
			await page.waitForURL('**/meine-daten');
			await page.goBack();
			await page.waitForURL('**/rechnung');
		})
	);

	it('enables the actions only with a recipient, a position and a valid invoice date', () =>
		withApp(app.browser, desktopMode, async (page) => {
			await seedAndOpen(page, app.server.url, { 'invoice-sender-profile': profile }, '/rechnung');
			const save = button(page, 'Rechnung erstellen');
			const remove = page.locator('tbody button');
			await button(page, '+ Leere Position').click();
			expect(await save.isDisabled()).toBe(true);
			expect(await remove.isDisabled()).toBe(true);
			await page.locator('#client-name').fill('   ');
			expect(await save.isEnabled()).toBe(true);
			await page.locator('#inv-date').fill('');
			expect(await save.isDisabled()).toBe(true);
			expect(await button(page, 'PDF erzeugen').isDisabled()).toBe(true);
			await page.locator('#inv-date').fill('2026-12-31');
			expect(await save.isEnabled()).toBe(true);
			await button(page, '+ Leere Position').click();
			expect(await remove.evaluateAll((b) => b.map((x) => (x as HTMLButtonElement).disabled))).toEqual([false, false]);
			await remove.first().click();
			expect(await remove.count()).toBe(1);
			expect(await remove.isDisabled()).toBe(true);
		})
	);

	it('says why a date does not read, and forgets the unread text on "Zurücksetzen"', () =>
		withApp(app.browser, desktopMode, async (page) => {
			const draft = {
				number: 'RE-0026-001',
				date: '0026-03-07',
				dueDate: '0026-03-21',
				client: { name: 'Kunden GmbH', street: '', zip: '', city: '', country: 'Deutschland' },
				items: [{ id: 'i1', desc: 'Beratung', qty: 1, unit: 'Std.', price: 100, vatRate: 19 }],
				sender: profile
			};
			// An invoice archived with a two-digit year comes back marked, not ready to print again.
			await seedAndOpen(page, app.server.url, { 'invoice-sender-profile': profile, 'invoice-load-draft': draft }, '/rechnung');
			const save = button(page, 'Rechnung erstellen');
			await expect.poll(() => page.locator('#inv-date-problem').textContent()).toBe('Jahr bitte vierstellig, z. B. 2026.');
			expect(await page.locator('#inv-date').getAttribute('aria-invalid')).toBe('true');
			expect(await save.isDisabled()).toBe(true);
			await page.locator('#inv-date').fill('2026-03-07');
			expect(await page.locator('#inv-date-problem').count()).toBe(0);
			expect(await save.isEnabled()).toBe(true);

			const serviceDate = page.locator('#svc-date');
			// One part of the date only: the field shows it but holds no date.
			await serviceDate.focus();
			await page.keyboard.type('12');
			expect(await serviceDate.evaluate((e) => (e as HTMLInputElement).validity.badInput)).toBe(true);
			expect(await page.locator('#svc-date-problem').textContent()).toBe('Kein gültiges Datum (TT.MM.JJJJ).');
			expect(await save.isDisabled()).toBe(true);
			expect(await button(page, 'PDF erzeugen').isDisabled()).toBe(true);

			await button(page, 'Zurücksetzen').click();
			expect(await serviceDate.evaluate((e) => (e as HTMLInputElement).validity.badInput)).toBe(false);
			expect(await page.locator('#svc-date-problem').count()).toBe(0);
			await page.locator('#client-name').fill('Kunden GmbH');
			await button(page, '+ Leere Position').click();
			expect(await save.isEnabled()).toBe(true);
		})
	);

	it('reads prices as typed and shows catalogue prices with all their decimals', () =>
		withApp(app.browser, desktopMode, async (page) => {
			await seedAndOpen(page, app.server.url, { 'invoice-sender-profile': profile, 'invoice-leistungen': services }, '/rechnung');
			await pick(page, '+ Aus Katalog', 'Pauschale');
			const price = page.locator('tbody input[inputmode=decimal]');
			expect(await price.inputValue()).toBe('8,4033613445');
			expect(await page.locator('tbody td:nth-child(6)').innerText()).toBe('8,40 €');
			const grossTotal = async () => (await summary(page)).split('\n').filter(Boolean).at(-1);
			// Typed key by key, the text stays as typed; leaving the field shows the display form.
			for (const [typed, total, gross, left] of [
				['12.5', '12,50 €', '14,88 €', '12,5'],
				['12,50', '12,50 €', '14,88 €', '12,5'],
				['1.234,56', '1.234,56 €', '1.469,13 €', '1234,56'],
				['2.500,00', '2.500,00 €', '2.975,00 €', '2500'],
				['1.2', '1,20 €', '1,43 €', '1,2'],
				['', '0,00 €', '0,00 €', '0']
			]) {
				await price.fill('');
				await price.pressSequentially(typed);
				expect(await price.inputValue()).toBe(typed);
				expect(await page.locator('tbody td:nth-child(6)').innerText()).toBe(total);
				expect(await grossTotal()).toBe(gross);
				await price.blur();
				expect(await price.inputValue()).toBe(left);
				expect(await grossTotal()).toBe(gross);
			}
			await price.fill('12,5');
			await page.locator('tbody input[type=number]').fill('');
			expect(await page.locator('tbody td:nth-child(6)').innerText()).toBe('0,00 €');
		})
	);

	it('suggests the next number after the last saved one, also downwards', () =>
		withApp(app.browser, desktopMode, async (page) => {
			await seedAndOpen(page, app.server.url, { 'invoice-sender-profile': profile }, '/rechnung');
			await page.locator('#client-name').fill('Kunden GmbH');
			await button(page, '+ Leere Position').click();
			for (const n of ['010', '003']) {
				await page.locator('#inv-number').fill(`RE-${year}-${n}`);
				await button(page, 'Rechnung erstellen').click();
			}
			await button(page, '↻').click();
			expect(await page.locator('#inv-number').inputValue()).toBe(`RE-${year}-004`);
			expect(await page.locator('h1').innerText()).toBe('Neue Rechnung');
			expect(await page.locator('#client-name').inputValue()).toBe('Kunden GmbH');
			await button(page, 'Zurücksetzen').click();
			expect(await page.locator('#client-name').inputValue()).toBe('');
			expect(await page.locator('tbody tr').count()).toBe(0);
			expect(await page.locator('#due-days').inputValue()).toBe('14');
			expect(await page.locator('#inv-number').inputValue()).toBe(`RE-${year}-004`);
			const saved = await page.evaluate(() => JSON.parse(localStorage.getItem('invoice-saved')!));
			expect(saved.map((e: { data: { number: string } }) => e.data.number)).toEqual([`RE-${year}-003`, `RE-${year}-010`]);
		})
	);

	it('writes Rechnung-{number}-1.pdf when the name is taken, and keeps unsafe characters out of the name', () =>
		withApp(app.browser, { name: 'desktop', bridge: { files: ['Rechnung-RE-7.pdf'] } }, async (page) => {
			await seedAndOpen(page, app.server.url, { 'invoice-sender-profile': profile }, '/rechnung');
			await page.locator('#client-name').fill('Kunden GmbH');
			await button(page, '+ Leere Position').click();
			await page.locator('#inv-number').fill('RE-7');
			const mode = { name: 'desktop', bridge: {} };
			expect((await saveBy(page, mode, () => button(page, 'PDF erzeugen').click())).name).toBe('Rechnung-RE-7-1.pdf');
			await page.locator('#inv-number').fill('../RE/8');
			const unsafe = await saveBy(page, mode, () => button(page, 'PDF erzeugen').click());
			expect(unsafe.name).toBe('Rechnung-..-RE-8.pdf');
			expect(pdfToText(unsafe.bytes)).toContain('Verwendungszweck: ../RE/8');
			const writes = (await readCalls(page)).filter((c) => c.cmd === 'plugin:fs|write_file');
			expect(writes.map((c) => decodeURIComponent(c.headers.path))).toEqual(['Rechnung-RE-7-1.pdf', 'Rechnung-..-RE-8.pdf']);
			expect(Object.keys(await readFiles(page)).sort()).toEqual(['Rechnung-..-RE-8.pdf', 'Rechnung-RE-7-1.pdf', 'Rechnung-RE-7.pdf']);
		})
	);

	it.each([
		{
			name: "a letter of the recipient's name in the desktop host",
			mode: desktopMode,
			fill: { '#client-name': 'Wąsik sp. z o.o.' },
			sender: profile,
			note: '„ą“ (U+0105) im Feld „Name / Firma“ kann im PDF nicht gedruckt werden.'
		},
		{
			name: 'an emoji in a description in a plain browser',
			mode: browserMode,
			fill: { '#client-name': 'Kunden GmbH', 'tbody input[placeholder=Leistungsbeschreibung]': 'Ausflug 🚀' },
			sender: profile,
			note: '„🚀“ (U+1F680) im Feld „Beschreibung“ in Position 1 kann im PDF nicht gedruckt werden.'
		},
		{
			name: "a letter of the sender's name",
			mode: desktopMode,
			fill: { '#client-name': 'Kunden GmbH' },
			sender: { ...profile, name: 'Şahin Danışmanlık' },
			note: '„Ş“ (U+015E) im Feld „Name / Firma“ unter „Meine Daten“ kann im PDF nicht gedruckt werden.'
		}
	])('says which character of which field the PDF cannot print, and makes no file: $name', ({ mode, fill, sender, note }) =>
		withApp(app.browser, mode, async (page, errors) => {
			await seedAndOpen(page, app.server.url, { 'invoice-sender-profile': sender }, '/rechnung');
			const downloads: string[] = [];
			page.on('download', (d) => downloads.push(d.suggestedFilename()));
			await button(page, '+ Leere Position').click();
			for (const [selector, text] of Object.entries(fill)) await page.locator(selector).fill(text);
			await button(page, 'PDF erzeugen').click();
			await expect.poll(() => errorNotes(page)).toEqual([note]);
			expect(errors.some((e) => e.startsWith('Invoice PDF generation failed'))).toBe(true);
			await expect.poll(() => button(page, 'PDF erzeugen').isEnabled()).toBe(true);
			await screenshot(page, `editor-pdf-failure-${mode.bridge ? 'desktop' : 'browser'}`);
			expect(await toastNames(page)).toEqual([]);
			expect(downloads).toEqual([]);
			if (mode.bridge) expect((await readCalls(page)).filter((c) => c.cmd === 'plugin:fs|write_file')).toEqual([]);
			await page.locator('.fixed [role=alert]').getByRole('button', { name: 'Schließen' }).click();
			expect(await errorNotes(page)).toEqual([]);
		})
	);
});

describe('the question before an archived invoice is replaced', () => {
	const question = (page: Page) => page.getByText(`Rechnung RE-${year}-001 ist schon im Archiv. Ersetzen?`);
	const savedNote = (page: Page) => page.getByText('✓ Gespeichert');
	const focused = (page: Page) => page.evaluate(() => document.activeElement?.textContent?.trim());
	const archivedNumbers = (page: Page) =>
		page.evaluate(() => JSON.parse(localStorage.getItem('invoice-saved')!).map((e: { data: { number: string } }) => e.data.number));

	it('takes the focus on "Abbrechen", answers Escape with it and stands without an earlier "✓ Gespeichert"', () =>
		withApp(app.browser, desktopMode, async (page) => {
			await page.clock.install();
			await seedAndOpen(page, app.server.url, { 'invoice-sender-profile': profile, 'invoice-kunden': customers }, '/rechnung');
			// From here on time moves only when the test says so: the confirmation stays until it is taken away.
			await page.clock.pauseAt(Date.now() + 60_000);
			await page.locator('#client-name').fill('Kunden GmbH');
			await button(page, '+ Leere Position').click();
			await page.locator('#inv-number').fill(`RE-${year}-001`);
			await button(page, 'Rechnung erstellen').click();
			await savedNote(page).waitFor();

			// The form now shows another invoice under another number, moved onto the archived one.
			await button(page, 'Zurücksetzen').click();
			await page.locator('#client-name').fill('Andere AG');
			await button(page, '+ Leere Position').click();
			await page.locator('#inv-number').fill(`RE-${year}-001`);
			await button(page, 'Rechnung erstellen').click();
			await question(page).waitFor();
			expect(await savedNote(page).count()).toBe(0);
			expect(await focused(page)).toBe('Abbrechen');

			await page.keyboard.press('Escape');
			expect(await question(page).count()).toBe(0);
			expect(await focused(page)).toBe('Rechnung erstellen');
			await page.clock.runFor(2000);
			expect(await savedNote(page).count()).toBe(0);

			// Enter on the focused answer changes nothing either.
			await page.keyboard.press('Enter');
			await question(page).waitFor();
			expect(await focused(page)).toBe('Abbrechen');
			await page.keyboard.press('Enter');
			expect(await question(page).count()).toBe(0);

			// Escape with a picker over the page leaves the question standing.
			await button(page, 'Rechnung erstellen').click();
			await button(page, 'Aus Kundenliste').click();
			await page.keyboard.press('Escape');
			expect(await question(page).count()).toBe(1);
			await page.getByRole('dialog').getByRole('button', { name: 'Schließen' }).first().click();

			expect(await archivedNumbers(page)).toEqual([`RE-${year}-001`]);
			expect(await page.evaluate(() => JSON.parse(localStorage.getItem('invoice-saved')!)[0].data.client.name)).toBe('Kunden GmbH');
			await button(page, 'Ersetzen').click();
			await savedNote(page).waitFor();
			expect(await question(page).count()).toBe(0);
			expect(await page.evaluate(() => JSON.parse(localStorage.getItem('invoice-saved')!)[0].data.client.name)).toBe('Andere AG');

			// A question left behind by a save under another number does not come back on its own.
			await button(page, 'Zurücksetzen').click();
			await page.locator('#client-name').fill('Dritte KG');
			await button(page, '+ Leere Position').click();
			await page.locator('#inv-number').fill(`RE-${year}-001`);
			await button(page, 'Rechnung erstellen').click();
			await question(page).waitFor();
			await page.locator('#inv-number').fill(`RE-${year}-005`);
			await button(page, 'Rechnung erstellen').click();
			await page.locator('#inv-number').fill(`RE-${year}-001`);
			expect(await question(page).count()).toBe(0);
			expect(await button(page, 'Rechnung erstellen').count()).toBe(1);
			expect(await archivedNumbers(page)).toEqual([`RE-${year}-005`, `RE-${year}-001`]);
		}));
});
