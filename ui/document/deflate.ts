// A small zlib (RFC 1950/1951) compressor for pictures made of repeated rows, such as
// the rasterised QR code: one block with the fixed Huffman codes, matching only against
// the byte before (runs) and the byte one row above (repeated rows). That finds nearly
// everything in such data, needs no tables, runs synchronously in Node and the web
// view alike, and takes well under a millisecond for a 1024 × 1024 QR picture, where
// the platform's CompressionStream spends several on stream overhead alone.

const LENGTH_BASE = [3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258];
const LENGTH_EXTRA = [0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0];
const DIST_BASE = [1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129, 193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577];
const DIST_EXTRA = [0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13];
const MAX_MATCH = 258;
const MAX_DISTANCE = 32768;

/** Writes bit fields least significant bit first, as deflate packs them. */
class BitWriter {
	bytes: Uint8Array;
	length = 0;
	#acc = 0;
	#bits = 0;

	constructor(capacity: number) {
		this.bytes = new Uint8Array(Math.max(64, capacity));
	}

	write(value: number, count: number): void {
		this.#acc |= value << this.#bits;
		this.#bits += count;
		while (this.#bits >= 8) {
			this.#push(this.#acc & 0xff);
			this.#acc >>>= 8;
			this.#bits -= 8;
		}
	}

	/** A Huffman code, which deflate stores most significant bit first. */
	writeCode(code: number, count: number): void {
		let reversed = 0;
		for (let i = 0; i < count; i++) reversed |= ((code >> i) & 1) << (count - 1 - i);
		this.write(reversed, count);
	}

	flush(): void {
		if (this.#bits > 0) this.#push(this.#acc & 0xff);
		this.#acc = 0;
		this.#bits = 0;
	}

	#push(byte: number): void {
		if (this.length === this.bytes.length) {
			const grown = new Uint8Array(this.bytes.length * 2);
			grown.set(this.bytes);
			this.bytes = grown;
		}
		this.bytes[this.length++] = byte;
	}
}

/** The fixed literal/length code of a symbol 0 to 287. */
function writeLiteralLength(out: BitWriter, symbol: number): void {
	if (symbol < 144) out.writeCode(0x30 + symbol, 8);
	else if (symbol < 256) out.writeCode(0x190 + symbol - 144, 9);
	else if (symbol < 280) out.writeCode(symbol - 256, 7);
	else out.writeCode(0xc0 + symbol - 280, 8);
}

function writeMatch(out: BitWriter, length: number, distance: number): void {
	let l = LENGTH_BASE.length - 1;
	while (LENGTH_BASE[l] > length) l--;
	writeLiteralLength(out, 257 + l);
	if (LENGTH_EXTRA[l]) out.write(length - LENGTH_BASE[l], LENGTH_EXTRA[l]);
	let d = DIST_BASE.length - 1;
	while (DIST_BASE[d] > distance) d--;
	out.writeCode(d, 5);
	if (DIST_EXTRA[d]) out.write(distance - DIST_BASE[d], DIST_EXTRA[d]);
}

function adler32(data: Uint8Array): number {
	let a = 1;
	let b = 0;
	for (let i = 0; i < data.length; ) {
		const end = Math.min(data.length, i + 5552); // longest stretch before the sums can overflow
		for (; i < end; i++) {
			a += data[i];
			b += a;
		}
		a %= 65521;
		b %= 65521;
	}
	return ((b << 16) | a) >>> 0;
}

/**
 * Compresses `data` into a zlib stream. `rowLength` is the distance at which data
 * repeats (the bytes of one picture row); any input gives a valid stream.
 */
export function zlibCompress(data: Uint8Array, rowLength = 0): Uint8Array {
	const out = new BitWriter(data.length / 8 + 64);
	out.write(0x78, 8); // deflate, 32 KB window
	out.write(0x01, 8); // header check bits, no dictionary
	out.write(1, 1); // final block
	out.write(1, 2); // fixed Huffman codes
	const distances = rowLength > 1 && rowLength <= MAX_DISTANCE ? [1, rowLength] : [1];
	for (let i = 0; i < data.length; ) {
		let bestLength = 0;
		let bestDistance = 0;
		const limit = Math.min(MAX_MATCH, data.length - i);
		for (const distance of distances) {
			if (distance > i) continue;
			let n = 0;
			while (n < limit && data[i + n] === data[i + n - distance]) n++;
			if (n > bestLength) [bestLength, bestDistance] = [n, distance];
		}
		if (bestLength >= 3) {
			writeMatch(out, bestLength, bestDistance);
			i += bestLength;
		} else {
			writeLiteralLength(out, data[i]);
			i++;
		}
	}
	writeLiteralLength(out, 256);
	out.flush();
	const checksum = adler32(data);
	for (const shift of [24, 16, 8, 0]) out.write((checksum >>> shift) & 0xff, 8);
	return out.bytes.slice(0, out.length);
}
