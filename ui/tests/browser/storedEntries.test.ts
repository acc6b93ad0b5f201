// Stored values that this app did not write (hand-edited, restored from elsewhere): broken
// entries are left out, broken fields read as defaults, the rest shown and usable.
import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { servedApp } from './harness';
import { profile, withStoredTexts } from './pages';

const app = servedApp();

const year = String(new Date().getFullYear());


const stored = (page: Page, key: string) => page.evaluate((k) => localStorage.getItem(k), key);
const copies = (page: Page, key: string) =>
	page.evaluate(
		(k) =>
			Object.keys(localStorage)
				.filter((name) => name.startsWith(`${k}.unreadable-`))
				.map((name) => localStorage.getItem(name)),
		key
	);
const button = (page: Page, name: string) => page.getByRole('button', { name, exact: true });
const customerRows = (page: Page) => page.locator('main .space-y-2 > div');
const tableRows = (page: Page) => page.locator('main tbody tr');
const cellTexts = (page: Page, cells: number) =>
	tableRows(page).evaluateAll(
		(rows, n) => rows.map((r) => [...r.querySelectorAll('td')].slice(0, n).map((td) => td.textContent?.trim())),
		cells
	);
const customerTexts = (page: Page) =>
	customerRows(page).evaluateAll((rows) =>
		rows.map((r) => [...r.querySelectorAll(':scope > div:first-child > span')].map((s) => s.textContent).join(' | '))
	);

const customer = { id: 'c1', name: 'Kunden GmbH', street: 'Kundenstr. 5', zip: '10115', city: 'Berlin', country: 'Deutschland' };
const service = { id: 's1', name: 'Beratung', unit: 'Std.', price: 100, vatRate: 19 };
const item = { id: 'i1', desc: 'Beratung', qty: 1, unit: 'Std.', price: 100, vatRate: 19 };
const client = { name: 'Alpha GmbH', street: '', zip: '', city: '', country: 'Deutschland' };
function invoice(number: string, changes: object = {}) {
	return { number, date: '2026-03-07', dueDate: '2026-03-21', client, items: [item], sender: profile, ...changes };
}
function saved(id: string, number: string, changes: object = {}, dataChanges: object = {}) {
	return { id, savedAt: '2026-03-07T10:00:00.000Z', grossTotal: 119, data: invoice(number, dataChanges), ...changes };
}

