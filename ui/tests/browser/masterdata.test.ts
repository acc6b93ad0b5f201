import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { servedApp } from './harness';
import { allowWrites, errorNotes, fillStorage, freeStorage, refuseWritesOf, withStoredTexts } from './pages';
import { screenshot } from './shots';

const app = servedApp();

const ID = /^\d{13}-[0-9a-z]{0,5}$/;


const stored = (page: Page, key: string) => page.evaluate((k) => localStorage.getItem(k), key);
const storedKeys = (page: Page) => page.evaluate(() => Object.keys(localStorage).sort());

/** Empties a field and types `text` one key at a time. */
async function retype(page: Page, selector: string, text: string) {
	await page.click(selector);
	await page.keyboard.press('Control+A');
	await page.keyboard.press('Backspace');
	await page.locator(selector).pressSequentially(text);
}

describe('the sender profile page', () => {
	const fields = [
		['Name / Firma *', 'name', 'Max Mustermann'],
		['Straße + Nr. *', 'street', 'Musterstr. 1'],
		['PLZ *', 'zip', '12345'],
		['Ort *', 'city', 'Berlin'],
		['E-Mail', 'email', 'max@example.com'],
		['Telefon', 'phone', '+49 30 123456'],
		['Kontoinhaber (falls abweichend vom Namen)', 'accountHolder', 'Leer lassen wenn identisch mit Name / Firma'],
		['IBAN *', 'iban', 'DE12 3456 7890 1234 5678 90'],
		['BIC', 'bic', 'BELADEBEXXX'],
		['USt-IdNr.', 'ustidnr', 'DE123456789'],
		['Steuernummer', 'steuernr', '123/456/78901']
	];

	it('saves only with name and IBAN, and stores the whole record as typed', () =>
		withStoredTexts(app, '/meine-daten', {}, async (page) => {
			expect(await page.textContent('main h2')).toBe('Meine Daten (Rechnungssteller)');
			const form = await page.$$eval('main label.label-text', (labels) =>
				labels.map((l) => {
					const input = document.getElementById(l.getAttribute('for')!) as HTMLInputElement;
					return [l.textContent, input.id, input.placeholder, input.value];
				})
			);
			expect(form).toEqual(fields.map(([label, id, placeholder]) => [label, id, placeholder, '']));
			expect(await page.isChecked('input[type=checkbox]')).toBe(false);
			const save = page.locator('button', { hasText: 'Speichern' });
			expect(await save.isDisabled()).toBe(true);
			await page.locator('#name').pressSequentially('Max');
			expect(await save.isDisabled()).toBe(true);
			await page.locator('#iban').pressSequentially('DE89');
			expect(await save.isDisabled()).toBe(false);
			await retype(page, '#name', '');
			expect(await save.isDisabled()).toBe(true);
			await page.keyboard.press('Space'); // a single space counts as a name
			await page.press('#iban', 'Enter'); // Enter does not save
			expect(await stored(page, 'invoice-sender-profile')).toBeNull();
			await save.click();
			expect(await stored(page, 'invoice-sender-profile')).toBe(
				'{"name":" ","street":"","zip":"","city":"","email":"","phone":"","iban":"DE89","bic":"","accountHolder":"","ustIdNr":"","steuernummer":"","kleinunternehmer":false}'
			);
			await page.fill('#ustidnr', 'DE 1 ');
			await page.click('text=Kleinunternehmer nach §19 UStG (keine MwSt.)');
			await save.click();
			expect(JSON.parse((await stored(page, 'invoice-sender-profile'))!)).toMatchObject({
				ustIdNr: 'DE 1 ',
				kleinunternehmer: true
			});
			await screenshot(page, 'meine-daten');
		}));

	it('shows "✓ Gespeichert" for 2000 ms from the first of two quick saves', () =>
		withStoredTexts(
			app,
			'/meine-daten',
			{ 'invoice-sender-profile': '{"name":"A","iban":"B"}' },
			async (page) => {
				await page.clock.pauseAt(new Date('2026-03-02T09:00:10Z'));
				await page.click('button:has-text("Speichern")');
				expect(await page.isVisible('text=✓ Gespeichert')).toBe(true);
				await page.clock.runFor(1000);
				await page.click('button:has-text("Speichern")');
				await page.clock.runFor(999);
				expect(await page.isVisible('text=✓ Gespeichert')).toBe(true);
				await page.clock.runFor(1);
				expect(await page.isVisible('text=✓ Gespeichert')).toBe(false);
			},
			true
		));

	it('keeps a stored record as it is: absent fields stay absent, unknown keys survive', () =>
		withStoredTexts(app, '/meine-daten', { 'invoice-sender-profile': '{"name":"Alt GmbH","iban":"DE00","extra":[1]}' }, async (page) => {
			expect(await page.inputValue('#name')).toBe('Alt GmbH');
			expect(await page.inputValue('#accountHolder')).toBe('');
			await page.fill('#city', 'Köln');
			await page.click('button:has-text("Speichern")');
			expect(await stored(page, 'invoice-sender-profile')).toBe('{"name":"Alt GmbH","iban":"DE00","extra":[1],"city":"Köln"}');
		}));

	it('stays at its defaults on a stored text that is not JSON, and leaves it until the next save', () =>
		withStoredTexts(app, '/meine-daten', { 'invoice-sender-profile': '{kaputt' }, async (page, log) => {
			expect(await page.inputValue('#name')).toBe('');
			expect(log.length).toBeGreaterThan(0);
			await page.fill('#name', 'Neu');
			expect(await stored(page, 'invoice-sender-profile')).toBe('{kaputt');
			await page.fill('#iban', 'DE1');
			await page.click('button:has-text("Speichern")');
			expect(JSON.parse((await stored(page, 'invoice-sender-profile'))!)).toMatchObject({ name: 'Neu', iban: 'DE1' });
		}));
});

