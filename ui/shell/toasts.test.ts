import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { dismissToast, showSaved, toasts } from './toasts.svelte';

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
	for (const t of [...toasts.items]) dismissToast(t.id);
	vi.useRealTimers();
});

describe('toasts', () => {
	it('each notification ends 5000 ms after its own creation', () => {
		showSaved('a.pdf', '/d/a.pdf');
		vi.advanceTimersByTime(1000);
		showSaved('b.pdf', '/d/b.pdf');
		expect(toasts.items.map((t) => t.filename)).toEqual(['a.pdf', 'b.pdf']);
		vi.advanceTimersByTime(3999);
		expect(toasts.items).toHaveLength(2);
		vi.advanceTimersByTime(1);
		expect(toasts.items.map((t) => t.filename)).toEqual(['b.pdf']);
		vi.advanceTimersByTime(1000);
		expect(toasts.items).toEqual([]);
	});

	it('gives growing ids and dismisses only the one asked for', () => {
		showSaved('a', '/a');
		showSaved('b', '/b');
		const [a, b] = toasts.items;
		expect(b.id).toBe(a.id + 1);
		dismissToast(a.id);
		expect(toasts.items).toEqual([{ id: b.id, filename: 'b', filePath: '/b' }]);
	});
});
