import { afterEach, describe, expect, it, vi } from 'vitest';
import { candidateName, saveToDownloads } from './save';

describe('candidateName', () => {
	it.each([
		['Rechnung-2026-001.pdf', ['Rechnung-2026-001.pdf', 'Rechnung-2026-001-1.pdf', 'Rechnung-2026-001-2.pdf']],
		['README', ['README', 'README-1', 'README-2']],
		['.pdf', ['.pdf', '-1.pdf', '-2.pdf']],
		['scan.final.QR.pdf', ['scan.final.QR.pdf', 'scan.final.QR-1.pdf', 'scan.final.QR-2.pdf']],
		['ende.', ['ende.', 'ende-1.', 'ende-2.']]
	])('%s is tried as %j', (name, expected) => {
		expect([0, 1, 2].map((n) => candidateName(name, n))).toEqual(expected);
	});
});

/**
 * A host whose Downloads folder holds `taken`; `appearing` names are created by someone else
 * right before our write; `links` are dangling links: `exists` does not see them, but an
 * exclusive write is refused on them as on any existing entry, with `exists` as the system's
 * text for it in the session's language.
 */
function fakeHost(taken: string[], appearing: string[] = [], links: string[] = [], exists = 'File exists') {
	const files = new Set(taken);
	const calls: string[] = [];
	const invoke = async (cmd: string, args: any, options: any) => {
		calls.push(cmd);
		switch (cmd) {
			case 'plugin:fs|exists':
				return files.has(args.path);
			case 'plugin:fs|write_file': {
				const name = decodeURIComponent(options.headers.path);
				const opts = JSON.parse(options.headers.options);
				if (appearing.includes(name)) files.add(name);
				if (opts.createNew && (files.has(name) || links.includes(name)))
					throw `failed to open file at path: /home/u/Downloads/${name} with error: ${exists} (os error 17)`;
				files.add(name);
				return null;
			}
			case 'plugin:path|resolve_directory':
				return '/home/u/Downloads';
			case 'plugin:path|join':
				return args.paths.join('/');
		}
		throw `Command ${cmd} not found`;
	};
	vi.stubGlobal('window', { __TALLYVANE__: { invoke } });
	return { files, calls };
}

afterEach(() => vi.unstubAllGlobals());

describe('saveToDownloads', () => {
	it('takes the first free candidate and returns its full path', async () => {
		fakeHost(['R.pdf', 'R-1.pdf']);
		expect(await saveToDownloads('R.pdf', new Uint8Array([1]))).toEqual({
			filename: 'R-2.pdf',
			filePath: '/home/u/Downloads/R-2.pdf'
		});
	});

	it('moves on when the name is taken between the test and the write', async () => {
		const host = fakeHost(['R.pdf'], ['R-1.pdf']);
		const saved = await saveToDownloads('R.pdf', new Uint8Array([1]));
		expect(saved.filename).toBe('R-2.pdf');
		expect(host.files).toEqual(new Set(['R.pdf', 'R-1.pdf', 'R-2.pdf']));
	});

	it.each(['File exists', 'Die Datei existiert bereits'])(
		'moves on past names held by dangling links, which the name test calls free (%s)',
		async (exists) => {
			const host = fakeHost(['R.pdf'], [], ['R-1.pdf', 'R-2.pdf'], exists);
			const saved = await saveToDownloads('R.pdf', new Uint8Array([1]));
			expect(saved).toEqual({ filename: 'R-3.pdf', filePath: '/home/u/Downloads/R-3.pdf' });
			expect(host.files).toEqual(new Set(['R.pdf', 'R-3.pdf']));
		}
	);

	it.each([
		'failed to open file at path: /home/u/Downloads/R.pdf with error: Permission denied (os error 13)',
		// The refusal's words inside the name do not make it a taken name.
		'failed to open file at path: /home/u/Downloads/File exists (os error 17) with error: Is a directory (os error 21)',
		'failed to write bytes to file at path: /home/u/Downloads/R.pdf with error: File exists (os error 17)'
	])('rejects with the host text when the write fails otherwise: %s', async (text) => {
		const host = fakeHost([]);
		(window as any).__TALLYVANE__.invoke = async (cmd: string) => {
			host.calls.push(cmd);
			if (cmd === 'plugin:fs|exists') return false;
			throw text;
		};
		await expect(saveToDownloads('R.pdf', new Uint8Array())).rejects.toBe(text);
		expect(host.calls).toEqual(['plugin:fs|exists', 'plugin:fs|write_file']);
	});

	it('rejects with the host text on any other write failure', async () => {
		const host = fakeHost([]);
		(window as any).__TALLYVANE__.invoke = async (cmd: string) => {
			host.calls.push(cmd);
			if (cmd === 'plugin:fs|exists') return false;
			throw 'forbidden path: /etc/x';
		};
		await expect(saveToDownloads('x', new Uint8Array())).rejects.toBe('forbidden path: /etc/x');
		expect(host.calls).toEqual(['plugin:fs|exists', 'plugin:fs|write_file']);
	});
});
