// Saving files: into the Downloads folder through the desktop host under a name not yet
// taken there, or as a browser download outside the host; and revealing a saved file.
import {
	BaseDirectory,
	exists,
	hasHostBridge,
	join,
	openPath,
	resolveDirectory,
	revealItemInDir,
	writeFile
} from './bridge';
import { isNameTaken } from './hostError';
import { dismissToast } from './toasts.svelte';

export interface SavedFile {
	/** The absolute path as the host joins it. */
	filePath: string;
	/** The name under which the file was written. */
	filename: string;
}

/** True inside the desktop host (its bridge object is present), false in a plain browser. */
export function isDesktopHost(): boolean {
	return hasHostBridge();
}

/**
 * The n-th name to try for `filename`: the name itself for n = 0, otherwise the stem, "-",
 * n and the extension, where the name is split at its last ".".
 */
export function candidateName(filename: string, n: number): string {
	if (n === 0) return filename;
	const dot = filename.lastIndexOf('.');
	const stem = dot < 0 ? filename : filename.slice(0, dot);
	const extension = dot < 0 ? '' : filename.slice(dot);
	return `${stem}-${n}${extension}`;
}

/**
 * Writes `bytes` into Downloads under the first candidate name that is free. The write asks
 * the host never to replace anything, so a name held by a file that appears between the
 * name test and the write, or by an entry the name test does not see (a dangling link), is
 * kept and the next candidate is tried. Rejects with the host's error text on the first
 * other failure. Desktop host only.
 */
export async function saveToDownloads(
	filename: string,
	bytes: Uint8Array | ArrayBuffer
): Promise<SavedFile> {
	const options = { baseDir: BaseDirectory.Download };
	let candidate = filename;
	for (let n = 1; ; n++) {
		if (!(await exists(candidate, options))) {
			try {
				await writeFile(candidate, bytes, { ...options, createNew: true });
				break;
			} catch (error) {
				// Only a name that turned out to be taken moves on; any other failure is the caller's.
				if (!isNameTaken(error)) throw error;
			}
		}
		candidate = candidateName(filename, n);
	}
	const folder = await resolveDirectory(BaseDirectory.Download);
	const filePath = await join(folder, candidate);
	return { filePath, filename: candidate };
}

/** Offers `bytes` as a browser download named `filename`. Plain browser only. */
export function downloadBlob(
	filename: string,
	bytes: Uint8Array | ArrayBuffer,
	mimeType: string
): void {
	const url = URL.createObjectURL(new Blob([bytes as BlobPart], { type: mimeType }));
	const link = document.createElement('a');
	link.href = url;
	link.download = filename;
	link.click();
	URL.revokeObjectURL(url);
}

/**
 * What a click on a notification's file name does: the notification goes at once, then the
 * host is asked to open the file and, when it refuses, to show it in the file manager.
 */
export async function openSavedFile(filePath: string, id: number): Promise<void> {
	dismissToast(id);
	try {
		await openPath(filePath);
	} catch (error) {
		console.error('openPath failed, trying revealItemInDir:', error);
		try {
			await revealItemInDir(filePath);
		} catch (revealError) {
			console.error('revealItemInDir also failed:', revealError);
		}
	}
}
