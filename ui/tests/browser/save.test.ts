import { readFile } from 'node:fs/promises';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import { launchBrowser, newContext, type StaticServer } from './harness';
import { DEFAULT_DOWNLOADS, fakeBridgeScript, readCalls, readFiles, type FakeBridgeOptions } from './fakeBridge';
import { serveFixture } from './fixtures';
import { screenshot } from './shots';

let server: StaticServer;
let browser: Browser;

beforeAll(async () => {
	server = await serveFixture('save');
	browser = await launchBrowser();
}, 120_000);
afterAll(async () => {
	await browser?.close();
	await server?.close();
});

/** Opens the fixture page; with `bridge` set, inside a fake desktop host. */
async function withPage(
	fn: (page: Page, log: string[]) => Promise<void>,
	bridge?: FakeBridgeOptions,
	clock = false
) {
	const context = await newContext(browser);
	if (bridge) await context.addInitScript({ content: fakeBridgeScript(bridge) });
	const page = await context.newPage();
	if (clock) await page.clock.install({ time: new Date('2026-03-02T09:00:00Z') });
	const log: string[] = [];
	page.on('console', (m) => m.type() === 'error' && log.push(m.text()));
	try {
		await page.goto(server.url + '/');
		await page.waitForFunction(() => 'shell' in window);
		await fn(page, log);
	} finally {
		await context.close();
	}
}

function save(page: Page, name: string, bytes: number[]) {
	return page.evaluate(
		([n, b]) => (window as any).shell.saveToDownloads(n, new Uint8Array(b as number[])),
		[name, bytes] as const
	);
}

function showSaved(page: Page, name: string) {
	return page.evaluate((n) => (window as any).shell.showSaved(n, `/home/nutzer/Downloads/${n}`), name);
}

const toastNames = (page: Page) => page.$$eval('.fixed button.underline', (b) => b.map((x) => x.textContent));

describe('saving in the desktop host', () => {
	it.each([
		{ name: 'Rechnung-2026-007.pdf', present: [], written: 'Rechnung-2026-007.pdf' },
		{
			name: 'Rechnung-2026-007.pdf',
			present: ['Rechnung-2026-007.pdf', 'Rechnung-2026-007-1.pdf'],
			written: 'Rechnung-2026-007-2.pdf'
		},
		{ name: 'Notizen', present: ['Notizen'], written: 'Notizen-1' },
		{ name: '.pdf', present: ['.pdf'], written: '-1.pdf' },
		{ name: 'scan.v2.QR.pdf', present: ['scan.v2.QR.pdf'], written: 'scan.v2.QR-1.pdf' },
		{ name: 'Rechnung #3 ä/ö.pdf', present: [], written: 'Rechnung #3 ä/ö.pdf' }
	])('$name with $present present is written as $written', ({ name, present, written }) =>
		withPage(
			async (page) => {
				const saved = await save(page, name, [37, 80, 68, 70, 0, 255]);
				expect(saved).toEqual({ filename: written, filePath: `${DEFAULT_DOWNLOADS}/${written}` });
				const calls = await readCalls(page);
				const tried = calls.filter((c) => c.cmd === 'plugin:fs|exists').map((c) => c.args);
				expect(tried).toEqual(
					[...present, written].map((path) => ({ path, options: { baseDir: 7 } }))
				);
				expect(calls.filter((c) => c.cmd !== 'plugin:fs|exists')).toEqual([
					{
						cmd: 'plugin:fs|write_file',
						args: null,
						headers: { path: encodeURIComponent(written), options: '{"baseDir":7,"createNew":true}' },
						body: [37, 80, 68, 70, 0, 255]
					},
					{ cmd: 'plugin:path|resolve_directory', args: { directory: 7 }, headers: {}, body: null },
					{ cmd: 'plugin:path|join', args: { paths: [DEFAULT_DOWNLOADS, written] }, headers: {}, body: null }
				]);
				const files = await readFiles(page);
				expect([...files[written]]).toEqual([37, 80, 68, 70, 0, 255]);
				for (const p of present) expect(files[p]).toEqual(new Uint8Array());
			},
			{ files: present }
		)
	);

	it('never replaces a file that appears between the name test and the write', () =>
		withPage(
			async (page) => {
				expect((await save(page, 'R.pdf', [1, 2])).filename).toBe('R-1.pdf');
				const files = await readFiles(page);
				expect(files['R.pdf']).toEqual(new Uint8Array());
				expect([...files['R-1.pdf']]).toEqual([1, 2]);
			},
			{ appearOnWrite: ['R.pdf'] }
		));

	it('goes on past a dangling link that the name test calls free, writing nothing through it', () =>
		withPage(
			async (page) => {
				const saved = await save(page, 'Rechnung-2026-007.pdf', [37, 80]);
				expect(saved).toEqual({
					filename: 'Rechnung-2026-007-1.pdf',
					filePath: `${DEFAULT_DOWNLOADS}/Rechnung-2026-007-1.pdf`
				});
				const writes = (await readCalls(page)).filter((c) => c.cmd === 'plugin:fs|write_file');
				expect(writes.map((c) => decodeURIComponent(c.headers.path))).toEqual([
					'Rechnung-2026-007.pdf',
					'Rechnung-2026-007-1.pdf'
				]);
				const files = await readFiles(page);
				expect(Object.keys(files)).toEqual(['Rechnung-2026-007-1.pdf']);
			},
			{ danglingLinks: ['Rechnung-2026-007.pdf'] }
		));

	it('gives two overlapping saves of one name two files', () =>
		withPage(async (page) => {
			const names = await page.evaluate(() =>
				Promise.all(
					[[1], [2]].map((b) => (window as any).shell.saveToDownloads('R.pdf', new Uint8Array(b)))
				).then((r) => r.map((s: any) => s.filename))
			);
			expect(names.sort()).toEqual(['R-1.pdf', 'R.pdf']);
			const files = await readFiles(page);
			expect([files['R.pdf'][0], files['R-1.pdf'][0]].sort()).toEqual([1, 2]);
		}, {}));

	it('rejects with the host text when the write fails, and shows nothing', () =>
		withPage(
			async (page) => {
				const error = await page.evaluate(() =>
					(window as any).shell.saveToDownloads('R.pdf', new Uint8Array([1])).then(
						() => 'resolved',
						(e: unknown) => e
					)
				);
				expect(error).toBe('failed to write bytes to file at path: x with error: No space left on device (os error 28)');
				expect((await readCalls(page)).map((c) => c.cmd)).toEqual(['plugin:fs|exists', 'plugin:fs|write_file']);
				expect(await toastNames(page)).toEqual([]);
			},
			{ writeError: 'failed to write bytes to file at path: x with error: No space left on device (os error 28)' }
		));
});

