// Invoice numbers "RE-{year}-{seq}" suggested from a counter that follows the
// last number saved into the archive.
import { readStored, writeStored } from '../masterdata/storage';
import { INVOICE_COUNTER_KEY, type InvoiceCounter } from './records';

/**
 * The suggested next number: "RE-2026-042" after a save of RE-2026-041 during
 * 2026; the sequence starts again at 001 in a new local year or without a
 * counter. Reads the counter, writes nothing.
 */
export function nextInvoiceNumber(storage?: Storage, now: Date = new Date()): string {
	const year = localYear(now);
	const counter = readStored<Partial<InvoiceCounter>>(INVOICE_COUNTER_KEY, {}, storage);
	const seq = counter.year === year && Number.isInteger(counter.seq) ? BigInt(counter.seq!) + 1n : 1n;
	return `RE-${year}-${seq.toString().padStart(3, '0')}`;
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
