import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { servedApp } from './harness';
import { screenshot } from './shots';
import { desktopMode, errorNotes, profile, refuseWritesOf, seedAndOpen, withApp } from './pages';

const app = servedApp();

function entry(id: string, number: string, client: string, grossTotal: number, date = '2026-03-07') {
	return {
		id,
		// 00:30 in Berlin on 15 December, still 14 December in UTC.
		savedAt: '2026-12-14T23:30:00.000Z',
		grossTotal,
		data: {
			number,
			date,
			dueDate: '2026-03-21',
			client: { name: client, street: '', zip: '', city: '', country: 'Deutschland' },
			items: [{ id: `${id}-1`, desc: 'Beratung', qty: 1, unit: 'Std.', price: grossTotal, vatRate: 0 }],
			sender: profile
		}
	};
}

const archive = [
	entry('a', 'RE-2026-003', 'Alpha GmbH', 1234.5),
	entry('b', 'RE-2026-002', 'Beta AG', 10.005),
	entry('c', 'RE-2026-001', 'Gamma KG', 0.1 + 0.2, '2026-01-01')
];

const rows = (page: Page) => page.locator('tbody tr');
const rowTexts = (page: Page) => rows(page).evaluateAll((r) => r.map((x) => [...x.querySelectorAll('td')].slice(0, 5).map((td) => td.textContent?.trim())));
const stored = (page: Page) => page.evaluate(() => localStorage.getItem('invoice-saved'));

