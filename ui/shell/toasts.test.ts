import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { dismissToast, showError, showSaved, toasts, type Toast } from './toasts.svelte';

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
	for (const t of [...toasts.items]) dismissToast(t.id);
	vi.useRealTimers();
});

/** What each notification says: the file name, or the failure's sentence. */
const texts = () => toasts.items.map((t: Toast) => (t.kind === 'saved' ? t.filename : t.message));

describe('toasts', () => {
	it('each notification ends 5000 ms after its own creation', () => {
		showSaved('a.pdf', '/d/a.pdf');
		vi.advanceTimersByTime(1000);
		showSaved('b.pdf', '/d/b.pdf');
		expect(texts()).toEqual(['a.pdf', 'b.pdf']);
		vi.advanceTimersByTime(3999);
		expect(toasts.items).toHaveLength(2);
		vi.advanceTimersByTime(1);
		expect(texts()).toEqual(['b.pdf']);
		vi.advanceTimersByTime(1000);
		expect(toasts.items).toEqual([]);
	});

	it('gives growing ids and dismisses only the one asked for', () => {
		showSaved('a', '/a');
		showSaved('b', '/b');
		const [a, b] = toasts.items;
		expect(b.id).toBe(a.id + 1);
		dismissToast(a.id);
		expect(toasts.items).toEqual([{ id: b.id, kind: 'saved', filename: 'b', filePath: '/b' }]);
	});

	it('keeps an error 10 s, in one stack with the saved files in order of creation', () => {
		showSaved('a.pdf', '/d/a.pdf');
		showError('Kaputt.');
		showSaved('b.pdf', '/d/b.pdf');
		expect(texts()).toEqual(['a.pdf', 'Kaputt.', 'b.pdf']);
		expect(toasts.items[1]).toMatchObject({ kind: 'error', message: 'Kaputt.' });
		vi.advanceTimersByTime(5000);
		expect(texts()).toEqual(['Kaputt.']);
		vi.advanceTimersByTime(4999);
		expect(texts()).toEqual(['Kaputt.']);
		vi.advanceTimersByTime(1);
		expect(toasts.items).toEqual([]);
	});
});
