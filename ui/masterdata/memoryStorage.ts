// An in-memory `Storage` for tests in Node, with an optional size limit so that
// a full store can be simulated.

export class MemoryStorage implements Storage {
	#items = new Map<string, string>();
	/** Total characters (keys and values) the store accepts; setItem beyond it throws. */
	quota: number;

	constructor(entries: Record<string, string> = {}, quota = Infinity) {
		for (const [key, value] of Object.entries(entries)) this.#items.set(key, value);
		this.quota = quota;
	}

	get length(): number {
		return this.#items.size;
	}

	key(index: number): string | null {
		return [...this.#items.keys()][index] ?? null;
	}

	getItem(key: string): string | null {
		return this.#items.get(key) ?? null;
	}

	setItem(key: string, value: string): void {
		const text = String(value);
		const used = [...this.#items].reduce((sum, [k, v]) => (k === key ? sum : sum + k.length + v.length), 0);
		if (used + key.length + text.length > this.quota) {
			throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
		}
		this.#items.set(key, text);
	}

	removeItem(key: string): void {
		this.#items.delete(key);
	}

	clear(): void {
		this.#items.clear();
	}

	/** Every entry, for assertions. */
	entries(): Record<string, string> {
		return Object.fromEntries(this.#items);
	}
}