describe('the archive page', () => {
	it.each([
		['no archive', {}],
		['an empty archive', { 'invoice-saved': [] }]
	])('shows the hint with %s', (_, values) =>
		withApp(app.browser, desktopMode, async (page) => {
			await seedAndOpen(page, app.server.url, values, '/bisherige-rechnungen');
			await page.getByText('Noch keine Rechnungen gespeichert.', { exact: false }).waitFor();
			expect(await page.locator('.card p').innerText()).toBe(
				'Noch keine Rechnungen gespeichert. Erstelle eine Rechnung und klicke auf „Rechnung erstellen“.'
			);
			expect(await page.locator('table').count()).toBe(0);
		})
	);

	it('lists the entries in stored order with local dates and rounded amounts', () =>
		withApp(app.browser, desktopMode, async (page) => {
			await seedAndOpen(page, app.server.url, { 'invoice-saved': archive }, '/bisherige-rechnungen');
			await expect.poll(() => rows(page).count()).toBe(3);
			expect(await rowTexts(page)).toEqual([
				['RE-2026-003', '07.03.2026', 'Alpha GmbH', '1.234,50 €', '15.12.2026'],
				['RE-2026-002', '07.03.2026', 'Beta AG', '10,01 €', '15.12.2026'],
				['RE-2026-001', '01.01.2026', 'Gamma KG', '0,30 €', '15.12.2026']
			]);
		})
	);

	it('asks for confirmation in one row at a time before deleting', () =>
		withApp(app.browser, desktopMode, async (page) => {
			await seedAndOpen(page, app.server.url, { 'invoice-saved': archive }, '/bisherige-rechnungen');
			await expect.poll(() => rows(page).count()).toBe(3);
			const confirm = page.getByRole('button', { name: 'Bestätigen' });
			await rows(page).nth(0).getByRole('button', { name: '×' }).click();
			await rows(page).nth(1).getByRole('button', { name: '×' }).click();
			expect(await confirm.count()).toBe(1);
			expect(await rows(page).nth(1).getByRole('button', { name: 'Bestätigen' }).count()).toBe(1);
			expect(await rows(page).nth(0).getByRole('button', { name: '×' }).count()).toBe(1);

			const before = await stored(page);
			await page.getByRole('button', { name: 'Abbrechen' }).click();
			expect(await confirm.count()).toBe(0);
			expect(await stored(page)).toBe(before);

			await rows(page).nth(1).getByRole('button', { name: '×' }).click();
			await confirm.click();
			expect((await rowTexts(page)).map((r) => r[0])).toEqual(['RE-2026-003', 'RE-2026-001']);
			expect(JSON.parse((await stored(page))!).map((e: { id: string }) => e.id)).toEqual(['a', 'c']);

			for (let left = 2; left > 0; left--) {
				await rows(page).first().getByRole('button', { name: '×' }).click();
				await confirm.click();
			}
			await page.getByText('Noch keine Rechnungen gespeichert.', { exact: false }).waitFor();
			expect(await stored(page)).toBe('[]');
			expect(await page.evaluate(() => localStorage.getItem('invoice-counter'))).toBeNull();
		})
	);

	it('opens an entry in the editor, and a save under its number keeps its place', () =>
		withApp(app.browser, desktopMode, async (page) => {
			await seedAndOpen(page, app.server.url, { 'invoice-saved': archive, 'invoice-sender-profile': profile }, '/bisherige-rechnungen');
			await rows(page).nth(1).getByRole('button', { name: 'Öffnen' }).click();
			await page.waitForURL('**/rechnung');
			await expect.poll(() => page.locator('h1').innerText()).toBe('Bestehende Rechnung');
			expect(await page.locator('#inv-number').inputValue()).toBe('RE-2026-002');
			expect(await page.locator('#due-days').inputValue()).toBe('14');
			expect(await page.evaluate(() => localStorage.getItem('invoice-load-draft'))).toBeNull();

			await page.goBack();
			await page.waitForURL('**/bisherige-rechnungen');
			await expect.poll(() => rows(page).count()).toBe(3);
			await page.goForward();
			// The hand-over was taken: the editor opens with a new invoice now.
			await expect.poll(() => page.locator('h1').innerText()).toBe('Neue Rechnung');

			await page.goBack();
			await rows(page).nth(1).getByRole('button', { name: 'Öffnen' }).click();
			await expect.poll(() => page.locator('h1').innerText()).toBe('Bestehende Rechnung');
			await page.locator('#client-name').fill('Beta AG & Co.');
			await page.getByRole('button', { name: 'Rechnung erstellen' }).click();
			await page.getByText('✓ Gespeichert').waitFor();
			await page.getByRole('button', { name: '↻' }).click();
			expect(await page.locator('h1').innerText()).toBe('Neue Rechnung');
			await page.locator('#inv-number').fill('RE-2026-009');
			await page.getByRole('button', { name: 'Rechnung erstellen' }).click();

			await page.getByRole('link', { name: 'Bisherige Rechnungen' }).click();
			await expect.poll(() => rows(page).count()).toBe(4);
			const texts = await rowTexts(page);
			expect(texts.map((r) => [r[0], r[2]])).toEqual([
				['RE-2026-009', 'Beta AG & Co.'],
				['RE-2026-003', 'Alpha GmbH'],
				['RE-2026-002', 'Beta AG & Co.'],
				['RE-2026-001', 'Gamma KG']
			]);
			const saved = JSON.parse((await stored(page))!);
			expect(saved[2].id).not.toBe('b');
			expect(saved[2].data.dueDate).toBe('2026-03-21');
			expect(texts[2][4]).toBe(await page.evaluate(() => new Date().toLocaleDateString('de-DE', { day: '2-digit', month: '2-digit', year: 'numeric' })));
		})
	);

	it.each([
		[1600, 1000],
		[1280, 720]
	])('fits a window of %d × %d with a confirmation open: one-line amounts, dates and buttons inside the card', (width, height) =>
		withApp(app.browser, desktopMode, async (page) => {
			await page.setViewportSize({ width, height });
			const wide = [
				entry('a', 'RE-2026-003', 'Müller & Söhne Ingenieurgesellschaft für Gebäudetechnik und Energieberatung mbH', 2321.55),
				entry('b', 'RE-2026-002', 'Beta AG', 12345678.9),
				entry('c', 'RE-2026-001', 'Gamma KG', 0.3)
			];
			await seedAndOpen(page, app.server.url, { 'invoice-saved': wide }, '/bisherige-rechnungen');
			await expect.poll(() => rows(page).count()).toBe(3);
			await rows(page).nth(0).getByRole('button', { name: '×' }).click();
			await page.getByRole('button', { name: 'Abbrechen' }).waitFor();

			const layout = await page.evaluate(() => {
				const box = (e: Element) => e.getBoundingClientRect();
				/** How many lines the element's text takes. */
				const lines = (e: Element) => {
					const range = document.createRange();
					range.selectNodeContents(e);
					return new Set([...range.getClientRects()].map((r) => Math.round(r.top))).size;
				};
				const scroller = document.querySelector('.card .overflow-x-auto')!;
				const card = box(document.querySelector('.card')!);
				const visible = box(scroller);
				const outside = [...document.querySelectorAll('tbody button')]
					.filter((b) => {
						const r = box(b);
						return r.left < Math.max(card.left, visible.left) || r.right > Math.min(card.right, visible.right);
					})
					.map((b) => b.textContent);
				const cells = [...document.querySelectorAll('tbody tr')].map((tr) => [...tr.querySelectorAll('td')]);
				const multiLine = cells
					.flatMap((tds): Element[] => [...[0, 1, 3, 4].map((i) => tds[i]), ...tds[5].querySelectorAll('button')])
					.filter((e) => lines(e) !== 1)
					.map((e) => e.textContent);
				return {
					outside,
					multiLine,
					scrolls: scroller.scrollWidth > scroller.clientWidth,
					recipientLines: lines(cells[0][2])
				};
			});
			expect(layout).toMatchObject({ outside: [], multiLine: [], scrolls: false });
			// The recipient takes the room that is left and wraps.
			expect(layout.recipientLines).toBeGreaterThan(1);
		})
	);
});

