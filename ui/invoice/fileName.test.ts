import { describe, expect, it } from 'vitest';
import { invoicePdfName, safeFileNamePart } from './fileName';

describe('invoice PDF names', () => {
	it.each([
		['RE-2026-001', 'Rechnung-RE-2026-001.pdf'],
		['', 'Rechnung-.pdf'],
		['RE 2026 / 7', 'Rechnung-RE 2026 - 7.pdf'],
		['..\\..\\evil', 'Rechnung-..-..-evil.pdf'],
		['../x', 'Rechnung-..-x.pdf'],
		['a:b*c?d"e<f>g|h', 'Rechnung-a-b-c-d-e-f-g-h.pdf'],
		['tab\there\nnew', 'Rechnung-tab-here-new.pdf'],
		['Größe–Ünïcode', 'Rechnung-Größe–Ünïcode.pdf']
	])('number %j gives %j', (number, name) => {
		expect(invoicePdfName(number)).toBe(name);
	});

	it('leaves every character but the unsafe ones as typed', () => {
		expect(safeFileNamePart(' RE.2026 #7 ')).toBe(' RE.2026 #7 ');
	});
});
