// Draws the application icon: static/favicon.svg (64 × 64 view box) and static/favicon.png
// (128 × 128 RGBA, the same drawing at twice the size, hard edges).
// Run: node ui/assets/make-icons.js — the output is committed.
import { writeFileSync } from 'node:fs';
import { deflateSync } from 'node:zlib';

const VIEW = 64;
const CORNER = 12;
/** Nested squares from the outside in: [inset, white?]. */
const SQUARES = [
	[8, true],
	[12, false],
	[20, true]
];

const svg =
	`<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 ${VIEW} ${VIEW}" shape-rendering="crispEdges">\n` +
	`  <rect width="${VIEW}" height="${VIEW}" rx="${CORNER}" fill="#000"/>\n` +
	SQUARES.map(
		([inset, white]) =>
			`  <rect x="${inset}" y="${inset}" width="${VIEW - 2 * inset}" height="${VIEW - 2 * inset}" fill="${white ? '#fff' : '#000'}"/>\n`
	).join('') +
	`</svg>\n`;

/** Colour at a point of the view box: [r, g, b, a]. */
function colourAt(x, y) {
	const inside = (inset) => x >= inset && x < VIEW - inset && y >= inset && y < VIEW - inset;
	let white = false;
	for (const [inset, w] of SQUARES) if (inside(inset)) white = w;
	// Outside the rounded outline: transparent.
	const cx = Math.min(Math.max(x, CORNER), VIEW - CORNER);
	const cy = Math.min(Math.max(y, CORNER), VIEW - CORNER);
	if ((x - cx) ** 2 + (y - cy) ** 2 > CORNER ** 2) return [0, 0, 0, 0];
	return white ? [255, 255, 255, 255] : [0, 0, 0, 255];
}

const crcTable = Array.from({ length: 256 }, (_, n) => {
	let c = n;
	for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
	return c >>> 0;
});
function crc32(bytes) {
	let c = 0xffffffff;
	for (const b of bytes) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
	return (c ^ 0xffffffff) >>> 0;
}
function chunk(type, data) {
	const out = Buffer.alloc(12 + data.length);
	out.writeUInt32BE(data.length, 0);
	out.write(type, 4, 'ascii');
	data.copy(out, 8);
	out.writeUInt32BE(crc32(out.subarray(4, 8 + data.length)), 8 + data.length);
	return out;
}

function png(size) {
	const scale = VIEW / size;
	const rows = Buffer.alloc(size * (1 + 4 * size));
	for (let py = 0; py < size; py++) {
		const row = py * (1 + 4 * size);
		rows[row] = 0; // filter: none
		for (let px = 0; px < size; px++) {
			// Sample each pixel at its centre.
			const rgba = colourAt((px + 0.5) * scale, (py + 0.5) * scale);
			rows.set(rgba, row + 1 + 4 * px);
		}
	}
	const header = Buffer.alloc(13);
	header.writeUInt32BE(size, 0);
	header.writeUInt32BE(size, 4);
	header.set([8, 6, 0, 0, 0], 8); // 8 bits, RGBA, deflate, no filter, no interlace
	return Buffer.concat([
		Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
		chunk('IHDR', header),
		chunk('IDAT', deflateSync(rows, { level: 9 })),
		chunk('IEND', Buffer.alloc(0))
	]);
}

const out = new URL('./static/', import.meta.url);
writeFileSync(new URL('favicon.svg', out), svg);
writeFileSync(new URL('favicon.png', out), png(128));