describe('the customer list page', () => {
	const rows = (page: Page) =>
		page.$$eval('main .space-y-2 > div', (divs) =>
			divs.map((d) => [...d.querySelectorAll(':scope > div:first-child > span')].map((s) => s.textContent).join(' | '))
		);
	const list = async (page: Page) => JSON.parse((await stored(page, 'invoice-kunden'))!);

	it('adds, edits and deletes customers, storing the list after each change', () =>
		withStoredTexts(app, '/meine-kunden', {}, async (page) => {
			const empty = 'Noch keine Kunden gespeichert. Füge Kunden hinzu, um sie bei der Rechnungserstellung schnell auswählen zu können.';
			expect(await page.textContent('main p')).toBe(empty);
			await page.click('text=+ Neuer Kunde');
			expect(await page.$('main p')).toBeNull();
			expect(await page.textContent('main h3')).toBe('Neuer Kunde');
			expect(await page.inputValue('#k-country')).toBe('Deutschland');
			const add = page.locator('button', { hasText: 'Hinzufügen' });
			await page.locator('#k-name').pressSequentially('   ');
			expect(await add.isDisabled()).toBe(true);
			await page.click('button:has-text("Abbrechen")');
			expect(await page.$('main p')).not.toBeNull();

			await page.click('text=+ Neuer Kunde');
			await page.fill('#k-name', ' Kunden GmbH ');
			await page.fill('#k-street', 'Kundenstr. 5');
			await page.fill('#k-zip', '10115');
			await page.fill('#k-city', 'Berlin');
			await page.press('#k-city', 'Enter');
			expect(await stored(page, 'invoice-kunden')).toBeNull();
			await add.click();
			expect(await page.$('main h3')).toBeNull();
			const [first] = await list(page);
			expect(first.id).toMatch(ID);
			expect(await stored(page, 'invoice-kunden')).toBe(
				`[{"id":"${first.id}","name":" Kunden GmbH ","street":"Kundenstr. 5","zip":"10115","city":"Berlin","country":"Deutschland"}]`
			);

			await page.click('text=+ Neuer Kunde');
			await page.fill('#k-name', 'Zweite AG');
			await page.fill('#k-zip', '80331');
			await page.fill('#k-country', '');
			await add.click();
			expect(await rows(page)).toEqual([' Kunden GmbH  | Kundenstr. 5, 10115 Berlin', 'Zweite AG']);
			expect((await list(page))[1]).toMatchObject({ name: 'Zweite AG', zip: '80331', country: '' });
			await page.click('text=+ Neuer Kunde');
			expect(await page.inputValue('#k-country')).toBe('Deutschland');

			// Editing the first keeps its place; "+ Neuer Kunde" meanwhile drops the edit.
			await page.click('main .space-y-2 > div:nth-child(1) >> text=Bearbeiten');
			expect(await page.textContent('main h3')).toBe('Kunde bearbeiten');
			await page.fill('#k-city', 'Potsdam');
			await page.click('text=+ Neuer Kunde');
			expect(await page.inputValue('#k-name')).toBe('');
			expect(await page.textContent('main h3')).toBe('Neuer Kunde');
			await page.click('main .space-y-2 > div:nth-child(1) >> text=Bearbeiten');
			expect(await page.inputValue('#k-city')).toBe('Berlin');
			await page.fill('#k-city', 'Potsdam');
			await page.click('button:has-text("Speichern")');
			expect(await rows(page)).toEqual([' Kunden GmbH  | Kundenstr. 5, 10115 Potsdam', 'Zweite AG']);
			expect((await list(page)).map((c: { id: string }) => c.id)[0]).toBe(first.id);
			await screenshot(page, 'meine-kunden');

			// Deleting asks once per row; a second "×" moves the question.
			await page.click('main .space-y-2 > div:nth-child(1) >> text=×');
			await page.click('main .space-y-2 > div:nth-child(2) >> text=×');
			expect(await page.$$eval('button', (b) => b.filter((x) => x.textContent === 'Bestätigen').length)).toBe(1);
			await page.click('main .space-y-2 > div:nth-child(2) >> text=Abbrechen');
			expect(await page.$('text=Bestätigen')).toBeNull();
			await page.click('main .space-y-2 > div:nth-child(2) >> text=×');
			await page.click('text=Bestätigen');
			expect(await rows(page)).toEqual([' Kunden GmbH  | Kundenstr. 5, 10115 Potsdam']);
			expect((await list(page)).length).toBe(1);
		}));

	it('deleting the customer open in the form leaves it deleted after a later save', () =>
		withStoredTexts(
			app,
			'/meine-kunden',
			{ 'invoice-kunden': '[{"id":"1-a","name":"A","street":"","zip":"","city":"","country":"DE","note":"x"},{"id":"2-b","name":"B"}]' },
			async (page) => {
				expect(await rows(page)).toEqual(['A', 'B']);
				await page.click('main .space-y-2 > div:nth-child(2) >> text=Bearbeiten');
				await page.click('main .space-y-2 > div:nth-child(2) >> text=×');
				await page.click('text=Bestätigen');
				expect(await page.textContent('main h3')).toBe('Kunde bearbeiten');
				await page.fill('#k-name', 'B neu');
				await page.click('button:has-text("Speichern")');
				expect(await page.$('main h3')).toBeNull();
				expect(await stored(page, 'invoice-kunden')).toBe(
					'[{"id":"1-a","name":"A","street":"","zip":"","city":"","country":"DE","note":"x"}]'
				);
			}
		));

	it('shows the empty list on a stored text that is not JSON and replaces it on the next add', () =>
		withStoredTexts(app, '/meine-kunden', { 'invoice-kunden': 'nicht json' }, async (page) => {
			expect(await page.isVisible('text=Noch keine Kunden gespeichert.')).toBe(true);
			expect(await stored(page, 'invoice-kunden')).toBe('nicht json');
			await page.click('text=+ Neuer Kunde');
			await page.fill('#k-name', 'Neu');
			await page.click('button:has-text("Hinzufügen")');
			expect((await list(page)).map((c: { name: string }) => c.name)).toEqual(['Neu']);
		}));
});

