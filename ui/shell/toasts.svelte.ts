// The saved-file notifications. One list for the life of the interface, so a notification
// stays in view while the user moves between pages.

export interface Toast {
	id: number;
	filename: string;
	filePath: string;
}

/** Default lifetime of a notification in milliseconds. */
export const TOAST_DURATION_MS = 5000;

class ToastList {
	#items = $state<Toast[]>([]);
	#nextId = 0;

	/** The notifications in order of creation, oldest first. */
	get items(): readonly Toast[] {
		return this.#items;
	}

	/** Adds a notification that removes itself after `durationMs`; returns its id. */
	show(filename: string, filePath: string, durationMs = TOAST_DURATION_MS): number {
		const id = this.#nextId++;
		this.#items.push({ id, filename, filePath });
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

export function dismissToast(id: number): void {
	toasts.dismiss(id);
}