describe('a stored list with entries the app did not write', () => {
	// Each case: the page, its key, the stored list, and what the page lists from it.
	const cases = [
		{
			name: 'customers with null, a number, a text and a name that is a number',
			path: '/meine-kunden',
			key: 'invoice-kunden',
			list: [null, customer, 5, 'Kunde', { id: 'c2', name: 42, city: 'Potsdam' }],
			shown: (page: Page) => customerTexts(page),
			rows: ['Kunden GmbH | Kundenstr. 5, 10115 Berlin', ' | Potsdam']
		},
		{
			name: 'services with an array, null and a price that is a text',
			path: '/meine-leistungen',
			key: 'invoice-leistungen',
			list: [[service], { ...service, id: 's2', name: 'Lizenz', price: '12,50', vatRate: 7 }, null, service],
			shown: (page: Page) => cellTexts(page, 4),
			rows: [
				['Lizenz', 'Std.', '0,00 €', '7%'],
				['Beratung', 'Std.', '100,00 €', '19%']
			]
		},
		{
			name: 'an archive with null, items that are not a list, a client that is a number and a text total',
			path: '/bisherige-rechnungen',
			key: 'invoice-saved',
			list: [
				null,
				saved('a', 'RE-2026-003', {}, { items: 'Beratung' }),
				saved('b', 'RE-2026-002', {}, { client: 5 }),
				'RE-2026-001',
				saved('c', 'RE-2026-001', { grossTotal: '119' })
			],
			shown: (page: Page) => cellTexts(page, 4),
			rows: [
				['RE-2026-003', '07.03.2026', 'Alpha GmbH', '119,00 €'],
				['RE-2026-002', '07.03.2026', '', '119,00 €'],
				['RE-2026-001', '07.03.2026', 'Alpha GmbH', '0,00 €']
			]
		}
	];

	it.each(cases)('$name: lists the rest, logs once, and keeps the stored text once', ({ path, key, list, shown, rows }) => {
		const text = JSON.stringify(list);
		return withStoredTexts(app, path, { [key]: text }, async (page, log) => {
			await expect.poll(() => shown(page)).toEqual(rows);
			expect(log).toHaveLength(1);
			expect(log[0]).toContain(`"${key}"`);
			expect(await stored(page, key)).toBe(text);

			// Two changes written back: the stored text is kept once, before the first.
			for (let change = 0; change < 2; change++) {
				if (path === '/bisherige-rechnungen') {
					await tableRows(page).first().getByRole('button', { name: '×' }).click();
					await button(page, 'Bestätigen').click();
				} else {
					await page.click('main button.btn-primary');
					await page.fill(path === '/meine-kunden' ? '#k-name' : '#l-name', `Neu ${change}`);
					await button(page, 'Hinzufügen').click();
				}
			}
			expect(await copies(page, key)).toEqual([text]);
			const written = JSON.parse((await stored(page, key))!);
			expect(written.every((e: unknown) => typeof e === 'object' && e !== null && !Array.isArray(e))).toBe(true);
			expect(log.filter((l) => l.startsWith('page error'))).toEqual([]);
		});
	});

	it('keys beyond an entry\'s fields and absent fields survive a write-back of a list read whole', () => {
		const text = '[{"id":"c1","name":"A","note":{"x":1}},{"id":"c2","name":"B"}]';
		return withStoredTexts(app, '/meine-kunden', { 'invoice-kunden': text }, async (page, log) => {
			await customerRows(page).nth(1).getByRole('button', { name: 'Bearbeiten' }).click();
			await page.fill('#k-name', 'B2');
			await button(page, 'Speichern').click();
			expect(await stored(page, 'invoice-kunden')).toBe('[{"id":"c1","name":"A","note":{"x":1}},{"id":"c2","name":"B2"}]');
			expect(await copies(page, 'invoice-kunden')).toEqual([]);
			expect(log).toEqual([]);
		});
	});
});

describe('entries that share an id', () => {
	it('customers: edit and delete act on the row that was clicked', () =>
		withStoredTexts(
			app,
			'/meine-kunden',
			{ 'invoice-kunden': JSON.stringify([{ ...customer, name: 'Erste' }, { ...customer, name: 'Zweite' }, { ...customer, name: 'Dritte' }]) },
			async (page, log) => {
				await expect.poll(() => customerRows(page).count()).toBe(3);
				await customerRows(page).nth(1).getByRole('button', { name: 'Bearbeiten' }).click();
				expect(await page.inputValue('#k-name')).toBe('Zweite');
				await page.fill('#k-name', 'Zweite neu');
				await button(page, 'Speichern').click();
				const names = async () => JSON.parse((await stored(page, 'invoice-kunden'))!).map((c: { name: string }) => c.name);
				expect(await names()).toEqual(['Erste', 'Zweite neu', 'Dritte']);

				await customerRows(page).nth(2).getByRole('button', { name: '×' }).click();
				expect(await button(page, 'Bestätigen').count()).toBe(1);
				await customerRows(page).nth(2).getByRole('button', { name: 'Bestätigen' }).click();
				expect(await names()).toEqual(['Erste', 'Zweite neu']);
				expect(await customerTexts(page)).toEqual(['Erste | Kundenstr. 5, 10115 Berlin', 'Zweite neu | Kundenstr. 5, 10115 Berlin']);
				expect(log).toEqual([]);
			}
		));

	it('services: edit and delete act on the row that was clicked', () =>
		withStoredTexts(
			app,
			'/meine-leistungen',
			{ 'invoice-leistungen': JSON.stringify([service, { ...service, name: 'Lizenz', price: 50 }, service]) },
			async (page, log) => {
				await expect.poll(() => tableRows(page).count()).toBe(3);
				await tableRows(page).nth(1).getByRole('button', { name: 'Bearbeiten' }).click();
				expect(await page.inputValue('#l-name')).toBe('Lizenz');
				await page.fill('#l-name', 'Lizenz neu');
				await button(page, 'Speichern').click();
				await tableRows(page).nth(0).getByRole('button', { name: '×' }).click();
				const names = JSON.parse((await stored(page, 'invoice-leistungen'))!).map((s: { name: string }) => s.name);
				expect(names).toEqual(['Lizenz neu', 'Beratung']);
				expect((await cellTexts(page, 1)).flat()).toEqual(['Lizenz neu', 'Beratung']);
				expect(log).toEqual([]);
			}
		));

	it('archive: deleting asks in the clicked row and removes that entry only', () =>
		withStoredTexts(
			app,
			'/bisherige-rechnungen',
			{ 'invoice-saved': JSON.stringify([saved('x', 'RE-2026-002'), saved('x', 'RE-2026-001')]) },
			async (page, log) => {
				await expect.poll(() => tableRows(page).count()).toBe(2);
				await tableRows(page).nth(1).getByRole('button', { name: '×' }).click();
				expect(await button(page, 'Bestätigen').count()).toBe(1);
				await tableRows(page).nth(1).getByRole('button', { name: 'Bestätigen' }).click();
				expect((await cellTexts(page, 1)).flat()).toEqual(['RE-2026-002']);
				const left = JSON.parse((await stored(page, 'invoice-saved'))!);
				expect(left.map((e: { data: { number: string } }) => e.data.number)).toEqual(['RE-2026-002']);
				expect(log).toEqual([]);
			}
		));
});

