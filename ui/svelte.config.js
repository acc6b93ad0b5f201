import adapter from '@sveltejs/adapter-static';
import { vitePreprocess } from '@sveltejs/vite-plugin-svelte';

/** @type {import('@sveltejs/kit').Config} */
const config = {
	preprocess: vitePreprocess(),
	kit: {
		// Single-page app: every path is answered by index.html and rendered in the client.
		adapter: adapter({ pages: 'build', assets: 'build', fallback: 'index.html', strict: true }),
		files: {
			routes: 'routes',
			appTemplate: 'shell/app.html',
			assets: 'assets/static',
			lib: 'shell',
			hooks: { client: 'shell/hooks.client', server: 'shell/hooks.server', universal: 'shell/hooks' }
		},
		alias: {
			$shell: 'shell',
			$document: 'document',
			$masterdata: 'masterdata',
			$invoice: 'invoice',
			$qrtool: 'qrtool',
			$assets: 'assets'
		},
		// A fixed version name keeps two builds of the same sources byte-identical.
		version: { name: '2.1.2', pollInterval: 0 }
	}
};

export default config;
