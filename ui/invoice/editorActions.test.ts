import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { MemoryStorage } from '$masterdata/memoryStorage';
import type { InvoiceData, SavedInvoice } from '$invoice/records';
import { openEditor, saveInvoice } from './editorActions';

const now = new Date(2026, 11, 15, 10, 0, 0);
const profile = { name: 'Muster GmbH', iban: 'DE02120300000000202051', kleinunternehmer: false };

function invoice(number: string, price = 100): InvoiceData {
	return {
		number,
		date: '2026-12-15',
		dueDate: '2026-12-29',
		client: { name: 'Kunden GmbH', street: '', zip: '', city: '', country: 'Deutschland' },
		items: [{ id: 'i1', desc: 'Beratung', qty: 1, unit: 'Std.', price, vatRate: 19 }],
		sender: profile
	};
}

const archive = (s: Storage): SavedInvoice[] => JSON.parse(s.getItem('invoice-saved') ?? 'null');

describe('opening the editor', () => {
	// Unreadable stored values are logged; keep the test output clean.
	beforeEach(() => void vi.spyOn(console, 'error').mockImplementation(() => {}));
	afterEach(() => vi.restoreAllMocks());

	it('starts a new invoice under the suggested number without a hand-over', () => {
		const storage = new MemoryStorage({ 'invoice-counter': '{"year":"2026","seq":41}' });
		const opened = openEditor(storage, now);
		expect(opened.profileMissing).toBe(true);
		expect(opened.editing).toBe(false);
		expect(opened.form).toMatchObject({ number: 'RE-2026-042', date: '2026-12-15', term: 14, items: [] });
	});

	it.each([
		['no profile', null, true],
		['a profile without IBAN', { name: 'A', iban: '' }, true],
		['a profile that is not JSON', '{oops', true],
		['a complete profile', profile, false]
	])('with %s the profile is missing: %s', (_, stored, missing) => {
		const entries: Record<string, string> = {};
		if (stored !== null) entries['invoice-sender-profile'] = typeof stored === 'string' ? stored : JSON.stringify(stored);
		expect(openEditor(new MemoryStorage(entries), now).profileMissing).toBe(missing);
	});

	it('takes over a handed-over invoice and removes the key', () => {
		const storage = new MemoryStorage({ 'invoice-load-draft': JSON.stringify(invoice('RE-2026-003')) });
		const opened = openEditor(storage, now);
		expect(opened.editing).toBe(true);
		expect(opened.form).toMatchObject({ number: 'RE-2026-003', term: 14 });
		expect(storage.getItem('invoice-load-draft')).toBeNull();
	});

	it.each([
		['items that are not a list', { ...invoice('RE-2026-003'), items: { id: 'i1' } }],
		['a position that is not a record', { ...invoice('RE-2026-003'), items: [null] }],
		['a position with a text price', { ...invoice('RE-2026-003'), items: [{ ...invoice('x').items[0], price: '12,50' }] }],
		['a client that is not a record', { ...invoice('RE-2026-003'), client: 'Kunden GmbH' }],
		['a number that is not a text', { ...invoice('RE-2026-003'), number: 3 }],
		['a list', [invoice('RE-2026-003')]],
		['a text', 'RE-2026-003']
	])('removes a hand-over with %s, logs it and starts a new invoice with the profile and number', (_, draft) => {
		const storage = new MemoryStorage({
			'invoice-sender-profile': JSON.stringify(profile),
			'invoice-counter': '{"year":"2026","seq":7}',
			'invoice-load-draft': JSON.stringify(draft)
		});
		const opened = openEditor(storage, now);
		expect(opened.editing).toBe(false);
		expect(opened.profileMissing).toBe(false);
		expect(opened.profile).toEqual(profile);
		expect(opened.form).toMatchObject({ number: 'RE-2026-008', date: '2026-12-15', items: [], term: 14, note: '' });
		expect(opened.form.client).toEqual({ name: '', street: '', zip: '', city: '', country: 'Deutschland' });
		expect(storage.getItem('invoice-load-draft')).toBeNull();
		expect(vi.mocked(console.error).mock.calls.flat().join(' ')).toContain('invoice-load-draft');
	});

	it('takes over a whole hand-over whose optional fields are absent, giving positions ids of their own', () => {
		const { client, items } = invoice('RE-2026-003');
		const item = { ...items[0] } as Partial<(typeof items)[0]>;
		delete item.id;
		const storage = new MemoryStorage({
			'invoice-load-draft': JSON.stringify({ number: 'RE-2026-003', client, items: [item, items[0], items[0]] })
		});
		const opened = openEditor(storage, now);
		expect(opened.editing).toBe(true);
		expect(opened.form).toMatchObject({ number: 'RE-2026-003', date: '', term: 14 });
		const ids = opened.form.items.map((i) => i.id);
		expect(ids[1]).toBe('i1');
		expect(new Set(ids).size).toBe(3);
		expect(ids.every((id) => typeof id === 'string' && id !== '')).toBe(true);
	});

	it('reads the customer and service lists entry by entry', () => {
		const storage = new MemoryStorage({
			'invoice-kunden': '[null,{"id":"c1","name":5},{"id":"c1","name":"B"}]',
			'invoice-leistungen': '[7,{"id":"s1","name":"Beratung","price":"100"}]'
		});
		const opened = openEditor(storage, now);
		expect(opened.customers).toEqual([
			{ id: 'c1', name: '' },
			{ id: 'c1', name: 'B' }
		]);
		expect(opened.services).toEqual([{ id: 's1', name: 'Beratung', price: 0 }]);
	});

	it('removes a hand-over that cannot be read and starts a new invoice', () => {
		const storage = new MemoryStorage({ 'invoice-load-draft': '{"number":' });
		const opened = openEditor(storage, now);
		expect(opened.editing).toBe(false);
		expect(opened.form.number).toBe('RE-2026-001');
		expect(storage.getItem('invoice-load-draft')).toBeNull();
	});
});

