// Screenshots from the test run, kept outside the repository for review.
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from 'playwright-core';

export const shotDir = process.env.TALLYVANE_SHOTS ?? '/tmp/tallyvane-shots';

export async function screenshot(page: Page, name: string): Promise<void> {
	mkdirSync(shotDir, { recursive: true });
	await page.screenshot({ path: join(shotDir, `${name}.png`), fullPage: true });
}