describe('the editor with stored entries it did not write', () => {
	it('lists every readable customer and service in its pickers and takes the clicked one', () =>
		withStoredTexts(
			app,
			'/rechnung',
			{
				'invoice-sender-profile': JSON.stringify(profile),
				'invoice-kunden': JSON.stringify([null, { ...customer, name: 'Erste' }, 3, { ...customer, name: 'Zweite', city: 'Potsdam' }]),
				'invoice-leistungen': JSON.stringify([
					'Beratung',
					service,
					{ ...service, name: 'Lizenz', price: 'viel', vatRate: 7 },
					{ ...service, name: 42 }
				])
			},
			async (page, log) => {
				await button(page, 'Aus Kundenliste').click();
				const dialog = page.getByRole('dialog');
				expect(await dialog.locator('.btn-ghost.w-full').allInnerTexts()).toEqual([
					'Erste\nKundenstr. 5, 10115 Berlin',
					'Zweite\nKundenstr. 5, 10115 Potsdam'
				]);
				await dialog.getByRole('button', { name: /Zweite/ }).click();
				expect(await page.inputValue('#client-name')).toBe('Zweite');
				expect(await page.inputValue('#client-city')).toBe('Potsdam');

				await button(page, '+ Aus Katalog').click();
				const names = await dialog.locator('.btn-ghost.w-full .font-medium').allInnerTexts();
				expect(names).toEqual(['Beratung', 'Lizenz', '']);
				await dialog.locator('.btn-ghost.w-full').nth(1).click();
				expect(await page.locator('tbody input[inputmode=decimal]').inputValue()).toBe('0');
				expect(await page.locator('tbody select').inputValue()).toBe('7');

				expect(log).toHaveLength(2);
				expect(log.some((l) => l.includes('"invoice-kunden"'))).toBe(true);
				expect(log.some((l) => l.includes('"invoice-leistungen"'))).toBe(true);
			}
		));

	const brokenDrafts: [string, unknown][] = [
		['items that are not a list', invoice('RE-2026-050', { items: 'Beratung' })],
		['a position that is null', invoice('RE-2026-050', { items: [null] })],
		['a client that is not a record', invoice('RE-2026-050', { client: 'Alpha GmbH' })],
		['a list', [invoice('RE-2026-050')]]
	];

	it.each(brokenDrafts)('drops a hand-over with %s and saves a new invoice with the profile and the suggested number', (_, draft) =>
		withStoredTexts(
			app,
			'/rechnung',
			{
				'invoice-sender-profile': JSON.stringify(profile),
				'invoice-counter': JSON.stringify({ year, seq: 41 }),
				'invoice-load-draft': JSON.stringify(draft)
			},
			async (page, log) => {
				await expect.poll(() => page.locator('#inv-number').inputValue()).toBe(`RE-${year}-042`);
				expect(await page.locator('h1').innerText()).toBe('Neue Rechnung');
				expect(await page.getByRole('alert').count()).toBe(0);
				expect(await stored(page, 'invoice-load-draft')).toBeNull();
				expect(log).toHaveLength(1);
				expect(log[0]).toContain('"invoice-load-draft"');

				await page.fill('#client-name', 'Kunden GmbH');
				await button(page, '+ Leere Position').click();
				await button(page, 'Rechnung erstellen').click();
				await page.getByText('✓ Gespeichert').waitFor();
				const [entry] = JSON.parse((await stored(page, 'invoice-saved'))!);
				expect(entry.data.number).toBe(`RE-${year}-042`);
				expect(entry.data.sender).toEqual(profile);
			}
		)
	);

	it('opens an archived invoice whose items are not a list with its number and the profile', () =>
		withStoredTexts(
			app,
			'/bisherige-rechnungen',
			{
				'invoice-sender-profile': JSON.stringify(profile),
				'invoice-saved': JSON.stringify([saved('a', 'RE-2026-007', {}, { items: { id: 'i1' }, sender: {} })])
			},
			async (page) => {
				await button(page, 'Öffnen').click();
				await page.waitForURL('**/rechnung');
				await expect.poll(() => page.locator('h1').innerText()).toBe('Bestehende Rechnung');
				expect(await page.inputValue('#inv-number')).toBe('RE-2026-007');
				expect(await page.inputValue('#client-name')).toBe('Alpha GmbH');
				expect(await page.getByRole('alert').count()).toBe(0);
				expect(await page.locator('tbody tr').count()).toBe(0);
				expect(await button(page, 'Rechnung erstellen').isDisabled()).toBe(true);

				await button(page, '+ Leere Position').click();
				await button(page, 'Rechnung erstellen').click();
				await page.getByText('✓ Gespeichert').waitFor();
				const archive = JSON.parse((await stored(page, 'invoice-saved'))!);
				expect(archive).toHaveLength(1);
				expect(archive[0].data).toMatchObject({ number: 'RE-2026-007', sender: profile });
				expect(archive[0].data.items).toHaveLength(1);
			}
		));
});

