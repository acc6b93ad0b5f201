// Helpers for driving the application's pages in both modes: a plain browser, where files
// arrive as downloads, and the desktop host (the recording fake bridge), where they are
// written into the fake Downloads folder and announced by a notification.
import { readFile } from 'node:fs/promises';
import type { Browser, Page } from 'playwright-core';
import { fakeBridgeScript, readFiles, type FakeBridgeOptions } from './fakeBridge';
import { newContext, type ServedApp } from './harness';

export interface Mode {
	name: string;
	/** Set for the desktop host. */
	bridge?: FakeBridgeOptions;
}

export const browserMode: Mode = { name: 'in a plain browser' };
export const desktopMode: Mode = { name: 'in the desktop host', bridge: {} };
export const modes: Mode[] = [browserMode, desktopMode];

export interface SavedDocument {
	name: string;
	bytes: Uint8Array;
}

/** Opens a fresh context (empty storage) in the mode, runs `fn`, closes it; console errors are collected. */
export async function withApp(
	browser: Browser,
	mode: Mode,
	fn: (page: Page, errors: string[]) => Promise<void>,
	permissions: string[] = []
): Promise<void> {
	const context = await newContext(browser);
	if (permissions.length) await context.grantPermissions(permissions);
	if (mode.bridge) await context.addInitScript({ content: fakeBridgeScript(mode.bridge) });
	const page = await context.newPage();
	const errors: string[] = [];
	page.on('console', (m) => m.type() === 'error' && errors.push(m.text()));
	page.on('pageerror', (e) => errors.push(String(e)));
	try {
		await fn(page, errors);
	} finally {
		await context.close();
	}
}

/**
 * Opens `path` with the texts in local storage, set before the page's scripts first run,
 * waits for its card and runs `fn` with the console errors and uncaught page errors
 * ("page error: …") seen so far; `clock` fixes the page's clock at 2026-03-02 09:00 UTC.
 */
export async function withStoredTexts(
	app: ServedApp,
	path: string,
	stored: Record<string, string>,
	fn: (page: Page, log: string[]) => Promise<void>,
	clock = false
): Promise<void> {
	const context = await newContext(app.browser);
	await context.addInitScript((entries) => {
		if (sessionStorage.getItem('seeded')) return;
		sessionStorage.setItem('seeded', '1');
		for (const [k, v] of Object.entries(entries)) localStorage.setItem(k, v);
	}, stored);
	const page = await context.newPage();
	if (clock) await page.clock.install({ time: new Date('2026-03-02T09:00:00Z') });
	const log: string[] = [];
	page.on('console', (m) => m.type() === 'error' && log.push(m.text()));
	page.on('pageerror', (e) => log.push(`page error: ${e.message}`));
	try {
		await page.goto(app.server.url + path);
		await page.waitForSelector('main .card');
		await fn(page, log);
	} finally {
		await context.close();
	}
}

/** Stores the values (as JSON) in the page's local storage, then opens `path` freshly. */
export async function seedAndOpen(page: Page, base: string, values: Record<string, unknown>, path: string) {
	await page.goto(base + '/info');
	await page.evaluate((v) => {
		for (const [key, value] of Object.entries(v)) localStorage.setItem(key, JSON.stringify(value));
	}, values);
	await page.goto(base + path);
}

/** The names in the notifications, oldest first. */
export function toastNames(page: Page): Promise<string[]> {
	return page.$$eval('.fixed button.underline', (b) => b.map((x) => x.textContent ?? ''));
}

/** The sentences of the error notifications, oldest first. */
export function errorNotes(page: Page): Promise<string[]> {
	return page.locator('.fixed [role=alert] > span').allInnerTexts();
}

/** Makes local storage refuse every write of `key` until `allowWrites`, as a full store does. */
export function refuseWritesOf(page: Page, key: string): Promise<void> {
	return page.evaluate((refused) => {
		const own = window as unknown as { storageSetItem?: Storage['setItem'] };
		const setItem = (own.storageSetItem ??= Storage.prototype.setItem);
		Storage.prototype.setItem = function (this: Storage, k: string, v: string) {
			if (k === refused) throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
			setItem.call(this, k, v);
		};
	}, key);
}

/** Lets local storage take the writes that `refuseWritesOf` refused. */
export function allowWrites(page: Page): Promise<void> {
	return page.evaluate(() => {
		const own = window as unknown as { storageSetItem?: Storage['setItem'] };
		if (own.storageSetItem) Storage.prototype.setItem = own.storageSetItem;
	});
}

/** Fills the page's local storage to its last character under keys "filler-{n}"; `freeStorage` empties them again. */
export function fillStorage(page: Page): Promise<void> {
	return page.evaluate(() => {
		let chunk = 'x'.repeat(1 << 20);
		for (let n = 0; chunk.length > 0; ) {
			try {
				localStorage.setItem(`filler-${n}`, chunk);
				n++;
			} catch {
				chunk = chunk.slice(0, chunk.length >> 1);
			}
		}
	});
}

export function freeStorage(page: Page): Promise<void> {
	return page.evaluate(() => {
		for (const key of Object.keys(localStorage)) if (key.startsWith('filler-')) localStorage.removeItem(key);
	});
}

/**
 * Clicks and returns the file the click saves: the download in a plain browser, or in the
 * desktop host the file it wrote into the fake Downloads folder, once a notification names it.
 */
export async function saveBy(page: Page, mode: Mode, click: () => Promise<void>): Promise<SavedDocument> {
	if (!mode.bridge) {
		const [download] = await Promise.all([page.waitForEvent('download'), click()]);
		const path = await download.path();
		return { name: download.suggestedFilename(), bytes: new Uint8Array(await readFile(path)) };
	}
	// New files are told apart by name: older notifications may expire meanwhile.
	const before = new Set(Object.keys(await readFiles(page)));
	await click();
	const deadline = Date.now() + 30_000;
	let name: string | undefined;
	while (name === undefined) {
		if (Date.now() > deadline) throw new Error('no file was written');
		await page.waitForTimeout(50);
		name = Object.keys(await readFiles(page)).find((n) => !before.has(n));
	}
	await page.locator('.fixed button.underline', { hasText: name }).waitFor();
	const files = await readFiles(page);
	return { name, bytes: files[name] };
}

export const profile = {
	name: 'Muster Consulting GmbH',
	street: 'Musterstr. 1',
	zip: '12345',
	city: 'Berlin',
	email: 'info@muster.de',
	phone: '',
	iban: 'DE02 1203 0000 0000 2020 51',
	bic: 'BYLADEM1001',
	accountHolder: '',
	ustIdNr: 'DE123456789',
	steuernummer: '',
	kleinunternehmer: false
};

export const customers = [
	{ id: 'c1', name: 'Kunden GmbH', street: 'Kundenstr. 5', zip: '10115', city: 'Berlin', country: 'Deutschland' },
	{ id: 'c2', name: 'Nur PLZ AG', street: '', zip: '80331', city: '', country: 'Deutschland' }
];

export const services = [
	{ id: 's1', name: 'Beratung', unit: 'Std.', price: 100, vatRate: 19 },
	{ id: 's2', name: 'Fachbuch', unit: 'Stk.', price: 50, vatRate: 7 },
	// Net price derived from a gross price of 10 € at 19 %.
	{ id: 's3', name: 'Pauschale', unit: 'Stk.', price: 8.4033613445, vatRate: 19 }
];