describe('saving into the archive', () => {
	it('puts new numbers at the front and moves the counter, also downwards', () => {
		const storage = new MemoryStorage();
		saveInvoice(invoice('RE-2026-010'), storage, now);
		saveInvoice(invoice('RE-2026-003'), storage, now);
		expect(archive(storage).map((e) => e.data.number)).toEqual(['RE-2026-003', 'RE-2026-010']);
		expect(openEditor(storage, now).form.number).toBe('RE-2026-004');
	});

	it('replaces the entry of the same number in its place with a new id and time', () => {
		const storage = new MemoryStorage();
		for (const n of ['RE-2026-001', 'RE-2026-002', 'RE-2026-003']) saveInvoice(invoice(n), storage, now);
		const before = archive(storage)[1];
		const later = new Date(now.getTime() + 60_000);
		saveInvoice(invoice('RE-2026-002', 200), storage, later);
		const after = archive(storage);
		expect(after.map((e) => e.data.number)).toEqual(['RE-2026-003', 'RE-2026-002', 'RE-2026-001']);
		expect(after[1].id).not.toBe(before.id);
		expect(after[1]).toMatchObject({ savedAt: later.toISOString(), grossTotal: 238 });
	});

	it('stores the unrounded gross total', () => {
		const storage = new MemoryStorage();
		const entry = saveInvoice(invoice('RE-2026-001', 0.1), storage, now);
		// The exact 0.1 + 0.019 as its nearest double; double arithmetic gives 0.11900000000000001.
		expect(entry.grossTotal).toBe(0.119);
	});

	it('leaves archive and counter as they were when storage is full', () => {
		const storage = new MemoryStorage({ 'invoice-saved': '[]', 'invoice-counter': '{"year":"2026","seq":5}' });
		storage.quota = 100;
		expect(() => saveInvoice(invoice('RE-2026-009'), storage, now)).toThrow();
		expect(storage.getItem('invoice-saved')).toBe('[]');
		expect(storage.getItem('invoice-counter')).toBe('{"year":"2026","seq":5}');
	});

	it('keeps the save when only the counter write is refused', () => {
		const storage = new MemoryStorage({ 'invoice-counter': '{"year":"2026","seq":5}' });
		const setItem = storage.setItem.bind(storage);
		storage.setItem = (key, value) => {
			if (key === 'invoice-counter') throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
			setItem(key, value);
		};
		const log = vi.spyOn(console, 'error').mockImplementation(() => {});
		try {
			expect(saveInvoice(invoice('RE-2026-006'), storage, now).data.number).toBe('RE-2026-006');
			expect(archive(storage).map((e) => e.data.number)).toEqual(['RE-2026-006']);
			expect(log).toHaveBeenCalledWith('Updating the invoice counter failed', expect.any(DOMException));
			// The counter still says 5, yet the next suggestion is not the archived number.
			expect(openEditor(storage, now).form.number).toBe('RE-2026-007');
		} finally {
			log.mockRestore();
		}
	});
});
