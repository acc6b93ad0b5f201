// The notifications: saved files and failures of what the user started. One list for the
// life of the interface, so a notification stays in view while the user moves between pages.

/** "Gespeichert:" with the name of a saved file. */
export interface SavedToast {
	id: number;
	kind: 'saved';
	filename: string;
	filePath: string;
}

/** A failure, said in a sentence. */
export interface ErrorToast {
	id: number;
	kind: 'error';
	message: string;
}

export type Toast = SavedToast | ErrorToast;

/** Default lifetime of a notification in milliseconds. */
export const TOAST_DURATION_MS = 5000;
/** Lifetime of an error notification: long enough to read a sentence. */
export const ERROR_TOAST_DURATION_MS = 10_000;

type ToastContent = Omit<SavedToast, 'id'> | Omit<ErrorToast, 'id'>;

class ToastList {
	#items = $state<Toast[]>([]);
	#nextId = 0;

	/** The notifications in order of creation, oldest first. */
	get items(): readonly Toast[] {
		return this.#items;
	}

	/** Adds "Gespeichert:" for a file, removed after `durationMs`; returns its id. */
	show(filename: string, filePath: string, durationMs = TOAST_DURATION_MS): number {
		return this.#add({ kind: 'saved', filename, filePath }, durationMs);
	}

	/** Adds a failure's sentence, removed after `durationMs`; returns its id. */
	showError(message: string, durationMs = ERROR_TOAST_DURATION_MS): number {
		return this.#add({ kind: 'error', message }, durationMs);
	}

	#add(content: ToastContent, durationMs: number): number {
		const id = this.#nextId++;
		this.#items.push({ id, ...content } as Toast);
		setTimeout(() => this.dismiss(id), durationMs);
		return id;
	}

	/** Removes every notification with this id. */
	dismiss(id: number): void {
		if (this.#items.some((t) => t.id === id)) this.#items = this.#items.filter((t) => t.id !== id);
	}
}

export const toasts = new ToastList();

/** Shows "Gespeichert:" for a saved file. */
export function showSaved(filename: string, filePath: string, durationMs = TOAST_DURATION_MS): void {
	toasts.show(filename, filePath, durationMs);
}

/** Shows a failure in the error colour until "✕" or for 10 s. */
export function showError(message: string, durationMs = ERROR_TOAST_DURATION_MS): void {
	toasts.showError(message, durationMs);
}

export function dismissToast(id: number): void {
	toasts.dismiss(id);
}
