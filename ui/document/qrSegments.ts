// The shortest split of a text into QR Code segments (numeric, alphanumeric and byte as
// UTF-8; no Kanji, no ECI) and the smallest version that holds it at level H.

export type QrMode = 'numeric' | 'alphanumeric' | 'byte';

/** One segment: the characters it carries, in one mode. */
export interface QrSegment {
	mode: QrMode;
	text: string;
}

/** Segments of a text with the version they fit and their bit length there. */
export interface QrPlan {
	version: number;
	segments: QrSegment[];
	bits: number;
}

/** Data codewords of versions 1 to 40 at error correction level H. */
const DATA_CODEWORDS_H = [
	9, 16, 26, 36, 46, 60, 66, 86, 100, 122, 140, 158, 180, 197, 223, 253, 283, 313, 341, 385, 406, 442, 464,
	514, 538, 596, 628, 661, 701, 745, 793, 845, 901, 961, 986, 1054, 1096, 1142, 1222, 1276
];

/** Bits a version holds at level H for mode indicators, counts and data. */
export function dataBitsAtH(version: number): number {
	return DATA_CODEWORDS_H[version - 1] * 8;
}

/**
 * The version ranges that share the widths of the character count field. At level H
 * no segment that fits a version of a range can overflow its count field.
 */
const RANGES: { first: number; last: number; count: Record<QrMode, number> }[] = [
	{ first: 1, last: 9, count: { numeric: 10, alphanumeric: 9, byte: 8 } },
	{ first: 10, last: 26, count: { numeric: 12, alphanumeric: 11, byte: 16 } },
	{ first: 27, last: 40, count: { numeric: 14, alphanumeric: 13, byte: 16 } }
];

function rangeOf(version: number) {
	return RANGES.find((r) => version <= r.last)!;
}

const ALPHANUMERIC = /^[0-9A-Z $%*+\-./:]$/;
const utf8 = new TextEncoder();

/** Bits of the data of a segment, without mode indicator and count. */
function dataBits(mode: QrMode, text: string): number {
	if (mode === 'numeric') return Math.ceil((text.length * 10) / 3);
	if (mode === 'alphanumeric') return Math.ceil((text.length * 11) / 2);
	return utf8.encode(text).length * 8;
}

/** Bits of a segment list in a version: per segment 4 mode bits, the count and the data. */
export function segmentBits(segments: QrSegment[], version: number): number {
	const { count } = rangeOf(version);
	return segments.reduce((bits, s) => bits + 4 + count[s.mode] + dataBits(s.mode, s.text), 0);
}

/**
 * The states of the last segment so far: its mode and, for numeric and alphanumeric,
 * how many characters it holds modulo 3 or 2, which decides what a further character
 * costs. `enter` is the bits of the character that leads into the state.
 */
const STATES: { mode: QrMode; enter: number }[] = [
	// numeric: the digits of each group of three cost 4, 3 and 3 bits (4, 7, 10 in all)
	{ mode: 'numeric', enter: 4 }, // 1 modulo 3
	{ mode: 'numeric', enter: 3 }, // 2 modulo 3
	{ mode: 'numeric', enter: 3 }, // 0 modulo 3
	// alphanumeric: the characters of each pair cost 6 and 5 bits (6, 11 in all)
	{ mode: 'alphanumeric', enter: 6 }, // odd
	{ mode: 'alphanumeric', enter: 5 }, // even
	// byte: 8 bits a UTF-8 byte
	{ mode: 'byte', enter: 0 }
];
/** The state that one more character of the same mode leads to. */
const CONTINUE = [1, 2, 0, 4, 3, 5];
/** The state that the first character of a segment leads to. */
const START: Record<QrMode, number> = { numeric: 0, alphanumeric: 3, byte: 5 };
const MODES: QrMode[] = ['numeric', 'alphanumeric', 'byte'];

/**
 * The shortest segments of a text for the count widths of a version's range, by
 * dynamic programming over the characters: for each prefix and each state of its last
 * segment the fewest bits, extending it by one character or starting a new segment.
 */
export function shortestSegments(text: string, version: number): QrSegment[] {
	const { count } = rangeOf(version);
	const chars = Array.from(text);
	const n = chars.length;
	const stateCount = STATES.length;
	// cost[i * stateCount + s]: fewest bits of the first i + 1 characters ending in state s
	const cost = new Float64Array(n * stateCount).fill(Infinity);
	const from = new Int8Array(n * stateCount).fill(-1);
	for (let i = 0; i < n; i++) {
		const c = chars[i];
		const allowed: Record<QrMode, boolean> = {
			numeric: c >= '0' && c <= '9',
			alphanumeric: ALPHANUMERIC.test(c),
			byte: true
		};
		const byteBits = utf8.encode(c).length * 8;
		const enter = (state: number) => (STATES[state].mode === 'byte' ? byteBits : STATES[state].enter);
		const here = i * stateCount;
		const before = here - stateCount;
		const relax = (state: number, bits: number, prev: number) => {
			if (bits < cost[here + state]) {
				cost[here + state] = bits;
				from[here + state] = prev;
			}
		};
		// The cheapest prefix before this character, which a new segment follows.
		let best = i === 0 ? 0 : Infinity;
		let bestState = -1;
		for (let s = 0; i > 0 && s < stateCount; s++) {
			if (cost[before + s] < best) [best, bestState] = [cost[before + s], s];
		}
		for (const mode of MODES) {
			if (!allowed[mode]) continue;
			relax(START[mode], best + 4 + count[mode] + enter(START[mode]), bestState);
			for (let s = 0; i > 0 && s < stateCount; s++) {
				if (STATES[s].mode === mode && cost[before + s] < Infinity) {
					relax(CONTINUE[s], cost[before + s] + enter(CONTINUE[s]), s);
				}
			}
		}
	}
	if (n === 0) return [];
	// Walk back from the cheapest end state; a step from a state of the same mode
	// continues the segment (a new segment of the same mode is never cheaper).
	const end = (n - 1) * stateCount;
	let state = 0;
	for (let s = 1; s < stateCount; s++) {
		if (cost[end + s] < cost[end + state]) state = s;
	}
	const modes: QrMode[] = new Array(n);
	for (let i = n - 1; i >= 0; i--) {
		modes[i] = STATES[state].mode;
		state = from[i * stateCount + state];
	}
	const segments: QrSegment[] = [];
	chars.forEach((c, i) => {
		const last = segments.at(-1);
		if (last && last.mode === modes[i]) last.text += c;
		else segments.push({ mode: modes[i], text: c });
	});
	return segments;
}

/**
 * The smallest version that holds the text at level H, with the shortest segments for
 * it: per range of count widths the shortest split, and the first version of that
 * range with room for it. Undefined when even version 40 is too small.
 */
export function smallestPlan(text: string): QrPlan | undefined {
	for (const range of RANGES) {
		const segments = shortestSegments(text, range.first);
		const bits = segmentBits(segments, range.first);
		for (let version = range.first; version <= range.last; version++) {
			if (bits <= dataBitsAtH(version)) return { version, segments, bits };
		}
	}
	return undefined;
}
