// Failures of something the user started: logged for the developer and said on the page.
import { showError } from './toasts.svelte';

/** Why a write into local storage fails: the store is full, or the web view refuses it. */
export const STORAGE_REFUSED = 'Der Speicher der App ist voll oder gesperrt.';

/** Logs `error` after `logText`, as the developer log always had it, and shows `message` as an error notification. */
export function reportFailure(logText: string, error: unknown, message: string): void {
	console.error(logText, error);
	showError(message);
}

/**
 * Runs a storage write the user started. A refused write is logged after `logText` and
 * said on the page as "{notDone} {reason}"; the result tells whether the write happened.
 */
export function storeOrReport(write: () => void, logText: string, notDone: string): boolean {
	try {
		write();
		return true;
	} catch (error) {
		reportFailure(logText, error, `${notDone} ${STORAGE_REFUSED}`);
		return false;
	}
}
