import { describe, expect, it } from 'vitest';
import { isNameTaken, osErrorCode } from './hostError';

const open = (path: string, system: string) => `failed to open file at path: ${path} with error: ${system}`;

describe('osErrorCode', () => {
	it.each([
		['File exists (os error 17)', 17],
		['Die Datei existiert bereits (os error 17)', 17],
		['Keine Berechtigung (os error 13)', 13],
		[open('/home/u/Downloads/Größe.pdf', 'Datei oder Verzeichnis nicht gefunden (os error 2)'), 2],
		// Only the closing code counts, not one inside the path.
		[open('/d/x (os error 17).pdf', 'Ist ein Verzeichnis (os error 21)'), 21],
		['File exists (os error 17) ', null],
		['(os error 17).', null],
		['File exists (os error -17)', null],
		['File exists (os error )', null],
		['forbidden path: /etc/x', null],
		[undefined, null]
	])('%j has the code %j', (text, code) => {
		expect(osErrorCode(text)).toBe(code);
	});
});

describe('isNameTaken', () => {
	it.each([
		[open('/home/u/Downloads/R.pdf', 'File exists (os error 17)'), true],
		[open('/home/u/Downloads/R.pdf', 'Die Datei existiert bereits (os error 17)'), true],
		[open('/home/u/Downloads/R.pdf', 'Le fichier existe (os error 17)'), true],
		[open('/home/u/Downloads/R.pdf', 'Keine Berechtigung (os error 13)'), false],
		// The refusal's words inside the name do not make another failure a taken name.
		[open('/d/File exists (os error 17)', 'Ist ein Verzeichnis (os error 21)'), false],
		[open('/d/x with error: Die Datei existiert bereits (os error 17)', 'Keine Berechtigung (os error 13)'), false],
		// A failure of another step, even with the same code, is not a taken name.
		['failed to write bytes to file at path: /d/R.pdf with error: Die Datei existiert bereits (os error 17)', false],
		['forbidden path: failed to open file at path: /d/R.pdf with error: File exists (os error 17)', false],
		['Die Datei existiert bereits (os error 17)', false]
	])('%j: %j', (text, taken) => {
		expect(isNameTaken(text)).toBe(taken);
	});
});
