// Serves a built interface folder on loopback; unknown paths get index.html,
// as in the desktop host. Usage: node spa-server.js <folder> [port]
import { createServer } from 'node:http';
import { readFile, stat } from 'node:fs/promises';
import { extname, join, normalize, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

/** @type {Record<string, string>} */
const types = {
	'.html': 'text/html; charset=utf-8',
	'.js': 'text/javascript',
	'.css': 'text/css',
	'.json': 'application/json',
	'.png': 'image/png',
	'.svg': 'image/svg+xml',
	'.ico': 'image/x-icon',
	'.txt': 'text/plain'
};

/**
 * Starts the server. Resolves with its address and a close function.
 * @param {string} folder
 * @param {number} [port]
 * @returns {Promise<{ url: string, close: () => Promise<void> }>}
 */
export async function startSpaServer(folder, port = 0) {
	const root = resolve(folder);
	const index = join(root, 'index.html');
	const server = createServer(async (req, res) => {
		let file = index;
		try {
			const path = decodeURIComponent(new URL(req.url ?? '/', 'http://localhost').pathname);
			const candidate = normalize(join(root, path));
			if (candidate.startsWith(root + sep) && (await stat(candidate)).isFile()) file = candidate;
		} catch {
			// Malformed or unknown paths fall back to index.html.
		}
		try {
			const body = await readFile(file);
			res.writeHead(200, { 'Content-Type': types[extname(file)] ?? 'application/octet-stream' });
			res.end(body);
		} catch {
			res.writeHead(500).end();
		}
	});
	await new Promise((ok) => server.listen(port, '127.0.0.1', () => ok(undefined)));
	const address = server.address();
	if (address === null || typeof address === 'string') throw new Error('server has no port');
	return {
		url: `http://127.0.0.1:${address.port}`,
		close: () => new Promise((ok) => server.close(() => ok(undefined)))
	};
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
	const { url } = await startSpaServer(process.argv[2] ?? 'build', Number(process.argv[3] ?? 5173));
	console.log(`Tallyvane is served at ${url}/ (Ctrl+C ends it)`);
}
