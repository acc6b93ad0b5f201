// Embeds a PNG into a pdf-lib document. A greyscale or RGB PNG without transparency
// (what svgToPng writes) is taken over as it is: its zlib data becomes a Flate image
// stream with the PNG predictor, which PDF readers undo exactly as PNG readers do. That
// skips decoding a 1024 × 1024 picture and compressing it again, which pdf-lib's own
// embedPng does and which costs tens of milliseconds. Every other PNG goes to embedPng.
import { degrees, drawImage, PDFDocument, type PDFPage, type PDFRawStream } from 'pdf-lib';
import { concatBytes, PNG_SIGNATURE } from './bytes';
import { crc32 } from './qrPng';

/** What the pass-through needs from a PNG's header and data. */
interface PngStream {
	width: number;
	height: number;
	bitDepth: number;
	colors: 1 | 3;
	zlibData: Uint8Array;
}


/**
 * Reads a PNG's chunks, checking every CRC. Returns null when the file is not a PNG
 * that a PDF image stream can carry unchanged (palette, alpha, transparency, 16 bits,
 * interlacing) or when anything about it is damaged.
 */
function readPassThroughPng(png: Uint8Array): PngStream | null {
	if (png.length < 8 || PNG_SIGNATURE.some((b, i) => png[i] !== b)) return null;
	const view = new DataView(png.buffer, png.byteOffset, png.byteLength);
	let at = 8;
	let header: Omit<PngStream, 'zlibData'> | null = null;
	const idat: Uint8Array[] = [];
	while (at + 12 <= png.length) {
		const length = view.getUint32(at);
		const end = at + 8 + length;
		if (end + 4 > png.length) return null;
		if (crc32(png, at + 4, end) !== view.getUint32(end)) return null;
		const type = String.fromCharCode(...png.subarray(at + 4, at + 8));
		const data = png.subarray(at + 8, end);
		at = end + 4;
		if (!header) {
			if (type !== 'IHDR' || length !== 13) return null;
			const [bitDepth, colorType, compression, filter, interlace] = data.subarray(8);
			if (compression !== 0 || filter !== 0 || interlace !== 0) return null;
			const grey = colorType === 0 && [1, 2, 4, 8].includes(bitDepth);
			const rgb = colorType === 2 && bitDepth === 8;
			if (!grey && !rgb) return null;
			const size = new DataView(data.buffer, data.byteOffset, 8);
			header = { width: size.getUint32(0), height: size.getUint32(4), bitDepth, colors: grey ? 1 : 3 };
			if (header.width === 0 || header.height === 0) return null;
		} else if (type === 'IDAT') {
			idat.push(data);
		} else if (type === 'IEND') {
			return idat.length ? { ...header, zlibData: concatBytes(idat) } : null;
		} else if (type === 'tRNS') {
			return null;
		}
	}
	return null;
}

/**
 * Whether the data starts with a valid zlib header for deflate without a preset
 * dictionary. The data itself is not inflated here: the chunk CRCs already vouch for
 * it, and inflating through the platform's DecompressionStream would cost more than
 * the whole page.
 */
function hasZlibHeader(png: PngStream): boolean {
	const [cmf, flg] = png.zlibData;
	return png.zlibData.length > 6 && (cmf & 0x0f) === 8 && cmf >> 4 <= 7 && (flg & 0x20) === 0 && ((cmf << 8) | flg) % 31 === 0;
}

/** The image XObject of a pass-through PNG, its data taken over unchanged. */
function imageStream(doc: PDFDocument, png: PngStream): PDFRawStream {
	return doc.context.stream(png.zlibData, {
		Type: 'XObject',
		Subtype: 'Image',
		Width: png.width,
		Height: png.height,
		BitsPerComponent: png.bitDepth,
		ColorSpace: png.colors === 1 ? 'DeviceGray' : 'DeviceRGB',
		Filter: 'FlateDecode',
		DecodeParms: { Predictor: 15, Colors: png.colors, BitsPerComponent: png.bitDepth, Columns: png.width }
	});
}

/** An image embedded into a document, ready to be drawn on its pages. */
export interface EmbeddedImage {
	draw(page: PDFPage, box: { x: number; y: number; width: number; height: number }): void;
}

/**
 * Embeds PNG bytes into the document. Fails as pdf-lib's `embedPng` does for bytes
 * that are no PNG it can read.
 */
export async function embedPngImage(doc: PDFDocument, png: Uint8Array): Promise<EmbeddedImage> {
	const stream = readPassThroughPng(png);
	if (stream && hasZlibHeader(stream)) {
		const ref = doc.context.register(imageStream(doc, stream));
		return {
			draw(page, box) {
				const name = page.node.newXObject('Image', ref);
				page.pushOperators(...drawImage(name, { ...box, rotate: degrees(0), xSkew: degrees(0), ySkew: degrees(0) }));
			}
		};
	}
	const image = await doc.embedPng(png);
	return { draw: (page, box) => page.drawImage(image, box) };
}