describe('a service stored without a rate', () => {
	const selectedRate = (page: Page) => page.locator('#l-vat').evaluate((s: HTMLSelectElement) => s.selectedOptions[0]?.textContent ?? '');
	const priceTexts = async (page: Page) => [await page.inputValue('#l-price'), await page.inputValue('#l-price-brutto')];

	it('opens with 19 % whether the form was closed or showed another service', () =>
		withStoredTexts(
			app,
			'/meine-leistungen',
			{ 'invoice-leistungen': '[{"id":"s1","name":"Ohne Satz","unit":"Std.","price":10},{"id":"s2","name":"Buch","price":10,"vatRate":7}]' },
			async (page) => {
				const edit = (row: number) => tableRows(page).nth(row).getByRole('button', { name: 'Bearbeiten' }).click();
				await edit(0);
				expect([await selectedRate(page), ...(await priceTexts(page))]).toEqual(['19%', '10', '11,9']);
				await edit(1);
				expect([await selectedRate(page), ...(await priceTexts(page))]).toEqual(['7%', '10', '10,7']);
				await edit(0);
				expect([await selectedRate(page), ...(await priceTexts(page))]).toEqual(['19%', '10', '11,9']);
				await button(page, 'Speichern').click();
				expect(JSON.parse((await stored(page, 'invoice-leistungen'))!)[0]).toEqual({
					id: 's1',
					name: 'Ohne Satz',
					unit: 'Std.',
					price: 10,
					vatRate: 19
				});
			}
		));
});
