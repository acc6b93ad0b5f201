// Independent readers for the documents under test: pdf.js for what a page draws (texts
// with font, size, colour and baseline; lines, rectangles and images with their boxes),
// poppler and qpdf for the file as a whole, zbar and jsQR for the QR codes in pictures.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import jsQR from 'jsqr';
import { getDocument, OPS } from 'pdfjs-dist/legacy/build/pdf.mjs';

export interface DrawnText {
	text: string;
	/** Start of the baseline in page coordinates. */
	x: number;
	y: number;
	/** Advance width by the font's glyph widths, without kerning (text is drawn so). */
	width: number;
	font: string;
	size: number;
	/** Fill colour as pdf.js reports it, "#rrggbb". */
	color: string;
}

export interface Box {
	x: number;
	y: number;
	width: number;
	height: number;
}

export interface DrawnShape extends Box {
	kind: 'stroke' | 'fill';
	color: string;
	lineWidth: number;
}

export interface ReadPage {
	width: number;
	height: number;
	texts: DrawnText[];
	shapes: DrawnShape[];
	images: Box[];
}

type Matrix = [number, number, number, number, number, number];
const IDENTITY: Matrix = [1, 0, 0, 1, 0, 0];

function multiply(m: Matrix, n: Matrix): Matrix {
	// m applied first, then n (PDF's row-vector convention: m × n)
	return [
		m[0] * n[0] + m[1] * n[2],
		m[0] * n[1] + m[1] * n[3],
		m[2] * n[0] + m[3] * n[2],
		m[2] * n[1] + m[3] * n[3],
		m[4] * n[0] + m[5] * n[2] + n[4],
		m[4] * n[1] + m[5] * n[3] + n[5]
	];
}

function apply(m: Matrix, x: number, y: number): [number, number] {
	return [m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5]];
}

function boxOf(m: Matrix, x0: number, y0: number, x1: number, y1: number): Box {
	const corners = [apply(m, x0, y0), apply(m, x1, y1), apply(m, x0, y1), apply(m, x1, y0)];
	const xs = corners.map((c) => c[0]);
	const ys = corners.map((c) => c[1]);
	const x = Math.min(...xs);
	const y = Math.min(...ys);
	return { x, y, width: Math.max(...xs) - x, height: Math.max(...ys) - y };
}

interface Glyph {
	unicode?: string;
	width?: number;
}

/** Every page of a PDF as pdf.js interprets its drawing operators. */
export async function readPdf(bytes: Uint8Array): Promise<ReadPage[]> {
	const pdf = await getDocument({ data: bytes.slice(), verbosity: 0, disableFontFace: true, useSystemFonts: false })
		.promise;
	const pages: ReadPage[] = [];
	for (let n = 1; n <= pdf.numPages; n++) {
		const page = await pdf.getPage(n);
		const [, , width, height] = page.view;
		const ops = await page.getOperatorList();
		const texts: DrawnText[] = [];
		const shapes: DrawnShape[] = [];
		const images: Box[] = [];
		const stack: { ctm: Matrix; fill: string; stroke: string; lineWidth: number }[] = [];
		let state = { ctm: IDENTITY, fill: '#000000', stroke: '#000000', lineWidth: 1 };
		let font = '';
		let size = 0;
		let textMatrix: Matrix = IDENTITY;
		ops.fnArray.forEach((fn, i) => {
			const args = ops.argsArray[i];
			switch (fn) {
				case OPS.save:
					stack.push({ ...state });
					break;
				case OPS.restore:
					state = stack.pop() ?? state;
					break;
				case OPS.transform:
					state.ctm = multiply(args as Matrix, state.ctm);
					break;
				case OPS.setFillRGBColor:
					state.fill = args[0];
					break;
				case OPS.setStrokeRGBColor:
					state.stroke = args[0];
					break;
				case OPS.setLineWidth:
					state.lineWidth = args[0];
					break;
				case OPS.setFont:
					font = (page.commonObjs.get(args[0]) as { name: string }).name;
					size = args[1];
					break;
				case OPS.setTextMatrix:
					textMatrix = args[0] as Matrix;
					break;
				case OPS.showText: {
					const [x, y] = apply(multiply(textMatrix, state.ctm), 0, 0);
					const glyphs = args[0] as Glyph[];
					const text = glyphs.map((g) => g.unicode ?? '').join('');
					const advance = glyphs.reduce((w, g) => w + (g.width ?? 0), 0) * (size / 1000);
					texts.push({ text, x, y, width: advance, font, size, color: state.fill });
					break;
				}
				case OPS.constructPath: {
					const [paint, , minMax] = args as [number, unknown, number[]];
					const kind = paint === OPS.stroke ? 'stroke' : 'fill';
					const box = boxOf(state.ctm, minMax[0], minMax[1], minMax[2], minMax[3]);
					shapes.push({ kind, ...box, color: kind === 'stroke' ? state.stroke : state.fill, lineWidth: state.lineWidth });
					break;
				}
				case OPS.paintImageXObject:
					images.push(boxOf(state.ctm, 0, 0, 1, 1));
					break;
			}
		});
		pages.push({ width, height, texts, shapes, images });
	}
	await pdf.destroy();
	return pages;
}

