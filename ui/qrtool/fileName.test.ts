import { describe, expect, it } from 'vitest';
import { qrFileName, stampedFileName } from './fileName';

describe('QR tool file names', () => {
	it.each([
		['RE-2026-004', 'pdf', 'QR-RE-2026-004.pdf'],
		['RE-2026-004', 'png', 'QR-RE-2026-004.png'],
		['', 'pdf', 'QR-Zahlung.pdf'],
		['', 'png', 'QR-Zahlung.png'],
		['a/b', 'png', 'QR-a-b.png']
	] as const)('reference %j as %s gives %j', (reference, ext, name) => {
		expect(qrFileName(reference, ext)).toBe(name);
	});

	it.each([
		['Angebot.PDF', 'Angebot.QR.pdf'],
		['scan', 'scan.QR.pdf'],
		['a.pdf.pdf', 'a.pdf.QR.pdf'],
		['Rechnung.Pdf', 'Rechnung.QR.pdf'],
		['notes.pdf.txt', 'notes.pdf.txt.QR.pdf'],
		['.pdf', '.QR.pdf']
	])('chosen file %j gives %j', (chosen, name) => {
		expect(stampedFileName(chosen)).toBe(name);
	});
});
