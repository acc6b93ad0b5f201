// The PNG of svgToPng against what the web view's own SVG decoding and canvas make of
// the same SVG text, both read back through Chromium's image decoder.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import { buildPaymentQrSvg } from '../../document/paymentQr';
import { svgToPng } from '../../document/qrPng';
import { launchBrowser } from './harness';

let browser: Browser;
let page: Page;
beforeAll(async () => {
	browser = await launchBrowser();
	page = await browser.newPage();
	await page.setContent('<!doctype html><html></html>');
});
afterAll(async () => {
	await browser?.close();
});

interface Comparison {
	width: number;
	height: number;
	/** Pixels that are neither opaque black nor opaque white. */
	impure: number;
	/** Pixels whose colour differs from the canvas rendering of the SVG. */
	differing: number;
	/** Module centres whose colour differs. */
	centresDiffering: number;
	corners: number[][];
}

/** Decodes our PNG and draws the SVG by the canvas route, in the page, and compares. */
function compare(pngBase64: string, svg: string, scale: number, modules: number): Promise<Comparison> {
	return page.evaluate(
		async ({ pngBase64, svg, scale, modules }) => {
			const load = (src: string) =>
				new Promise<HTMLImageElement>((resolve, reject) => {
					const img = new Image();
					img.onload = () => resolve(img);
					img.onerror = () => reject(new Error('image load error'));
					img.src = src;
				});
			const pixels = (img: HTMLImageElement, w: number, h: number, s: number) => {
				const canvas = document.createElement('canvas');
				canvas.width = w;
				canvas.height = h;
				const ctx = canvas.getContext('2d')!;
				ctx.scale(s, s);
				ctx.drawImage(img, 0, 0);
				return ctx.getImageData(0, 0, w, h).data;
			};
			const ours = await load(`data:image/png;base64,${pngBase64}`);
			const svgImg = await load(`data:image/svg+xml;base64,${btoa(String.fromCharCode(...new TextEncoder().encode(svg)))}`);
			const w = ours.naturalWidth;
			const h = ours.naturalHeight;
			const a = pixels(ours, w, h, 1);
			const b = pixels(svgImg, svgImg.naturalWidth * scale, svgImg.naturalHeight * scale, scale);
			let impure = 0;
			let differing = 0;
			for (let i = 0; i < a.length; i += 4) {
				const v = a[i];
				if (a[i + 3] !== 255 || (v !== 0 && v !== 255) || a[i + 1] !== v || a[i + 2] !== v) impure++;
				if (Math.abs(a[i] - b[i]) > 128) differing++;
			}
			let centresDiffering = 0;
			for (let r = 0; r < modules; r++)
				for (let c = 0; c < modules; c++) {
					const x = Math.floor(((c + 0.5) * w) / modules);
					const y = Math.floor(((r + 0.5) * h) / modules);
					const i = (y * w + x) * 4;
					if (Math.abs(a[i] - b[i]) > 128) centresDiffering++;
				}
			const corner = (x: number, y: number) => Array.from(a.subarray((y * w + x) * 4, (y * w + x) * 4 + 4));
			return { width: w, height: h, impure, differing, centresDiffering, corners: [corner(0, 0), corner(w - 1, 0), corner(0, h - 1), corner(w - 1, h - 1)] };
		},
		{ pngBase64, svg, scale, modules }
	);
}

describe('svgToPng', () => {
	it.each([
		[2, 1024],
		[1, 512]
	])('at scale %i gives the picture the canvas route gives, %i pixels square', async (scale, side) => {
		const svg = await buildPaymentQrSvg({ iban: 'DE12 3456 7890 1234 5678 90', recipientName: 'Jürgen Müller', amount: 119, reference: 'RE-2025-001' });
		const modules = Number(/viewBox="0 0 (\d+)/.exec(svg)![1]);
		const png = await svgToPng(svg, scale);
		const result = await compare(Buffer.from(png).toString('base64'), svg, scale, modules);
		expect([result.width, result.height]).toEqual([side, side]);
		expect(result.corners).toEqual(Array(4).fill([255, 255, 255, 255]));
		expect(result.impure).toBe(0);
		expect(result.centresDiffering).toBe(0);
		// Only where a module edge falls inside a pixel may the two roundings differ.
		expect(result.differing / (side * side)).toBeLessThan(0.02);
	});
});
