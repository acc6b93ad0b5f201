// Invoice numbers "RE-{year}-{seq}" suggested from a counter that follows the
// last number saved into the archive, never naming an invoice the archive holds.
import { readStored, writeStored } from '../masterdata/storage';
import { INVOICE_COUNTER_KEY, SAVED_INVOICES_KEY, type InvoiceCounter } from './records';

/**
 * The suggested next number: "RE-2026-042" after a save of RE-2026-041 during
 * 2026; the sequence starts again at 001 in a new local year or without a
 * counter. A number the archive already holds is stepped over, so saving the
 * suggestion never replaces an archived invoice. Reads the counter and the
 * archive, writes nothing.
 */
export function nextInvoiceNumber(storage?: Storage, now: Date = new Date()): string {
	const year = localYear(now);
	const counter = readStored<Partial<InvoiceCounter>>(INVOICE_COUNTER_KEY, {}, storage);
	const last = counter.year === year ? storedSequence(counter.seq) : null;
	return firstUnusedNumber(year, last === null ? 1n : BigInt(last) + 1n, archivedNumbers(storage));
}

/**
 * The counter's sequence when it is one a saved number can give: a whole number from 0 to
 * the largest safe integer. Anything else (null, a text, a negative or fractional number,
 * one too large to be exact) counts as no counter.
 */
function storedSequence(seq: unknown): number | null {
	return Number.isSafeInteger(seq) && (seq as number) >= 0 ? (seq as number) : null;
}

/** "RE-{year}-{seq}", the sequence padded with zeros to at least three digits. */
export function formatInvoiceNumber(year: string, seq: bigint): string {
	return `RE-${year}-${seq.toString().padStart(3, '0')}`;
}

/**
 * The number of sequence `seq` in `year`, or of the first sequence after it whose number
 * is not in `used` (compared as exact text, as the archive compares numbers).
 */
export function firstUnusedNumber(year: string, seq: bigint, used: ReadonlySet<string>): string {
	let number = formatInvoiceNumber(year, seq);
	while (used.has(number)) number = formatInvoiceNumber(year, ++seq);
	return number;
}

/**
 * The invoice numbers the archive holds. Entries without a readable number are passed
 * over; an archive that is not a list holds none.
 */
export function archivedNumbers(storage?: Storage): Set<string> {
	const archive = readStored<unknown>(SAVED_INVOICES_KEY, [], storage);
	const numbers = new Set<string>();
	if (!Array.isArray(archive)) return numbers;
	for (const entry of archive) {
		const number: unknown = entry?.data?.number;
		if (typeof number === 'string') numbers.add(number);
	}
	return numbers;
}

/**
 * Records a saved number in the counter: the leading integer of its last
 * "-"-separated piece ("RE-2026-12a" gives 12, "2026/17" gives 2026) with the
 * current local year; seq null when the piece starts with no number.
 */
export function updateInvoiceCounter(number: string, storage?: Storage, now: Date = new Date()): void {
	const counter: InvoiceCounter = { year: localYear(now), seq: trailingSequence(number) };
	writeStored(INVOICE_COUNTER_KEY, counter, storage);
}

function trailingSequence(number: string): number | null {
	const lastPiece = number.split('-').pop() ?? '';
	const match = /^\s*\+?(\d+)/.exec(lastPiece);
	return match ? Number(match[1]) : null;
}

function localYear(now: Date): string {
	return String(now.getFullYear()).padStart(4, '0');
}
