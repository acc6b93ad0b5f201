// Builds the interface into ./build (`vite build` with SvelteKit's static adapter, which
// writes the folder anew). A file whose bytes did not change gets its previous modification
// time back: the host compiles in a catalogue that depends on every file of the folder, and
// an identical interface must not rebuild it.
import { createHash } from 'node:crypto';
import { existsSync, readdirSync, readFileSync, statSync, utimesSync } from 'node:fs';
import { join, relative } from 'node:path';
import { build } from 'vite';

const root = join(import.meta.dirname, '..');
const out = join(root, 'build');

/**
 * Every file under `dir`, by its path relative to `out`, with its digest and times.
 * @param {string} dir
 * @param {Map<string, { digest: string, atime: number, mtime: number }>} into
 */
function snapshot(dir = out, into = new Map()) {
	if (!existsSync(dir)) return into;
	for (const entry of readdirSync(dir, { withFileTypes: true })) {
		const path = join(dir, entry.name);
		if (entry.isDirectory()) snapshot(path, into);
		else if (entry.isFile()) {
			// In seconds from the nanosecond times: a Date would round them to milliseconds.
			const { atimeNs, mtimeNs } = statSync(path, { bigint: true });
			const digest = createHash('sha256').update(readFileSync(path)).digest('hex');
			into.set(relative(out, path), { digest, atime: Number(atimeNs) / 1e9, mtime: Number(mtimeNs) / 1e9 });
		}
	}
	return into;
}

const before = snapshot();
await build({ root });
let kept = 0;
let written = 0;
for (const [file, now] of snapshot()) {
	const old = before.get(file);
	if (old && old.digest === now.digest) {
		utimesSync(join(out, file), old.atime, old.mtime);
		kept++;
	} else written++;
}
console.log(`interface built: files new or changed ${written}, unchanged ${kept}`);