describe('one archived invoice per number', () => {
	const year = String(new Date().getFullYear());
	const numbered = [entry('a', `RE-${year}-003`, 'Alpha GmbH', 30), entry('b', `RE-${year}-002`, 'Beta AG', 20), entry('c', `RE-${year}-001`, 'Gamma KG', 10)];
	const seeded = { 'invoice-saved': numbered, 'invoice-sender-profile': profile };
	const button = (page: Page, name: string) => page.getByRole('button', { name, exact: true });
	const savedNote = (page: Page) => page.getByText('✓ Gespeichert');
	const question = (page: Page, n: string) => page.getByText(`Rechnung RE-${year}-${n} ist schon im Archiv. Ersetzen?`);
	const archived = async (page: Page) =>
		JSON.parse((await stored(page))!).map((e: { id: string; data: { number: string; client: { name: string } } }) => [
			e.data.number.slice(-3),
			e.data.client.name
		]);

	async function newInvoice(page: Page, client: string) {
		await page.locator('#client-name').fill(client);
		await button(page, '+ Leere Position').click();
	}

	it('replaces an archived invoice under a number typed onto it only after "Ersetzen"', () =>
		withApp(app.browser, desktopMode, async (page) => {
			await seedAndOpen(page, app.server.url, seeded, '/rechnung');
			// No counter yet: the suggestion steps past the three archived numbers.
			await expect.poll(() => page.locator('#inv-number').inputValue()).toBe(`RE-${year}-004`);
			await newInvoice(page, 'Neu GmbH');
			await page.locator('#inv-number').fill(`RE-${year}-002`);
			const before = await stored(page);

			await button(page, 'Rechnung erstellen').click();
			await question(page, '002').waitFor();
			await screenshot(page, 'editor-replace-question');
			expect(await button(page, 'Rechnung erstellen').count()).toBe(0);
			await button(page, 'Abbrechen').click();
			expect(await question(page, '002').count()).toBe(0);
			expect(await savedNote(page).count()).toBe(0);
			expect(await stored(page)).toBe(before);
			expect(await page.locator('h1').innerText()).toBe('Neue Rechnung');

			await button(page, 'Rechnung erstellen').click();
			await button(page, 'Ersetzen').click();
			await savedNote(page).waitFor();
			expect(await archived(page)).toEqual([
				['003', 'Alpha GmbH'],
				['002', 'Neu GmbH'],
				['001', 'Gamma KG']
			]);
			expect(await page.locator('h1').innerText()).toBe('Bestehende Rechnung');

			// Now the form shows that archived invoice: saving it again asks nothing.
			await page.locator('#client-name').fill('Neu GmbH & Co. KG');
			await button(page, 'Rechnung erstellen').click();
			await expect.poll(() => archived(page)).toContainEqual(['002', 'Neu GmbH & Co. KG']);
			expect(await question(page, '002').count()).toBe(0);
		}));

	it('saves an opened invoice in place at one click and suggests the next free number afterwards', () =>
		withApp(app.browser, desktopMode, async (page) => {
			await seedAndOpen(page, app.server.url, seeded, '/bisherige-rechnungen');
			await rows(page).nth(2).getByRole('button', { name: 'Öffnen' }).click();
			await expect.poll(() => page.locator('h1').innerText()).toBe('Bestehende Rechnung');
			await button(page, 'Rechnung erstellen').click();
			await savedNote(page).waitFor();
			expect(await page.evaluate(() => localStorage.getItem('invoice-counter'))).toBe(JSON.stringify({ year, seq: 1 }));

			// Moved onto another archived number, the opened invoice asks first.
			await page.locator('#inv-number').fill(`RE-${year}-003`);
			await button(page, 'Rechnung erstellen').click();
			await question(page, '003').waitFor();
			await button(page, 'Abbrechen').click();

			await button(page, 'Zurücksetzen').click();
			expect(await page.locator('#inv-number').inputValue()).toBe(`RE-${year}-004`);
			await newInvoice(page, 'Delta SE');
			await button(page, 'Rechnung erstellen').click();
			await expect.poll(() => archived(page)).toEqual([
				['004', 'Delta SE'],
				['003', 'Alpha GmbH'],
				['002', 'Beta AG'],
				['001', 'Gamma KG']
			]);
		}));

	it.each([
		{
			name: 'the editor says that an invoice was not saved',
			path: '/rechnung',
			act: async (page: Page) => {
				await newInvoice(page, 'Neu GmbH');
				await button(page, 'Rechnung erstellen').click();
			},
			note: `Rechnung RE-${year}-004 wurde nicht gespeichert. Der Speicher der App ist voll oder gesperrt.`
		},
		{
			name: 'the archive says that an invoice was not deleted',
			path: '/bisherige-rechnungen',
			act: async (page: Page) => {
				await rows(page).nth(1).getByRole('button', { name: '×' }).click();
				await button(page, 'Bestätigen').click();
			},
			note: 'Die Rechnung wurde nicht gelöscht. Der Speicher der App ist voll oder gesperrt.'
		}
	])('when local storage refuses the archive, $name', ({ path, act, note }) =>
		withApp(app.browser, desktopMode, async (page, errors) => {
			await seedAndOpen(page, app.server.url, seeded, path);
			await page.locator('main .card').first().waitFor();
			const before = await stored(page);
			await refuseWritesOf(page, 'invoice-saved');
			await act(page);
			await expect.poll(() => errorNotes(page)).toEqual([note]);
			expect(await savedNote(page).count()).toBe(0);
			expect(await stored(page)).toBe(before);
			expect(await page.evaluate(() => localStorage.getItem('invoice-counter'))).toBeNull();
			expect(errors.some((e) => e.includes('quota'))).toBe(true);
			if (path === '/bisherige-rechnungen') expect(await rows(page).count()).toBe(3);
			else expect(await page.locator('h1').innerText()).toBe('Neue Rechnung');
		})
	);
});

it('stays in the archive and says so when local storage refuses the hand-over of "Öffnen"', () =>
	withApp(app.browser, desktopMode, async (page, errors) => {
		await seedAndOpen(page, app.server.url, { 'invoice-saved': archive }, '/bisherige-rechnungen');
		await rows(page).first().waitFor();
		await refuseWritesOf(page, 'invoice-load-draft');
		await rows(page).nth(1).getByRole('button', { name: 'Öffnen' }).click();
		await expect
			.poll(() => errorNotes(page))
			.toEqual(['Die Rechnung wurde nicht geöffnet. Der Speicher der App ist voll oder gesperrt.']);
		expect(new URL(page.url()).pathname).toBe('/bisherige-rechnungen');
		expect(await page.evaluate(() => localStorage.getItem('invoice-load-draft'))).toBeNull();
		expect(errors.some((e) => e.startsWith('Opening the invoice failed'))).toBe(true);
	}));
