import QRCode from 'qrcode';
import { describe, expect, it } from 'vitest';
import { dataBitsAtH, segmentBits, shortestSegments, smallestPlan } from './qrSegments';
import { bruteForceBits, fewestBits, FIRST_OF_RANGE, isAlnum, isDigit, smallestVersion } from './testing/qrBound';

/** Texts of up to eight characters drawn from a small alphabet by a fixed sequence. */
const shortTexts = (() => {
	const alphabet = ['0', '7', 'A', 'Z', ' ', '.', 'a', '\n', 'ß', '€', '👍'];
	const texts: string[] = [];
	let seed = 12345;
	for (let k = 0; k < 150; k++) {
		seed = (seed * 1103515245 + 12345) % 2 ** 31;
		const length = 1 + (seed % 8);
		let text = '';
		for (let i = 0; i < length; i++) {
			seed = (seed * 1103515245 + 12345) % 2 ** 31;
			text += alphabet[seed % alphabet.length];
		}
		texts.push(text);
	}
	return texts;
})();

describe('dataBitsAtH', () => {
	it('gives each version room for exactly as many bytes as the encoder admits at level H', () => {
		for (let version = 1; version <= 40; version++) {
			const fits = Math.floor((dataBitsAtH(version) - 4 - (version <= 9 ? 8 : 16)) / 8);
			const byteSegment = (n: number) => [{ mode: 'byte' as const, data: new Uint8Array(n).fill(0x61) }];
			const options = { errorCorrectionLevel: 'H' as const, version };
			expect(QRCode.create(byteSegment(fits), options).version, `version ${version}`).toBe(version);
			expect(() => QRCode.create(byteSegment(fits + 1), options), `version ${version}`).toThrow();
		}
	});
});

describe('shortestSegments', () => {
	it.each(shortTexts.map((text) => [text]))('splits %j no longer than any split of it', (text) => {
		for (const range of [0, 1, 2]) {
			const segments = shortestSegments(text, FIRST_OF_RANGE[range]);
			expect(segments.map((s) => s.text).join('')).toBe(text);
			expect(segmentBits(segments, FIRST_OF_RANGE[range])).toBe(bruteForceBits(text, range));
		}
	});

	it.each([
		['all digits', '0123456789', [['numeric', '0123456789']]],
		['all alphanumeric', 'RE-2026/371 $%*+.:', [['alphanumeric', 'RE-2026/371 $%*+.:']]],
		['lower case only in bytes', 'rechnung', [['byte', 'rechnung']]],
		['a long number inside letters', 'ab12345678901234cd', [['byte', 'ab'], ['numeric', '12345678901234'], ['byte', 'cd']]],
		['a short number stays inside bytes', 'ab12cd', [['byte', 'ab12cd']]],
		['an emoji whole in bytes', '1👍2', [['byte', '1👍2']]],
		['the empty text', '', []]
	])('keeps %s in the modes that are shortest', (_, text, expected) => {
		expect(shortestSegments(text, 1).map((s) => [s.mode, s.text])).toEqual(expected);
	});

	it('uses each mode only for characters it can carry', () => {
		const text = 'BCD\n002\n1\nSCT\n\nJürgen Müller 👍\nDE12345678901234567890\nEUR119.00\n\nRE-2025-001\nDanke für alles\n';
		for (const version of FIRST_OF_RANGE) {
			for (const { mode, text: part } of shortestSegments(text, version)) {
				if (mode === 'numeric') expect(Array.from(part).every(isDigit), part).toBe(true);
				if (mode === 'alphanumeric') expect(Array.from(part).every(isAlnum), part).toBe(true);
			}
			expect(segmentBits(shortestSegments(text, version), version)).toBe(fewestBits(text, FIRST_OF_RANGE.indexOf(version)));
		}
	});
});

describe('smallestPlan', () => {
	it.each([
		['17 digits, the most version 1 holds at H', 1, '1'.repeat(17)],
		['18 digits', 2, '1'.repeat(18)],
		['10 alphanumerics, the most of version 1', 1, 'ABCDEFGHIJ'],
		['11 alphanumerics', 2, 'ABCDEFGHIJK'],
		['98 bytes, the most of version 9', 9, 'x'.repeat(98)],
		['99 bytes, where the count field grows to 16 bits', 10, 'x'.repeat(99)],
		['3057 digits, the most of version 40', 40, '9'.repeat(3057)]
	])('%s: version %i', (_, version, text) => {
		expect(smallestPlan(text)?.version).toBe(version);
		expect(smallestVersion(text)).toBe(version);
	});

	it.each([
		['3058 digits', '9'.repeat(3058)],
		['1274 bytes', 'x'.repeat(1274)]
	])('finds no version for %s', (_, text) => {
		expect(smallestPlan(text)).toBeUndefined();
	});
});