describe('the service catalogue page', () => {
	// "leave" moves the focus out of the field typed last.
	type Step = { field: 'net' | 'gross' | 'rate' | 'leave'; text: string; price: number; net: string; gross: string };
	const sel = { net: '#l-price', gross: '#l-price-brutto', rate: '#l-vat' };
	// Each case starts from a new form; every step empties its field and types key by key.
	const cases: { name: string; steps: Step[]; listed?: string }[] = [
		{
			name: 'gross 100, then 7 %',
			steps: [
				{ field: 'gross', text: '100', price: 84.0336134454, net: '84,0336134454', gross: '100' },
				{ field: 'rate', text: '7', price: 84.0336134454, net: '84,0336134454', gross: '89,92' }
			]
		},
		{ name: 'gross 119', steps: [{ field: 'gross', text: '119', price: 100, net: '100', gross: '119' }] },
		{ name: 'gross 11,9', steps: [{ field: 'gross', text: '11,9', price: 10, net: '10', gross: '11,9' }] },
		{
			name: 'gross 11,905',
			steps: [{ field: 'gross', text: '11,905', price: 10.0042016807, net: '10,0042016807', gross: '11,91' }]
		},
		{
			name: 'gross 11,904 keeps what was typed',
			steps: [{ field: 'gross', text: '11,904', price: 10.0033613445, net: '10,0033613445', gross: '11,904' }]
		},
		{ name: 'net 12,5', steps: [{ field: 'net', text: '12,5', price: 12.5, net: '12,5', gross: '14,88' }] },
		{ name: 'net 1.000', steps: [{ field: 'net', text: '1.000', price: 1, net: '1.000', gross: '1,19' }] },
		{
			// 2,50 × 1,19 is 2,975 exactly; in doubles 2.9749999999999996.
			name: 'net 2,50 shows the gross 2,975 rounded up',
			steps: [
				{ field: 'net', text: '2,50', price: 2.5, net: '2,50', gross: '2,98' },
				{ field: 'leave', text: '', price: 2.5, net: '2,5', gross: '2,98' }
			],
			listed: '2,50 €'
		},
		{
			name: 'net 5, then emptied',
			steps: [
				{ field: 'net', text: '5', price: 5, net: '5', gross: '5,95' },
				{ field: 'net', text: '', price: 0, net: '', gross: '0' },
				{ field: 'leave', text: '', price: 0, net: '0', gross: '0' }
			]
		},
		...(
			[
				['net', '1.234,56', 1234.56, '1.234,56', '1469,13', '1234,56', '1469,13', '1.234,56 €'],
				['net', '2.500,00', 2500, '2.500,00', '2975', '2500', '2975', '2.500,00 €'],
				['net', '1.2', 1.2, '1.2', '1,43', '1,2', '1,43', '1,20 €'],
				['gross', '1.234,56', 1037.4453781513, '1037,4453781513', '1.234,56', '1037,4453781513', '1234,56', '1.037,45 €'],
				['gross', '2.500,00', 2100.8403361345, '2100,8403361345', '2.500,00', '2100,8403361345', '2500', '2.100,84 €'],
				['gross', '1.2', 1.0084033613, '1,0084033613', '1.2', '1,0084033613', '1,2', '1,01 €']
			] as const
		).map(([field, text, price, net, gross, leftNet, leftGross, listed]) => ({
			name: `${field} ${text} stays as typed, then shows its display form`,
			steps: [
				{ field, text, price, net, gross },
				{ field: 'leave' as const, text: '', price, net: leftNet, gross: leftGross }
			],
			listed
		})),
		{ name: 'net -3,5', steps: [{ field: 'net', text: '-3,5', price: -3.5, net: '-3,5', gross: '-4,17' }] },
		{ name: 'gross -119', steps: [{ field: 'gross', text: '-119', price: -100, net: '-100', gross: '-119' }] }
	];

	it.each(cases)('$name', ({ steps, listed }) =>
		withStoredTexts(app, '/meine-leistungen', {}, async (page) => {
			await page.click('text=+ Neue Leistung');
			expect([await page.inputValue(sel.net), await page.inputValue(sel.gross)]).toEqual(['0', '0']);
			await page.fill('#l-name', 'Beratung');
			for (const step of steps) {
				if (step.field === 'rate') await page.selectOption(sel.rate, { label: `${step.text}%` });
				else if (step.field === 'leave') await page.click('#l-name');
				else await retype(page, sel[step.field], step.text);
				expect([await page.inputValue(sel.net), await page.inputValue(sel.gross)]).toEqual([step.net, step.gross]);
			}
			await page.click('button:has-text("Hinzufügen")');
			const [service] = JSON.parse((await stored(page, 'invoice-leistungen'))!);
			expect(service.price).toBe(steps.at(-1)!.price);
			if (listed) expect(await page.textContent('main tbody td:nth-child(3)')).toBe(listed);
		})
	);

	it('types 5 behind the 0 of a new form', () =>
		withStoredTexts(app, '/meine-leistungen', {}, async (page) => {
			await page.click('text=+ Neue Leistung');
			await page.click(sel.net);
			await page.keyboard.press('End');
			await page.keyboard.type('5');
			expect([await page.inputValue(sel.net), await page.inputValue(sel.gross)]).toEqual(['05', '5,95']);
			await page.locator(sel.net).blur();
			expect([await page.inputValue(sel.net), await page.inputValue(sel.gross)]).toEqual(['5', '5,95']);
		}));

	it('adds, lists, edits and deletes services, storing the list after each change', () =>
		withStoredTexts(app, '/meine-leistungen', {}, async (page) => {
			const tableRows = () =>
				page.$$eval('main tbody tr', (trs) => trs.map((tr) => [...tr.querySelectorAll('td')].slice(0, 4).map((td) => td.textContent)));
			expect(await page.textContent('main p')).toBe(
				'Noch keine Leistungen gepflegt. Füge typische Positionen hinzu, um sie bei der Rechnungserstellung schnell auswählen zu können.'
			);
			await page.click('text=+ Neue Leistung');
			expect(await page.textContent('main h3')).toBe('Neue Leistung');
			expect(await page.inputValue('#l-unit')).toBe('Std.');
			const add = page.locator('button', { hasText: 'Hinzufügen' });
			await page.fill('#l-name', '  ');
			expect(await add.isDisabled()).toBe(true);
			await page.fill('#l-name', 'Lizenz');
			await page.fill('#l-unit', '');
			await page.press('#l-name', 'Enter');
			expect(await stored(page, 'invoice-leistungen')).toBeNull();
			await add.click();
			const [lizenz] = JSON.parse((await stored(page, 'invoice-leistungen'))!);
			expect(lizenz.id).toMatch(ID);
			expect(await stored(page, 'invoice-leistungen')).toBe(
				`[{"id":"${lizenz.id}","name":"Lizenz","unit":"","price":0,"vatRate":19}]`
			);

			await page.click('text=+ Neue Leistung');
			expect(await page.inputValue('#l-unit')).toBe('Std.');
			await page.fill('#l-name', 'Webentwicklung');
			await page.selectOption('#l-vat', { label: '7%' });
			await retype(page, '#l-price-brutto', '100');
			await add.click();
			expect(await tableRows()).toEqual([
				['Lizenz', '', '0,00 €', '19%'],
				['Webentwicklung', 'Std.', '93,46 €', '7%']
			]);
			expect(JSON.parse((await stored(page, 'invoice-leistungen'))!)[1]).toMatchObject({ price: 93.4579439252, vatRate: 7 });
			await screenshot(page, 'meine-leistungen');

			await page.click('main tbody tr:nth-child(2) >> text=Bearbeiten');
			expect(await page.textContent('main h3')).toBe('Leistung bearbeiten');
			expect([await page.inputValue('#l-price'), await page.inputValue('#l-price-brutto')]).toEqual(['93,4579439252', '100']);
			// Opening another entry while the panel is open refills it.
			await page.click('main tbody tr:nth-child(1) >> text=Bearbeiten');
			expect([await page.inputValue('#l-name'), await page.inputValue('#l-price'), await page.inputValue('#l-price-brutto')]).toEqual([
				'Lizenz',
				'0',
				'0'
			]);
			await page.click('main tbody tr:nth-child(2) >> text=Bearbeiten');
			await page.selectOption('#l-vat', { label: '0%' });
			expect(await page.inputValue('#l-price-brutto')).toBe('93,46');
			await page.click('button:has-text("Speichern")');
			expect((await tableRows())[1]).toEqual(['Webentwicklung', 'Std.', '93,46 €', '0%']);

			// "×" deletes at once; the open form of the deleted entry stays open.
			await page.click('main tbody tr:nth-child(1) >> text=Bearbeiten');
			await page.click('main tbody tr:nth-child(1) >> text=×');
			expect(await page.textContent('main h3')).toBe('Leistung bearbeiten');
			expect((await tableRows()).map((r) => r[0])).toEqual(['Webentwicklung']);
			await page.click('button:has-text("Speichern")');
			expect(JSON.parse((await stored(page, 'invoice-leistungen'))!).map((s: { name: string }) => s.name)).toEqual(['Webentwicklung']);
		}));

	it('lists a stored entry as it is, with absent price and rate', () =>
		withStoredTexts(app, '/meine-leistungen', { 'invoice-leistungen': '[{"id":"1-x","name":"Alt","unit":"Stk."}]' }, async (page) => {
			expect(await page.$$eval('main tbody td', (tds) => tds.slice(0, 4).map((t) => t.textContent))).toEqual([
				'Alt',
				'Stk.',
				'0,00 €',
				'%'
			]);
		}));
});

