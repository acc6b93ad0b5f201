// Builds a small test page from tests/browser/fixtures/<name> with the application's own
// modules and style sheet, for behaviour that no page of the application triggers by itself.
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { build } from 'vite';
import { svelte } from '@sveltejs/vite-plugin-svelte';
import tailwindcss from '@tailwindcss/vite';
import { startServer, type StaticServer } from './harness';

const uiDir = resolve(import.meta.dirname, '../..');

/** Builds the fixture into a temporary folder and serves it; `close` removes both. */
export async function serveFixture(name: string): Promise<StaticServer> {
	const outDir = await mkdtemp(join(tmpdir(), `tallyvane-fixture-${name}-`));
	await build({
		configFile: false,
		logLevel: 'warn',
		root: resolve(import.meta.dirname, 'fixtures', name),
		base: '/',
		plugins: [tailwindcss(), svelte()],
		resolve: {
			alias: {
				$shell: join(uiDir, 'shell'),
				$document: join(uiDir, 'document'),
				$masterdata: join(uiDir, 'masterdata'),
				$assets: join(uiDir, 'assets')
			}
		},
		build: { outDir, emptyOutDir: true, minify: false }
	});
	const server = await startServer(outDir);
	return {
		url: server.url,
		close: async () => {
			await server.close();
			await rm(outDir, { recursive: true, force: true });
		}
	};
}
