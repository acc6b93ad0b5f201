// Tells the page whether a number or date field can read its text. Such a field
// reports an empty value for text it cannot read, so its bound value alone cannot
// tell an emptied field from one that holds "abc" or "31.02.2026".
import { untrack } from 'svelte';
import type { Attachment } from 'svelte/attachments';

// A date field may change which of its parts are filled without a change of its value
// (it stays empty while the date is impossible), so keys and leaving count as well.
const EDITS = ['input', 'change', 'keyup', 'focusout'] as const;

/**
 * Reports `validity.badInput` of the field when it is attached and after every edit;
 * with `readers`, also whenever one of them is called while the field is attached.
 */
export function watchBadInput(
	report: (badInput: boolean) => void,
	readers?: Set<() => void>
): Attachment<HTMLInputElement> {
	return (input) => {
		const read = () => report(input.validity.badInput);
		for (const name of EDITS) input.addEventListener(name, read);
		readers?.add(read);
		// Outside the attachment's own tracking: what `report` reads must not re-attach it.
		untrack(read);
		return () => {
			for (const name of EDITS) input.removeEventListener(name, read);
			readers?.delete(read);
		};
	};
}

/**
 * The watched number and date fields of one page. Edits are heard by each field itself;
 * a value the page sets (a reset, an invoice taken over) fires no event, so the page asks
 * every field again with `readAll` once the change is on screen.
 */
export class BadInputFields {
	readonly #readers = new Set<() => void>();

	/** The attachment of one field, reporting as `watchBadInput` does and on `readAll`. */
	watch(report: (badInput: boolean) => void): Attachment<HTMLInputElement> {
		return watchBadInput(report, this.#readers);
	}

	/** Asks every attached field what it reports now. */
	readAll(): void {
		for (const read of this.#readers) read();
	}
}