describe('a write that local storage refuses', () => {
	const refused = 'Der Speicher der App ist voll oder gesperrt.';
	// The names the page lists and the entries stored, by name.
	const names = (page: Page) => page.locator('main .font-medium').allInnerTexts();
	const storedNames = async (page: Page, key: string) =>
		JSON.parse((await stored(page, key))!).map((e: { name: string }) => e.name);
	const button = (page: Page, name: string) => page.getByRole('button', { name, exact: true });
	const firstRow = (page: Page) => page.locator('main tbody tr, main .space-y-2 > div').first();

	it('shows no "✓ Gespeichert" on the profile page, leaves the stored record and says so', () =>
		withStoredTexts(app, '/meine-daten', { 'invoice-sender-profile': '{"name":"A","iban":"B"}' }, async (page, log) => {
			await refuseWritesOf(page, 'invoice-sender-profile');
			await page.fill('#name', 'Neu');
			await page.click('button:has-text("Speichern")');
			await expect.poll(() => errorNotes(page)).toEqual([`Meine Daten wurden nicht gespeichert. ${refused}`]);
			expect(await page.isVisible('text=✓ Gespeichert')).toBe(false);
			expect(await stored(page, 'invoice-sender-profile')).toBe('{"name":"A","iban":"B"}');
			expect(log.some((l) => l.startsWith('Saving the profile failed') && l.includes('quota'))).toBe(true);
			await page.getByRole('alert').getByRole('button', { name: 'Schließen' }).click();
			expect(await errorNotes(page)).toEqual([]);
		}));

	it.each([
		['/meine-kunden', '+ Neuer Kunde', '#k-name', 'invoice-kunden', 'Der Kunde'],
		['/meine-leistungen', '+ Neue Leistung', '#l-name', 'invoice-leistungen', 'Die Leistung']
	])('keeps the form of %s open and the stored list as it was, and says so', (path, open, name, key, subject) =>
		withStoredTexts(app, path, { [key]: '[]' }, async (page) => {
			await refuseWritesOf(page, key);
			await page.click(`text=${open}`);
			await page.fill(name, 'Neu');
			await page.click('button:has-text("Hinzufügen")');
			await expect.poll(() => errorNotes(page)).toEqual([`${subject} wurde nicht gespeichert. ${refused}`]);
			expect(await page.isVisible(name)).toBe(true);
			expect(await stored(page, key)).toBe('[]');
		})
	);

	it.each([
		['/meine-kunden', 'invoice-kunden', '[{"id":"c1","name":"Alt"}]', ['×', 'Bestätigen'], 'Der Kunde'],
		['/meine-leistungen', 'invoice-leistungen', '[{"id":"s1","name":"Alt","unit":"Std.","price":1,"vatRate":19}]', ['×'], 'Die Leistung']
	])('says on %s that a deletion was not stored and shows the row again', (path, key, list, clicks, subject) =>
		withStoredTexts(app, path, { [key]: list }, async (page) => {
			await refuseWritesOf(page, key);
			for (const label of clicks) await button(page, label).click();
			await expect.poll(() => errorNotes(page)).toEqual([`${subject} wurde nicht gelöscht. ${refused}`]);
			expect(await stored(page, key)).toBe(list);
			expect(await names(page)).toEqual(['Alt']);
			await allowWrites(page);
			for (const label of clicks) await button(page, label).click();
			expect(await names(page)).toEqual([]);
			expect(await stored(page, key)).toBe('[]');
		})
	);

	const pages = [
		{
			path: '/meine-kunden',
			key: 'invoice-kunden',
			list: [
				{ id: 'c1', name: 'Alt', street: '', zip: '', city: 'Köln', country: 'Deutschland' },
				{ id: 'c2', name: 'Zweit', street: '', zip: '', city: '', country: 'Deutschland' }
			],
			open: '+ Neuer Kunde',
			subject: 'Der Kunde',
			// What the user types into the form, field by field.
			typed: [
				['#k-name', 'Neu'],
				['#k-city', 'Neustadt']
			],
			remove: ['×', 'Bestätigen']
		},
		{
			path: '/meine-leistungen',
			key: 'invoice-leistungen',
			list: [
				{ id: 's1', name: 'Alt', unit: 'Std.', price: 10, vatRate: 19 },
				{ id: 's2', name: 'Zweit', unit: 'Stk.', price: 5, vatRate: 7 }
			],
			open: '+ Neue Leistung',
			subject: 'Die Leistung',
			typed: [
				['#l-name', 'Neu'],
				['#l-price-brutto', '100']
			],
			remove: ['×']
		}
	];

	it.each(pages)(
		'on $path, saves nothing that a full store refused: the page shows the stored list, a retry adds one entry',
		({ path, key, list, open, subject, typed, remove }) =>
			withStoredTexts(app, path, { [key]: JSON.stringify(list) }, async (page) => {
				await button(page, open).click();
				for (const [field, text] of typed) await retype(page, field, text);
				await fillStorage(page);
				// Tall enough that the stacked notes stay clear of the form's buttons.
				await page.setViewportSize({ width: 1280, height: 1200 });
				for (let i = 0; i < 3; i++) await button(page, 'Hinzufügen').click();
				await expect.poll(() => errorNotes(page)).toEqual(Array(3).fill(`${subject} wurde nicht gespeichert. ${refused}`));
				expect(await names(page)).toEqual(['Alt', 'Zweit']);
				for (const [field, text] of typed) expect(await page.inputValue(field)).toBe(text);

				// With room again, deleting another entry stores the list as shown, without "Neu".
				await freeStorage(page);
				for (const label of remove) await firstRow(page).getByRole('button', { name: label, exact: true }).click();
				expect(await storedNames(page, key)).toEqual(['Zweit']);
				expect(await names(page)).toEqual(['Zweit']);

				// The form kept what was typed: one more click adds it once.
				await button(page, 'Hinzufügen').click();
				expect(await page.isVisible(typed[0][0])).toBe(false);
				expect(await names(page)).toEqual(['Zweit', 'Neu']);
				expect(await storedNames(page, key)).toEqual(['Zweit', 'Neu']);
				expect(await storedKeys(page)).toEqual([key]);
			})
	);

	it.each(pages)('on $path, a refused edit shows the stored entry again and keeps the typed form for a retry', ({ path, key, list, subject, typed }) =>
		withStoredTexts(app, path, { [key]: JSON.stringify(list) }, async (page) => {
			await firstRow(page).getByRole('button', { name: 'Bearbeiten' }).click();
			for (const [field, text] of typed) await retype(page, field, text);
			await refuseWritesOf(page, key);
			await button(page, 'Speichern').click();
			await expect.poll(() => errorNotes(page)).toEqual([`${subject} wurde nicht gespeichert. ${refused}`]);
			expect(await names(page)).toEqual(['Alt', 'Zweit']);
			expect(await stored(page, key)).toBe(JSON.stringify(list));
			expect(await page.textContent('main h3')).toMatch(/bearbeiten$/);
			for (const [field, text] of typed) expect(await page.inputValue(field)).toBe(text);

			await allowWrites(page);
			await button(page, 'Speichern').click();
			expect(await names(page)).toEqual(['Neu', 'Zweit']);
			const [edited] = JSON.parse((await stored(page, key))!);
			expect(edited).toMatchObject({ id: list[0].id, name: 'Neu' });
		})
	);
});

