// Bit lengths of QR Code segment splits worked out apart from the encoder under test:
// the widths and costs written out from the QR Code standard, every split tried.
import { dataBitsAtH, type QrMode, type QrSegment } from '../qrSegments';

const COUNT_BITS: Record<QrMode, [number, number, number]> = {
	numeric: [10, 12, 14],
	alphanumeric: [9, 11, 13],
	byte: [8, 16, 16]
};
export const FIRST_OF_RANGE = [1, 10, 27];
export const isDigit = (c: string) => /^[0-9]$/.test(c);
export const isAlnum = (c: string) => /^[0-9A-Z $%*+\-./:]$/.test(c);
const bytes = (s: string) => new TextEncoder().encode(s).length;

function dataBitsOf(mode: QrMode, chars: number, byteCount: number): number {
	if (mode === 'numeric') return 10 * Math.floor(chars / 3) + [0, 4, 7][chars % 3];
	if (mode === 'alphanumeric') return 11 * Math.floor(chars / 2) + 6 * (chars % 2);
	return 8 * byteCount;
}

function bitsOf(mode: QrMode, text: string, range: number): number {
	return 4 + COUNT_BITS[mode][range] + dataBitsOf(mode, Array.from(text).length, bytes(text));
}

/** Fewest bits over all splits into segments, by trying every last segment of each prefix. */
export function fewestBits(text: string, range: number): number {
	const chars = Array.from(text);
	const digit = chars.map(isDigit);
	const alnumeric = chars.map(isAlnum);
	const size = chars.map(bytes);
	const best = [0];
	for (let end = 1; end <= chars.length; end++) {
		best[end] = Infinity;
		let digits = true;
		let alnum = true;
		let byteCount = 0;
		for (let start = end - 1; start >= 0; start--) {
			digits &&= digit[start];
			alnum &&= alnumeric[start];
			byteCount += size[start];
			const n = end - start;
			const cost = (mode: QrMode) => best[start] + 4 + COUNT_BITS[mode][range] + dataBitsOf(mode, n, byteCount);
			best[end] = Math.min(best[end], cost('byte'));
			if (alnum) best[end] = Math.min(best[end], cost('alphanumeric'));
			if (digits) best[end] = Math.min(best[end], cost('numeric'));
		}
	}
	return best[chars.length];
}

/** Fewest bits over every choice of a mode for each character, adjacent equal modes merged. */
export function bruteForceBits(text: string, range: number): number {
	const chars = Array.from(text);
	let best = Infinity;
	const walk = (i: number, segments: QrSegment[]) => {
		if (i === chars.length) {
			best = Math.min(best, segments.reduce((b, s) => b + bitsOf(s.mode, s.text, range), 0));
			return;
		}
		const modes: QrMode[] = ['byte'];
		if (isAlnum(chars[i])) modes.push('alphanumeric');
		if (isDigit(chars[i])) modes.push('numeric');
		for (const mode of modes) {
			const last = segments.at(-1);
			const next =
				last?.mode === mode
					? [...segments.slice(0, -1), { mode, text: last.text + chars[i] }]
					: [...segments, { mode, text: chars[i] }];
			walk(i + 1, next);
		}
	};
	walk(0, []);
	return best;
}

/** The smallest version holding the fewest bits of its range, by the encoder's own capacities. */
export function smallestVersion(text: string): number | undefined {
	const bits = [0, 1, 2].map((range) => fewestBits(text, range));
	for (let version = 1; version <= 40; version++) {
		if (bits[version <= 9 ? 0 : version <= 26 ? 1 : 2] <= dataBitsAtH(version)) return version;
	}
	return undefined;
}

