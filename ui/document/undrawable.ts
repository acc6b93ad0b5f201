// The sentence that tells the user which character of which field the PDF fonts cannot draw.
import { NonWinAnsiCharacterError } from './pdfText';

/** A field whose text goes into a PDF, named as the user sees it. */
export interface TextField {
	/** The field's label, without the "*" of a required field. */
	label: string;
	/** Where the field is, when not on the page at hand: "unter „Meine Daten“", "in Position 2". */
	where?: string;
	text: unknown;
}

/** The character in German quotes with its code point: „ą“ (U+0105). */
export function describeCharacter(character: string): string {
	const code = character.codePointAt(0)!.toString(16).toUpperCase().padStart(4, '0');
	return `\u201e${character}\u201c (U+${code})`;
}

/**
 * „ą“ (U+0105) im Feld „Name / Firma“ kann im PDF nicht gedruckt werden. The field is the first
 * of `fields` whose text holds the character; without one the sentence names only the character.
 */
export function undrawableMessage(character: string, fields: readonly TextField[] = []): string {
	const field = fields.find((f) => typeof f.text === 'string' && f.text.includes(character));
	const place = field ? ` im Feld \u201e${field.label}\u201c${field.where ? ` ${field.where}` : ''}` : '';
	return `${describeCharacter(character)}${place} kann im PDF nicht gedruckt werden.`;
}

/** The sentence for a failure of a PDF action: the undrawable character, or `otherwise`. */
export function pdfFailureMessage(error: unknown, fields: readonly TextField[], otherwise: string): string {
	return error instanceof NonWinAnsiCharacterError ? undrawableMessage(error.character, fields) : otherwise;
}
