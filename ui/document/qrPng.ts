// Rasterises the payment QR SVG into a PNG without a canvas: the module matrix is read
// back from the SVG's strokes and written as a 1-bit greyscale PNG. The picture is the
// one the web view would paint (white square, black modules, no anti-aliasing), it
// runs in Node as well as in the web view, and its data stays a few KB, which lets the
// PDFs take it over without decoding (see pdfImage.ts).
import { concatBytes, PNG_SIGNATURE } from './bytes';
import { zlibCompress } from './deflate';

/** The symbol an SVG text of `renderQrSvg` shows, with the SVG's own width in pixels. */
export interface ParsedQrSvg {
	/** Side of the view box in modules, quiet zone included. */
	viewSize: number;
	/** Width and height of the SVG in pixels. */
	width: number;
	/** Dark modules over the whole view box: `dark[y * viewSize + x]`. */
	dark: Uint8Array;
}

const SVG_HEAD =
	/^<svg xmlns="http:\/\/www\.w3\.org\/2000\/svg" width="(\d+)" height="\1" viewBox="0 0 (\d+) \2" shape-rendering="crispEdges"><path fill="#FFFFFF" d="M0 0h\2v\2H0z"\/><path stroke="#000000" d="([^"]*)"\/><\/svg>\n?$/;
const PATH_CMD = /([Mmh])(-?\d+(?:\.\d+)?)(?: (-?\d+(?:\.\d+)?))?/y;

/**
 * Reads the module matrix from an SVG text in the payment QR form. Anything else
 * fails with "image load error", as an undecodable image does in the web view.
 */
export function parseQrSvg(svg: string): ParsedQrSvg {
	const head = SVG_HEAD.exec(svg);
	if (!head) throw new Error('image load error');
	const width = Number(head[1]);
	const viewSize = Number(head[2]);
	const d = head[3];
	const dark = new Uint8Array(viewSize * viewSize);
	let x = 0;
	let y = 0;
	PATH_CMD.lastIndex = 0;
	while (PATH_CMD.lastIndex < d.length) {
		const m = PATH_CMD.exec(d);
		if (!m) throw new Error('image load error');
		const a = Number(m[2]);
		if (m[1] === 'h') {
			// A 1-unit stroke centred on y paints row floor(y) from x to x + a.
			const row = Math.floor(y);
			if (y - row !== 0.5 || !Number.isInteger(x) || !Number.isInteger(a) || a < 0)
				throw new Error('image load error');
			if (row < 0 || row >= viewSize || x < 0 || x + a > viewSize) throw new Error('image load error');
			dark.fill(1, row * viewSize + x, row * viewSize + x + a);
			x += a;
		} else {
			if (m[3] === undefined) throw new Error('image load error');
			const b = Number(m[3]);
			if (m[1] === 'M') [x, y] = [a, b];
			else [x, y] = [x + a, y + b];
		}
	}
	return { viewSize, width, dark };
}

const CRC_TABLE = (() => {
	const t = new Uint32Array(256);
	for (let n = 0; n < 256; n++) {
		let c = n;
		for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
		t[n] = c >>> 0;
	}
	return t;
})();

/** CRC-32 as PNG chunks use it. */
export function crc32(bytes: Uint8Array, start = 0, end = bytes.length): number {
	let c = 0xffffffff;
	for (let i = start; i < end; i++) c = CRC_TABLE[(c ^ bytes[i]) & 0xff] ^ (c >>> 8);
	return (c ^ 0xffffffff) >>> 0;
}

function chunk(type: string, data: Uint8Array): Uint8Array {
	const out = new Uint8Array(12 + data.length);
	const view = new DataView(out.buffer);
	view.setUint32(0, data.length);
	for (let i = 0; i < 4; i++) out[4 + i] = type.charCodeAt(i);
	out.set(data, 8);
	view.setUint32(8 + data.length, crc32(out, 4, 8 + data.length));
	return out;
}


/**
 * A 1-bit greyscale PNG of `side` × `side` pixels; `rowAt(y)` gives each row packed
 * eight pixels a byte, 1 for white. A row that is the same object as the row above is
 * written with the Up filter: its filtered bytes are all 0 and compress to almost nothing.
 */
function encodeBilevelPng(side: number, rowAt: (y: number) => Uint8Array): Uint8Array {
	const rowBytes = Math.ceil(side / 8);
	const raw = new Uint8Array(side * (rowBytes + 1));
	let previous: Uint8Array | null = null;
	for (let y = 0; y < side; y++) {
		const row = rowAt(y);
		const at = y * (rowBytes + 1);
		if (row === previous) {
			raw[at] = 2;
		} else {
			raw[at] = 0;
			raw.set(row, at + 1);
		}
		previous = row;
	}
	const ihdr = new Uint8Array(13);
	const view = new DataView(ihdr.buffer);
	view.setUint32(0, side);
	view.setUint32(4, side);
	ihdr.set([1, 0, 0, 0, 0], 8); // bit depth 1, greyscale, deflate, adaptive filtering, no interlace
	const parts = [
		Uint8Array.from(PNG_SIGNATURE),
		chunk('IHDR', ihdr),
		chunk('IDAT', zlibCompress(raw, rowBytes + 1)),
		chunk('IEND', new Uint8Array(0))
	];
	return concatBytes(parts);
}

/** Pixel side of the PNG for an SVG of `width` pixels drawn at `scale`. */
function pngSide(width: number, scale: number): number {
	if (!(scale > 0) || !Number.isFinite(scale)) throw new Error(`invalid scale: ${scale}`);
	const side = Math.floor(width * scale);
	if (side < 1) throw new Error(`invalid scale: ${scale}`);
	return side;
}

/** The PNG of a parsed symbol: each pixel takes the module under its centre. */
function rasterise(svg: ParsedQrSvg, scale: number): Uint8Array {
	const side = pngSide(svg.width, scale);
	const n = svg.viewSize;
	const moduleOf = new Int32Array(side);
	for (let p = 0; p < side; p++) moduleOf[p] = Math.min(n - 1, Math.floor(((p + 0.5) * n) / side));
	const rows: Uint8Array[] = [];
	for (let r = 0; r < n; r++) {
		const row = new Uint8Array(Math.ceil(side / 8)).fill(0xff);
		for (let x = 0; x < side; x++) if (svg.dark[r * n + moduleOf[x]]) row[x >> 3] &= ~(0x80 >> (x & 7));
		rows.push(row);
	}
	return encodeBilevelPng(side, (y) => rows[moduleOf[y]]);
}

/**
 * Rasterises a payment QR SVG to PNG bytes: 512 × scale pixels on each side (1024 at
 * the default scale 2), opaque white background, black modules with crisp edges.
 */
export async function svgToPng(svg: string, scale = 2): Promise<Uint8Array> {
	return rasterise(parseQrSvg(svg), scale);
}

