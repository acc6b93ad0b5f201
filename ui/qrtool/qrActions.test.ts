import { describe, expect, it } from 'vitest';
import { NonWinAnsiCharacterError } from '$document/pdfText';
import { buildPaymentQrSvg } from '$document/paymentQr';
import { ChosenPdfError } from './paymentBlock';
import { ACTION_FAILURES, appendToPdf, qrFailureMessage, stampPdf, type QrFailure } from './qrActions';
import { qrRequest } from './qrState';

const failure: QrFailure = {
	fields: { payee: 'Jiří Novák', iban: 'DE02120300000000202051', reference: 'RE-2026-001', amount: 5, message: 'Danke 🎉' },
	payeeLabel: 'Kontoinhaber',
	otherwise: ACTION_FAILURES.pdf,
	fileName: 'Angebot.pdf'
};

describe('qrFailureMessage', () => {
	it.each([
		['a file that is no PDF', new ChosenPdfError('unreadable'), '„Angebot.pdf“ ist keine lesbare PDF-Datei.'],
		['an encrypted PDF', new ChosenPdfError('encrypted'), '„Angebot.pdf“ ist verschlüsselt und kann nicht geändert werden.'],
		['a PDF without pages', new ChosenPdfError('no-pages'), '„Angebot.pdf“ hat keine Seiten.'],
		['an emoji in the message', new NonWinAnsiCharacterError('🎉'), '„🎉“ (U+1F389) im Feld „Verwendungszweck“ kann im PDF nicht gedruckt werden.'],
		[
			'a letter of the payee',
			new NonWinAnsiCharacterError('ř'),
			'„ř“ (U+0159) im Feld „Kontoinhaber“ unter „Meine Daten“ kann im PDF nicht gedruckt werden.'
		],
		['a character in no field', new NonWinAnsiCharacterError('→'), '„→“ (U+2192) kann im PDF nicht gedruckt werden.'],
		['any other failure', new Error('write refused'), 'Das PDF wurde nicht erstellt oder nicht gespeichert.']
	])('says %s', (_, error, message) => {
		expect(qrFailureMessage(error, failure)).toBe(message);
	});
});

describe('the actions on a chosen file', () => {
	it.each([
		['PDF auf letzte Seite', stampPdf],
		['An PDF anhängen', appendToPdf]
	])('%s names a file that holds only a PDF header as unreadable and stores nothing', async (_, action) => {
		const fields = { ...failure.fields, payee: 'Jana Novak', message: 'Danke' };
		const svg = await buildPaymentQrSvg(qrRequest(fields));
		const file = { name: 'kopf.pdf', arrayBuffer: async () => new TextEncoder().encode('%PDF-1.4\n').buffer as ArrayBuffer };
		const stored: string[] = [];
		const error = await action(svg, qrRequest(fields), file, async (name) => void stored.push(name)).then(
			() => undefined,
			(e: unknown) => e
		);
		expect(qrFailureMessage(error, { ...failure, fields, fileName: file.name })).toBe('„kopf.pdf“ ist keine lesbare PDF-Datei.');
		expect(stored).toEqual([]);
	});
});
