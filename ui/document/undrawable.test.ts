import { describe, expect, it } from 'vitest';
import { NonWinAnsiCharacterError } from './pdfText';
import { describeCharacter, pdfFailureMessage, undrawableMessage, type TextField } from './undrawable';

const fields: TextField[] = [
	{ label: 'Name / Firma', text: 'Łukasz Wąsik' },
	{ label: 'Beschreibung', where: 'in Position 2', text: 'Ausflug 🚀' },
	{ label: 'Name / Firma', where: 'unter \u201eMeine Daten\u201c', text: 'Şahin Öztürk' },
	{ label: 'Steuernummer', text: 42 }
];

describe('undrawableMessage', () => {
	it.each([
		['ą', '„ą“ (U+0105) im Feld „Name / Firma“ kann im PDF nicht gedruckt werden.'],
		['🚀', '„🚀“ (U+1F680) im Feld „Beschreibung“ in Position 2 kann im PDF nicht gedruckt werden.'],
		['Ş', '„Ş“ (U+015E) im Feld „Name / Firma“ unter „Meine Daten“ kann im PDF nicht gedruckt werden.'],
		['ő', '„ő“ (U+0151) kann im PDF nicht gedruckt werden.']
	])('names %s and the first field that holds it', (character, message) => {
		expect(undrawableMessage(character, fields)).toBe(message);
	});

	it('writes the code point with at least four hex digits', () => {
		expect(describeCharacter('\t')).toBe('„\t“ (U+0009)');
	});
});

describe('pdfFailureMessage', () => {
	it.each([
		['an undrawable character', new NonWinAnsiCharacterError('Ł'), '„Ł“ (U+0141) im Feld „Name / Firma“ kann im PDF nicht gedruckt werden.'],
		['any other failure', new Error('write refused'), 'Das PDF wurde nicht erstellt.']
	])('says %s', (_, error, message) => {
		expect(pdfFailureMessage(error, fields, 'Das PDF wurde nicht erstellt.')).toBe(message);
	});
});
