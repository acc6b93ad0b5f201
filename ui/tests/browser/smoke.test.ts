import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser } from 'playwright-core';
import { launchBrowser, newContext, startServer, type StaticServer } from './harness';

let server: StaticServer;
let browser: Browser;

beforeAll(async () => {
	server = await startServer();
	browser = await launchBrowser();
});
afterAll(async () => {
	await browser?.close();
	await server?.close();
});

describe('the built interface', () => {
	it('starts in a real browser as a German page', async () => {
		const context = await newContext(browser);
		const page = await context.newPage();
		await page.goto(server.url + '/');
		expect(await page.getAttribute('html', 'lang')).toBe('de');
		await context.close();
	});
});