/** Runs a command-line reader on the bytes written to a temporary file. */
export function withTempFile<T>(bytes: Uint8Array, name: string, use: (path: string) => T): T {
	const dir = mkdtempSync(join(tmpdir(), 'tallyvane-'));
	try {
		const path = join(dir, name);
		writeFileSync(path, bytes);
		return use(path);
	} finally {
		rmSync(dir, { recursive: true, force: true });
	}
}

/** `qpdf --check` output; throws when qpdf finds errors. */
export function qpdfCheck(pdf: Uint8Array): string {
	return withTempFile(pdf, 'doc.pdf', (path) => execFileSync('qpdf', ['--check', path], { encoding: 'utf8' }));
}

/** `pdfinfo` as key/value pairs. */
export function pdfInfo(pdf: Uint8Array): Record<string, string> {
	const out = withTempFile(pdf, 'doc.pdf', (path) => execFileSync('pdfinfo', [path], { encoding: 'utf8' }));
	return Object.fromEntries(out.split('\n').filter(Boolean).map((l) => [l.slice(0, l.indexOf(':')), l.slice(l.indexOf(':') + 1).trim()]));
}

/** `pdftotext -layout` of the whole document. */
export function pdfToText(pdf: Uint8Array): string {
	return withTempFile(pdf, 'doc.pdf', (path) => execFileSync('pdftotext', ['-layout', path, '-'], { encoding: 'utf8' }));
}

export interface Picture {
	width: number;
	height: number;
	/** RGBA, four bytes a pixel. */
	data: Uint8ClampedArray;
}

/**
 * A page rendered by poppler's pdftoppm at `dpi`; with `area` (points from the top-left
 * corner of the page) only that part of it.
 */
export function renderPage(pdf: Uint8Array, page: number, dpi: number, area?: Box): Picture {
	return withTempFile(pdf, 'doc.pdf', (path) => {
		const out = join(path, '..', 'page');
		const px = (pt: number) => String(Math.round((pt * dpi) / 72));
		const crop = area ? ['-x', px(area.x), '-y', px(area.y), '-W', px(area.width), '-H', px(area.height)] : [];
		execFileSync('pdftoppm', ['-r', String(dpi), '-f', String(page), '-l', String(page), ...crop, '-singlefile', path, out]);
		return readPpm(readFileSync(`${out}.ppm`));
	});
}

/** A binary PPM (P6, maxval 255) as RGBA. */
function readPpm(file: Buffer): Picture {
	const header = /^P6\s+(\d+)\s+(\d+)\s+255\s/.exec(file.subarray(0, 64).toString('latin1'));
	if (!header) throw new Error('not a P6 PPM');
	const width = Number(header[1]);
	const height = Number(header[2]);
	const rgbData = file.subarray(header[0].length);
	const data = new Uint8ClampedArray(width * height * 4);
	for (let i = 0; i < width * height; i++) {
		data[4 * i] = rgbData[3 * i];
		data[4 * i + 1] = rgbData[3 * i + 1];
		data[4 * i + 2] = rgbData[3 * i + 2];
		data[4 * i + 3] = 255;
	}
	return { width, height, data };
}

/** The bottom right of an A4 page, where the payment block's QR code stands. */
export const QR_AREA: Box = { x: 420, y: 620, width: 175, height: 160 };

/** The payload of the QR code in a picture, read by jsQR, with whether it used an ECI. */
export function jsqrDecode(picture: Picture): { payload: string; eci: boolean } | null {
	const found = jsQR(picture.data, picture.width, picture.height, { inversionAttempts: 'dontInvert' });
	if (!found) return null;
	const eci = found.chunks.some((c) => c.type === 'eci');
	return { payload: new TextDecoder().decode(Uint8Array.from(found.binaryData)), eci };
}

/** The payload of the QR code in a PNG file, read by zbarimg as raw bytes. */
export function zbarDecode(png: Uint8Array): string {
	const out = withTempFile(png, 'qr.png', (path) =>
		execFileSync('zbarimg', ['--raw', '-q', '-Sbinary', path], { stdio: ['ignore', 'pipe', 'ignore'] })
	);
	return new TextDecoder('utf-8', { fatal: true }).decode(out);
}