describe('a stored value that is JSON of the wrong kind', () => {
	// Hand-edited or foreign values: the page starts at its defaults and its next save works.
	it.each([
		['/meine-daten', 'invoice-sender-profile', '[]'],
		['/meine-daten', 'invoice-sender-profile', '5'],
		['/meine-kunden', 'invoice-kunden', '{"id":"1","name":"Alt"}'],
		['/meine-leistungen', 'invoice-leistungen', '"Beratung"']
	])('%s with %s = %s', (path, key, text) =>
		withStoredTexts(app, path, { [key]: text }, async (page, log) => {
			expect(log.some((l) => l.includes(key))).toBe(true);
			if (path === '/meine-daten') {
				await page.fill('#name', 'Neu');
				await page.fill('#iban', 'DE1');
				await page.click('button:has-text("Speichern")');
				expect(JSON.parse((await stored(page, key))!)).toMatchObject({ name: 'Neu', iban: 'DE1' });
				expect(await page.isVisible('text=✓ Gespeichert')).toBe(true);
			} else {
				await page.click('main button.btn-primary');
				await page.fill(path === '/meine-kunden' ? '#k-name' : '#l-name', 'Neu');
				await page.click('button:has-text("Hinzufügen")');
				const list = JSON.parse((await stored(page, key))!);
				expect(list.map((e: { name: string }) => e.name)).toEqual(['Neu']);
			}
			expect(log.filter((l) => !l.includes(key))).toEqual([]);
		})
	);
});
