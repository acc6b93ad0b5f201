// Shared set-up for browser tests: the built interface served from ./build with the
// single-page fallback, and Debian's Chromium driven by playwright-core.
import { resolve } from 'node:path';
import { afterAll, beforeAll } from 'vitest';
import { chromium, type Browser, type BrowserContext } from 'playwright-core';
import { startSpaServer } from '../../scripts/spa-server.js';

export const buildDir = resolve(import.meta.dirname, '../../build');

export interface StaticServer {
	url: string;
	close(): Promise<void>;
}

/** Serves the built interface on a free loopback port; unknown paths get index.html. */
export function startServer(root = buildDir): Promise<StaticServer> {
	return startSpaServer(root);
}

export const chromiumPath = process.env.CHROMIUM ?? '/usr/bin/chromium';

export function launchBrowser(): Promise<Browser> {
	return chromium.launch({
		executablePath: chromiumPath,
		args: [
			'--headless',
			'--no-sandbox',
			'--disable-gpu',
			'--disable-quic',
			'--no-first-run',
			'--disable-background-networking',
			'--disable-component-update',
			'--disable-sync'
		]
	});
}

/** A fresh context (empty local storage) that accepts downloads. */
export function newContext(browser: Browser): Promise<BrowserContext> {
	return browser.newContext({ acceptDownloads: true, locale: 'de-DE', timezoneId: 'Europe/Berlin' });
}

export interface ServedApp {
	server: StaticServer;
	browser: Browser;
}

/**
 * The built interface on a local port and one browser for the calling test file:
 * started before its first test, ended after its last. Read the fields inside tests.
 */
export function servedApp(): ServedApp {
	const app = {} as ServedApp;
	beforeAll(async () => {
		app.server = await startServer();
		app.browser = await launchBrowser();
	});
	afterAll(async () => {
		await app.browser?.close();
		await app.server?.close();
	});
	return app;
}