describe('the "Gespeichert:" notifications', () => {
	it('stack in order of creation, each ending 5000 ms after its own start; ✕ closes one', () =>
		withPage(
			async (page) => {
				// Time stands still except where the test moves it.
				await page.clock.pauseAt(new Date('2026-03-02T09:00:10Z'));
				await showSaved(page, 'Rechnung-1.pdf');
				await page.clock.runFor(1000);
				await showSaved(page, 'Rechnung-2.pdf');
				await showSaved(page, 'Rechnung-3.pdf');
				expect(await toastNames(page)).toEqual(['Rechnung-1.pdf', 'Rechnung-2.pdf', 'Rechnung-3.pdf']);
				const boxes = await page.$$eval('.fixed > div', (d) => d.map((x) => x.getBoundingClientRect().top));
				expect(boxes[0]).toBeLessThan(boxes[1]);
				expect(await page.textContent('.fixed > div span')).toBe('Gespeichert:');
				await screenshot(page, 'toasts');
				await page.click('.fixed > div:nth-child(3) button[aria-label="Schließen"]');
				expect(await toastNames(page)).toEqual(['Rechnung-1.pdf', 'Rechnung-2.pdf']);
				await page.clock.runFor(3999);
				expect(await toastNames(page)).toEqual(['Rechnung-1.pdf', 'Rechnung-2.pdf']);
				await page.clock.runFor(1);
				expect(await toastNames(page)).toEqual(['Rechnung-2.pdf']);
				await page.clock.runFor(999);
				expect(await toastNames(page)).toEqual(['Rechnung-2.pdf']);
				await page.clock.runFor(1);
				expect(await page.$('.fixed')).toBeNull();
			},
			{},
			true
		));

	it('a click on the name removes it at once and, after the refused open, reveals the file', () =>
		withPage(
			async (page, log) => {
				const saved = await save(page, 'Rechnung-9.pdf', [1]);
				await page.evaluate((s) => (window as any).shell.showSaved(s.filename, s.filePath), saved);
				await page.click('text=Rechnung-9.pdf');
				expect(await page.$('.fixed')).toBeNull();
				await page.waitForFunction(() => sessionStorage.getItem('__fakeBridge')!.includes('reveal_item_in_dir'));
				const calls = (await readCalls(page)).slice(-2);
				expect(calls.map((c) => [c.cmd, c.args])).toEqual([
					['plugin:opener|open_path', { path: `${DEFAULT_DOWNLOADS}/Rechnung-9.pdf` }],
					['plugin:opener|reveal_item_in_dir', { paths: [`${DEFAULT_DOWNLOADS}/Rechnung-9.pdf`] }]
				]);
				await page.waitForTimeout(100);
				expect(log).toEqual([
					`openPath failed, trying revealItemInDir: Not allowed to open path ${DEFAULT_DOWNLOADS}/Rechnung-9.pdf`
				]);
			},
			{ delays: { 'plugin:opener|open_path': 300 } }
		));

	it('logs the second text when revealing fails too, and shows nothing', () =>
		withPage(
			async (page, log) => {
				await showSaved(page, 'weg.pdf');
				await page.click('text=weg.pdf');
				await page.waitForFunction(() => sessionStorage.getItem('__fakeBridge')!.includes('reveal_item_in_dir'));
				await page.waitForTimeout(100);
				expect(log).toEqual([
					`openPath failed, trying revealItemInDir: Not allowed to open path ${DEFAULT_DOWNLOADS}/weg.pdf`,
					'revealItemInDir also failed: No such file or directory (os error 2)'
				]);
				expect(await page.$('.fixed')).toBeNull();
			},
			{}
		));
});

describe('saving in a plain browser', () => {
	it('offers a real download under the given name, twice, without a host', () =>
		withPage(async (page) => {
			expect(await page.evaluate(() => (window as any).shell.isDesktopHost())).toBe(false);
			for (let i = 0; i < 2; i++) {
				const [download] = await Promise.all([
					page.waitForEvent('download'),
					page.evaluate(() =>
						(window as any).shell.downloadBlob('Rechnung-2026-001.pdf', new Uint8Array([37, 80, 68, 70]), 'application/pdf')
					)
				]);
				expect(download.suggestedFilename()).toBe('Rechnung-2026-001.pdf');
				expect([...(await readFile(await download.path()))]).toEqual([37, 80, 68, 70]);
			}
			expect(await page.evaluate(() => '__TALLYVANE__' in window)).toBe(false);
			expect(await page.$('.fixed')).toBeNull();
		}));

	it('tells the desktop host by its bridge object', () =>
		withPage(async (page) => {
			expect(await page.evaluate(() => (window as any).shell.isDesktopHost())).toBe(true);
		}, {}));
});
