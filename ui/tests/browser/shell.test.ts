import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { readdir, readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { inflateSync } from 'node:zlib';
import { buildDir, newContext, servedApp } from './harness';
import { fakeBridgeScript, readCalls } from './fakeBridge';
import { screenshot } from './shots';

const app = servedApp();

async function withPage(fn: (page: Page) => Promise<void>, initScript?: string) {
	const context = await newContext(app.browser);
	if (initScript) await context.addInitScript({ content: initScript });
	const page = await context.newPage();
	try {
		await fn(page);
	} finally {
		await context.close();
	}
}

/** Label and class attribute of every sidebar link. */
function sidebar(page: Page) {
	return page.$$eval('aside a', (links) =>
		links.map((a) => ({ label: a.textContent, href: a.getAttribute('href'), class: a.getAttribute('class') }))
	);
}

async function markedLabels(page: Page) {
	return (await sidebar(page)).filter((l) => l.class !== null).map((l) => `${l.label}:${l.class}`);
}

describe('the application shell', () => {
	it('sends "/" on to "/rechnung" without keeping a history entry for "/"', () =>
		withPage(async (page) => {
			await page.goto('about:blank');
			await page.goto(app.server.url + '/');
			await page.waitForURL(app.server.url + '/rechnung');
			expect(await markedLabels(page)).toEqual(['Rechnung:menu-active']);
			expect(await page.evaluate(() => history.length)).toBe(2);
			await page.goBack();
			expect(page.url()).toBe('about:blank');
		}));

	it('marks "Rechnung" already while "/" is shown', () =>
		withPage(async (page) => {
			// Slow page code keeps "/" on screen long enough to look at it.
			await page.route('**/_app/immutable/nodes/*.js', async (route) => {
				await new Promise((r) => setTimeout(r, 700));
				await route.continue();
			});
			await page.goto(app.server.url + '/', { waitUntil: 'commit' });
			await page.waitForFunction(
				() => location.pathname === '/' && document.querySelector('aside a.menu-active')?.textContent === 'Rechnung'
			);
			await page.waitForURL(app.server.url + '/rechnung');
		}));

	it('keeps a notification in view while the user follows sidebar links', () =>
		withPage(async (page) => {
			await page.goto(app.server.url + '/meine-daten');
			await page.waitForSelector('aside a.menu-active');
			// The application's own notification list, reached through the built module that holds it.
			const chunks = join(buildDir, '_app/immutable/chunks');
			const candidates: string[] = [];
			for (const f of await readdir(chunks))
				if ((await readFile(join(chunks, f), 'utf8')).includes('dismiss')) candidates.push(`/_app/immutable/chunks/${f}`);
			// Passed as source text: the test runner would otherwise rewrite `import()`.
			await page.evaluate(`(async (urls) => {
				for (const url of urls) {
					const list = Object.values(await import(url)).find(
						(v) => v && typeof v.show === 'function' && typeof v.dismiss === 'function'
					);
					if (list) return list.show('Rechnung-2026-001.pdf', '/home/nutzer/Downloads/Rechnung-2026-001.pdf');
				}
				throw new Error('notification list not found');
			})(${JSON.stringify(candidates)})`);
			await page.waitForSelector('text=Gespeichert:');
			for (const href of ['/meine-kunden', '/info', '/rechnung']) {
				await page.click(`aside a[href="${href}"]`);
				await page.waitForURL(app.server.url + href);
				expect(await page.textContent('.fixed button.underline')).toBe('Rechnung-2026-001.pdf');
			}
		}));

	it('lists the seven entries and marks the one of the current page after each navigation', () =>
		withPage(async (page) => {
			await page.goto(app.server.url + '/rechnung');
			await page.waitForSelector('aside a.menu-active');
			const entries = await sidebar(page);
			expect(entries.map((e) => [e.label, e.href])).toEqual([
				['Rechnung', '/rechnung'],
				['Nur QR-Code', '/qr-code'],
				['Bisherige Rechnungen', '/bisherige-rechnungen'],
				['Meine Daten', '/meine-daten'],
				['Meine Leistungen', '/meine-leistungen'],
				['Meine Kunden', '/meine-kunden'],
				['Info', '/info']
			]);
			// In-page navigation: a marker set on the document survives every click.
			await page.evaluate(() => ((window as any).__sameDocument = true));
			const historyBefore = await page.evaluate(() => history.length);
			for (const { label, href } of entries.slice(1).concat(entries.slice(0, 1))) {
				await page.click(`aside a[href="${href}"]`);
				await page.waitForURL(app.server.url + href);
				await page.waitForFunction((h) => document.querySelector(`aside a[href="${h}"]`)?.className === 'menu-active', href);
				expect(await markedLabels(page)).toEqual([`${label}:menu-active`]);
			}
			expect(await page.evaluate(() => (window as any).__sameDocument)).toBe(true);
			expect(await page.evaluate(() => history.length)).toBe(historyBefore + entries.length);
		}));

	it('shows 404 "Not Found" inside the layout for a path without a route, marking no entry', () =>
		withPage(async (page) => {
			const errors: string[] = [];
			page.on('console', (m) => m.type() === 'error' && errors.push(m.text()));
			await page.goto(app.server.url + '/gibt-es-nicht');
			await page.waitForSelector('main h1');
			expect(await page.textContent('main h1')).toBe('404');
			expect(await page.textContent('main p')).toBe('Not Found');
			expect(await markedLabels(page)).toEqual([]);
			expect(errors.some((e) => e.includes('Not found: /gibt-es-nicht'))).toBe(true);
			await screenshot(page, 'error-404');
			await page.click('aside a[href="/info"]');
			await page.waitForSelector('text=Hersteller');
			expect(await markedLabels(page)).toEqual(['Info:menu-active']);
		}));

	/** Follows the sidebar's "Meine Daten" and expects the same document to show it. */
	async function expectSidebarNavigatesInPage(page: Page) {
		await page.evaluate(() => ((window as any).__sameDocument = true));
		await page.click('aside a[href="/meine-daten"]');
		await page.waitForURL(app.server.url + '/meine-daten');
		await page.waitForSelector('aside a.menu-active');
		expect(await page.evaluate(() => (window as any).__sameDocument)).toBe(true);
	}

	it.each(['/%E4', '/rechnung%', '/gibt-es-nicht'])(
		'shows the page-not-found view inside the layout for %s, and the sidebar still navigates in the page',
		(path) =>
			withPage(async (page) => {
				const failures: string[] = [];
				page.on('pageerror', (e) => failures.push(String(e)));
				await page.goto(app.server.url + path);
				await page.waitForSelector('main h1');
				expect(await page.textContent('main h1')).toBe('404');
				expect(await page.textContent('main p')).toBe('Not Found');
				expect(await page.locator('aside a').count()).toBe(7);
				await expectSidebarNavigatesInPage(page);
				expect(failures).toEqual([]);
			})
	);

	it('starts the router on an address whose anchor cannot be decoded, so the sidebar navigates in the page', () =>
		withPage(async (page) => {
			const failures: string[] = [];
			page.on('pageerror', (e) => failures.push(String(e)));
			await page.goto(app.server.url + '/info#%E4');
			await page.waitForSelector('text=Hersteller');
			await expectSidebarNavigatesInPage(page);
			expect(failures).toEqual([]);
		}));

	it('loads an address without a route as a new document when followed from inside the page', () =>
		withPage(async (page) => {
			await page.goto(app.server.url + '/info');
			await page.waitForSelector('text=Hersteller');
			await page.evaluate(() => {
				(window as any).__sameDocument = true;
				const link = document.createElement('a');
				link.href = '/unbekannt';
				link.textContent = 'weiter';
				document.querySelector('main')!.append(link);
			});
			await page.click('main a[href="/unbekannt"]');
			await page.waitForURL(app.server.url + '/unbekannt');
			await page.waitForSelector('main h1');
			expect(await page.textContent('main h1')).toBe('404');
			expect(await page.evaluate(() => (window as any).__sameDocument)).toBeUndefined();
		}));

	it('builds the document from the page template', () =>
		withPage(async (page) => {
			await page.goto(app.server.url + '/info');
			await page.waitForSelector('aside');
			expect(await page.getAttribute('html', 'class')).toBe('h-full');
			expect(await page.getAttribute('body', 'class')).toBe('h-full bg-base-200');
			expect(await page.getAttribute('body', 'data-sveltekit-preload-data')).toBe('hover');
			const icon = await page.$eval('link[rel="icon"]', (l) => new URL((l as HTMLLinkElement).href).pathname);
			expect(icon).toBe('/favicon.png');
			expect(await page.$('title')).toBeNull();
			expect(await page.textContent('aside > div')).toBe('Tallyvane');
		}));

	it('serves a 128 × 128 RGBA favicon.png and favicon.svg', async () => {
		const png = new Uint8Array(await (await fetch(app.server.url + '/favicon.png')).arrayBuffer());
		const view = new DataView(png.buffer);
		expect([view.getUint32(16), view.getUint32(20), png[24], png[25]]).toEqual([128, 128, 8, 6]);
		// The drawing, sampled at view-box points (doubled for the 128-pixel image); alpha last.
		const rows = inflateSync(png.subarray(41, png.length - 16));
		const at = (x: number, y: number) => [...rows.subarray(y * 2 * 513 + 1 + x * 8, y * 2 * 513 + 5 + x * 8)];
		expect([at(0, 0), at(4, 32), at(10, 10), at(16, 16), at(32, 32), at(63, 32)]).toEqual([
			[0, 0, 0, 0],
			[0, 0, 0, 255],
			[255, 255, 255, 255],
			[0, 0, 0, 255],
			[255, 255, 255, 255],
			[0, 0, 0, 255]
		]);
		const svg = await (await fetch(app.server.url + '/favicon.svg')).text();
		expect(svg).toContain('viewBox="0 0 64 64"');
		expect(svg).toContain('shape-rendering="crispEdges"');
	});
});

describe('the info page', () => {
	async function infoRows(page: Page) {
		await page.waitForFunction(() => {
			const text = document.querySelector('.card .font-mono')?.textContent;
			return text !== undefined && text !== '...';
		});
		return page.$$eval('.card .flex.justify-between', (rows) =>
			rows.map((r) => [...r.children].map((c) => c.textContent))
		);
	}

	it('shows "2.1.2" in a plain browser', () =>
		withPage(async (page) => {
			await page.goto(app.server.url + '/info');
			expect(await infoRows(page)).toEqual([
				['Version', '2.1.2'],
				['Hersteller', 'Corvelle'],
				['Homepage', expect.stringMatching(/^https:\/\//)]
			]);
			const link = await page.$('.card a.link.link-primary');
			expect(await link?.getAttribute('target')).toBe('_blank');
			expect(await link?.getAttribute('href')).toBe(await link?.textContent());
			await screenshot(page, 'info');
		}));

	it('asks the desktop host for its version', () =>
		withPage(async (page) => {
			await page.goto(app.server.url + '/info');
			expect((await infoRows(page))[0]).toEqual(['Version', '7.7.7']);
			expect(await readCalls(page)).toEqual([{ cmd: 'plugin:app|version', args: {}, headers: {}, body: null }]);
		}, fakeBridgeScript({ version: '7.7.7' })));

	it('keeps "..." when the host refuses the version', () =>
		withPage(async (page) => {
			await page.addInitScript(() => {
				Object.defineProperty(window, '__TALLYVANE__', { value: { invoke: () => Promise.reject('refused') } });
			});
			await page.goto(app.server.url + '/info');
			await page.waitForSelector('text=Hersteller');
			await page.waitForTimeout(200);
			expect(await page.textContent('.font-mono')).toBe('...');
		}));
});
