// A recording stand-in for the desktop host's bridge object, for browser tests.
//
//   await context.addInitScript({ content: fakeBridgeScript({ files: ['Rechnung-1.pdf'] }) });
//   ... drive the page ...
//   const calls = await readCalls(page);   // every invoke, in order: { cmd, args, headers, body }
//   const files = await readFiles(page);   // Downloads folder: { name: number[] (bytes) }
//
// The script defines `window.__TALLYVANE__` (non-writable, like the host) with an `invoke` that
// answers as the host does: `exists`, `write_file` (with `createNew` refused for an existing
// name, with the host's open-failure text; dangling links, which `exists` does not see, are
// refused alike), `resolve_directory`, `join` ("/"-separated),
// `open_path` (always refused with the host's text), `reveal_item_in_dir` (fails for a file that
// is not there) and `version`. Any other key is rejected as not found. A `Blob` body is rejected:
// the real web view cannot carry one. State lives in sessionStorage, so the folder and the
// record survive a reload of the document within the same tab.
import type { Page } from 'playwright-core';

export interface FakeBridgeOptions {
	/** Absolute path of the Downloads folder. */
	downloads?: string;
	/** Names already present in Downloads (empty files). */
	files?: string[];
	/** Names that another program creates right before the page writes them. */
	appearOnWrite?: string[];
	/** Names held by dangling links: `exists` says false, an exclusive write is refused. */
	danglingLinks?: string[];
	/** The host's version text. */
	version?: string;
	/** Error text with which every write_file is rejected. */
	writeError?: string;
	/** Error text with which reveal_item_in_dir is rejected. */
	revealError?: string;
	/** Milliseconds before a command answers, by command key. */
	delays?: Record<string, number>;
}

export interface RecordedCall {
	cmd: string;
	/** The JSON arguments, or null when the call carried bytes. */
	args: unknown;
	/** The request headers given in the call's options. */
	headers: Record<string, string>;
	/** The body bytes of a bytes call, else null. */
	body: number[] | null;
}

export const DEFAULT_DOWNLOADS = '/home/nutzer/Downloads';

/** The init script's source; pass it as `addInitScript({ content })`. */
export function fakeBridgeScript(options: FakeBridgeOptions = {}): string {
	const config = {
		downloads: options.downloads ?? DEFAULT_DOWNLOADS,
		files: options.files ?? [],
		appearOnWrite: options.appearOnWrite ?? [],
		danglingLinks: options.danglingLinks ?? [],
		version: options.version ?? '2.1.2',
		writeError: options.writeError ?? null,
		revealError: options.revealError ?? null,
		delays: options.delays ?? {}
	};
	// `__name` covers the helper that the test transform may wrap named functions in.
	return `(() => { const __name = (f) => f; (${installFakeBridge.toString()})(${JSON.stringify(config)}); })();`;
}

/** Runs inside the page; must not refer to anything outside itself. */
function installFakeBridge(config: Required<Omit<FakeBridgeOptions, 'writeError' | 'revealError'>> & {
	writeError: string | null;
	revealError: string | null;
}) {
	const KEY = '__fakeBridge';
	type Store = { calls: unknown[]; files: Record<string, number[]> };
	const load = (): Store => {
		const text = sessionStorage.getItem(KEY);
		if (text) return JSON.parse(text);
		const files: Record<string, number[]> = {};
		for (const name of config.files) files[name] = [];
		return { calls: [], files };
	};
	const store = load();
	const persist = () => sessionStorage.setItem(KEY, JSON.stringify(store));
	persist();

	const dir = config.downloads;
	const inDownloads = (path: string) => (path.startsWith(dir + '/') ? path.slice(dir.length + 1) : path);

	function answer(cmd: string, args: any, headers: Record<string, string>, body: number[] | null): unknown {
		switch (cmd) {
			case 'plugin:fs|exists':
				return Object.hasOwn(store.files, inDownloads(args.path));
			case 'plugin:fs|write_file': {
				if (headers.path === undefined) throw 'missing file path';
				if (body === null) throw 'unexpected invoke body';
				const name = inDownloads(decodeURIComponent(headers.path));
				const options = headers.options ? JSON.parse(headers.options) : {};
				if (config.appearOnWrite.includes(name) && !Object.hasOwn(store.files, name)) store.files[name] = [];
				if (config.writeError !== null) throw config.writeError;
				if (options.createNew && (Object.hasOwn(store.files, name) || config.danglingLinks.includes(name)))
					throw `failed to open file at path: ${dir}/${name} with error: File exists (os error 17)`;
				store.files[name] = body;
				return null;
			}
			case 'plugin:path|resolve_directory':
				if (args.directory !== 7) throw 'unknown path';
				return dir;
			case 'plugin:path|join':
				return args.paths.join('/').replace(/\/+/g, '/');
			case 'plugin:opener|open_path':
				throw `Not allowed to open path ${args.path}`;
			case 'plugin:opener|reveal_item_in_dir':
				if (config.revealError !== null) throw config.revealError;
				for (const p of args.paths)
					if (!Object.hasOwn(store.files, inDownloads(p))) throw 'No such file or directory (os error 2)';
				return null;
			case 'plugin:app|version':
				return config.version;
		}
		const part = cmd.startsWith('plugin:') ? (cmd.split('|')[1] ?? '') : cmd;
		throw `Command ${part} not found`;
	}

	function invoke(cmd: string, args: unknown = {}, options: { headers?: Record<string, string> } = {}) {
		const headers = { ...(options.headers ?? {}) };
		let body: number[] | null = null;
		let json: unknown = args;
		if (args instanceof Blob) return Promise.reject('fake bridge: Blob bodies crash the web view');
		if (args instanceof ArrayBuffer) body = Array.from(new Uint8Array(args));
		else if (ArrayBuffer.isView(args)) body = Array.from(new Uint8Array(args.buffer, args.byteOffset, args.byteLength));
		if (body !== null) json = null;
		store.calls.push({ cmd, args: json === null ? null : JSON.parse(JSON.stringify(json)), headers, body });
		persist();
		return new Promise((resolve, reject) => {
			setTimeout(() => {
				try {
					resolve(answer(cmd, json, headers, body));
				} catch (error) {
					reject(error);
				} finally {
					persist();
				}
			}, config.delays[cmd] ?? 0);
		});
	}

	Object.defineProperty(window, '__TALLYVANE__', {
		value: Object.freeze({ invoke }),
		writable: false,
		configurable: false,
		enumerable: false
	});
}

async function readStore(page: Page): Promise<{ calls: RecordedCall[]; files: Record<string, number[]> }> {
	const text = await page.evaluate(() => sessionStorage.getItem('__fakeBridge'));
	return text ? JSON.parse(text) : { calls: [], files: {} };
}

/** Every call the page made, in order. */
export async function readCalls(page: Page): Promise<RecordedCall[]> {
	return (await readStore(page)).calls;
}

/** The files in the fake Downloads folder: name → bytes. */
export async function readFiles(page: Page): Promise<Record<string, Uint8Array>> {
	const { files } = await readStore(page);
	return Object.fromEntries(Object.entries(files).map(([name, bytes]) => [name, Uint8Array.from(bytes)]));
}
