import { describe, expect, it } from 'vitest';
import { inflateSync } from 'node:zlib';
import { zlibCompress } from './deflate';

function pseudoRandom(length: number, seed: number): Uint8Array {
	const out = new Uint8Array(length);
	for (let i = 0; i < length; i++) {
		seed = (seed * 1103515245 + 12345) >>> 0;
		out[i] = seed >>> 24;
	}
	return out;
}

/** Rows of 129 bytes in bands of 31 equal rows, like a rasterised QR code. */
function banded(): Uint8Array {
	const rows = pseudoRandom(129 * 8, 7);
	const out = new Uint8Array(129 * 248);
	for (let y = 0; y < 248; y++) out.set(rows.subarray((y >> 5) * 129, ((y >> 5) + 1) * 129), y * 129);
	return out;
}

describe('zlibCompress', () => {
	it.each([
		['nothing', new Uint8Array(0), 0],
		['one byte', Uint8Array.of(42), 0],
		['every byte value', Uint8Array.from({ length: 256 }, (_, i) => i), 0],
		['incompressible data', pseudoRandom(70_000, 1), 0],
		['a run longer than the longest match', new Uint8Array(100_000).fill(0xff), 0],
		['banded rows', banded(), 129],
		['rows longer than the window', pseudoRandom(40_000, 3), 33_000]
	])('gives a stream that zlib inflates back: %s', (_, data, rowLength) => {
		// Buffer comparison: deep equality on long arrays is slow
		expect(inflateSync(zlibCompress(data, rowLength)).equals(data)).toBe(true);
	});

	it('squeezes banded rows to a small fraction', () => {
		const data = banded();
		expect(zlibCompress(data, 129).length).toBeLessThan(data.length / 10);
	});
});
