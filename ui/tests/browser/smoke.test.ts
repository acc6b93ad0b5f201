import { describe, expect, it } from 'vitest';
import { newContext, servedApp } from './harness';

const app = servedApp();

describe('the built interface', () => {
	it('starts in a real browser as a German page', async () => {
		const context = await newContext(app.browser);
		const page = await context.newPage();
		await page.goto(app.server.url + '/');
		expect(await page.getAttribute('html', 'lang')).toBe('de');
		await context.close();
	});
});
