import { describe, expect, it } from 'vitest';
import { deflateSync } from 'node:zlib';
import { PDFDocument, PDFDict, PDFName, PDFRawStream } from 'pdf-lib';
import { embedPngImage } from './pdfImage';
import { crc32 } from './qrPng';
import { renderPage } from './testing/readers';

const W = 12;
const H = 6;

/** A test picture: colour of pixel (x, y) as RGB. */
const pixel = (x: number, y: number): [number, number, number] => [(x * 21) % 256, (y * 40 + x * 3) % 256, (x * y * 7) % 256];
const grey = (x: number, y: number) => pixel(x, y)[1];

function paeth(a: number, b: number, c: number): number {
	const p = a + b - c;
	const [pa, pb, pc] = [Math.abs(p - a), Math.abs(p - b), Math.abs(p - c)];
	return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

/** Rows filtered with the five PNG filters in turn, so each one occurs. */
function filteredRows(rows: Uint8Array[], bpp: number): Buffer {
	const out: number[] = [];
	rows.forEach((row, y) => {
		const filter = y % 5;
		const up = y > 0 ? rows[y - 1] : new Uint8Array(row.length);
		out.push(filter);
		row.forEach((v, i) => {
			const a = i >= bpp ? row[i - bpp] : 0;
			const c = i >= bpp ? up[i - bpp] : 0;
			const pred = [0, a, up[i], (a + up[i]) >> 1, paeth(a, up[i], c)][filter];
			out.push((v - pred) & 0xff);
		});
	});
	return Buffer.from(out);
}

function png(colorType: number, rows: Uint8Array[], bpp: number, extra: [string, Buffer][] = []): Uint8Array {
	const chunk = (type: string, data: Buffer) => {
		const body = Buffer.concat([Buffer.from(type, 'latin1'), data]);
		const out = Buffer.alloc(body.length + 8);
		out.writeUInt32BE(data.length, 0);
		body.copy(out, 4);
		out.writeUInt32BE(crc32(body), body.length + 4);
		return out;
	};
	const ihdr = Buffer.alloc(13);
	ihdr.writeUInt32BE(W, 0);
	ihdr.writeUInt32BE(H, 4);
	ihdr.set([8, colorType, 0, 0, 0], 8);
	return Buffer.concat([
		Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
		chunk('IHDR', ihdr),
		...extra.map(([t, d]) => chunk(t, d)),
		chunk('IDAT', deflateSync(filteredRows(rows, bpp))),
		chunk('IEND', Buffer.alloc(0))
	]);
}

const rowsOf = (channels: (x: number, y: number) => number[]) =>
	Array.from({ length: H }, (_, y) => Uint8Array.from(Array.from({ length: W }, (_, x) => channels(x, y)).flat()));

const greyPng = png(0, rowsOf((x, y) => [grey(x, y)]), 1);
const rgbPng = png(2, rowsOf((x, y) => pixel(x, y)), 3);
const rgbaPng = png(6, rowsOf((x, y) => [...pixel(x, y), 255]), 4);

/** The image on a page of its own size, drawn one point per pixel. */
async function embedded(bytes: Uint8Array) {
	const doc = await PDFDocument.create();
	const page = doc.addPage([W, H]);
	(await embedPngImage(doc, bytes)).draw(page, { x: 0, y: 0, width: W, height: H });
	const images = doc.context
		.enumerateIndirectObjects()
		.map(([, o]) => o)
		.filter((o): o is PDFRawStream => o instanceof PDFRawStream && o.dict.get(PDFName.of('Subtype')) === PDFName.of('Image'));
	const passedThrough = images.some((o) => o.dict.get(PDFName.of('DecodeParms')) instanceof PDFDict);
	return { pdf: await doc.save(), passedThrough };
}

describe('embedPngImage', { timeout: 60_000 }, () => {
	it.each([
		['8-bit grey', greyPng, true, (x: number, y: number) => [grey(x, y), grey(x, y), grey(x, y)]],
		['8-bit RGB', rgbPng, true, pixel],
		['RGBA, through embedPng', rgbaPng, false, pixel]
	])('shows a %s PNG pixel for pixel, whatever row filters it uses', async (_, bytes, passThrough, expected) => {
		const { pdf, passedThrough } = await embedded(bytes);
		expect(passedThrough).toBe(passThrough);
		const picture = renderPage(pdf, 1, 288); // 4 × 4 device pixels per image pixel
		for (let y = 0; y < H; y++)
			for (let x = 0; x < W; x++) {
				const at = ((y * 4 + 2) * picture.width + x * 4 + 2) * 4;
				const got = Array.from(picture.data.subarray(at, at + 3));
				got.forEach((v, i) => expect(Math.abs(v - expected(x, y)[i]), `pixel ${x},${y}`).toBeLessThanOrEqual(1));
			}
	});

	it.each([
		['a damaged chunk', (() => { const b = Uint8Array.from(greyPng); b[40] ^= 1; return b; })()],
		['a transparent colour', png(0, rowsOf((x, y) => [grey(x, y)]), 1, [['tRNS', Buffer.from([0, 0])]])]
	])('does not take over a PNG with %s', async (_, bytes) => {
		const result = await embedded(bytes).catch(() => null);
		expect(result?.passedThrough ?? false).toBe(false);
	});

	it('fails for bytes that are no PNG', async () => {
		await expect(embedded(new TextEncoder().encode('kein Bild'))).rejects.toBeDefined();
	});
});
