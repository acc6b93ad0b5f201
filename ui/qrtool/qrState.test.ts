import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { MemoryStorage } from '$masterdata/memoryStorage';
import { QrRemaker, openQrTool, qrRequest } from './qrState';

const now = new Date(2026, 5, 1, 12, 0, 0);

describe('opening the QR tool', () => {
	// Unreadable stored values are logged; keep the test output clean.
	beforeEach(() => void vi.spyOn(console, 'error').mockImplementation(() => {}));
	afterEach(() => vi.restoreAllMocks());

	it.each([
		['no profile', undefined, '', '', true],
		['a profile that is not JSON', '{', '', '', true],
		['a profile without account holder', { name: 'Muster GmbH', iban: 'DE02' }, 'Muster GmbH', 'DE02', false],
		['an account holder', { name: 'Muster GmbH', accountHolder: 'Max Muster', iban: 'DE02' }, 'Max Muster', 'DE02', false],
		['neither holder nor name', { name: '', accountHolder: '', iban: 'DE02' }, '', 'DE02', true],
		['no IBAN', { name: 'Muster GmbH', iban: '' }, 'Muster GmbH', '', true]
	])('with %s', (_, stored, payee, iban, missing) => {
		const entries: Record<string, string> = {};
		if (stored !== undefined) entries['invoice-sender-profile'] = typeof stored === 'string' ? stored : JSON.stringify(stored);
		const opened = openQrTool(new MemoryStorage(entries), now);
		expect(opened.fields).toEqual({ payee, iban, reference: 'RE-2026-001', amount: null, message: '' });
		expect(opened.profileMissing).toBe(missing);
	});

	it('suggests the number after the counter and writes nothing', () => {
		const storage = new MemoryStorage({ 'invoice-counter': '{"year":"2026","seq":41}' });
		expect(openQrTool(storage, now).fields.reference).toBe('RE-2026-042');
		expect(storage.length).toBe(1);
	});
});

describe('the payment request of the fields', () => {
	const fields = { payee: 'P', iban: 'DE02', reference: ' R ', amount: 12.345, message: ' m ' };

	it('carries the fields as typed', () => {
		expect(qrRequest(fields)).toEqual({
			iban: 'DE02',
			recipientName: 'P',
			amount: 12.345,
			currency: 'EUR',
			reference: ' R ',
			unstructuredMessage: ' m '
		});
	});

	it.each([null, undefined])('has no amount for an empty field (%s)', (amount) => {
		expect(qrRequest({ ...fields, amount }).amount).toBeNull();
	});
});

describe('remaking the QR code', () => {
	function deferred() {
		let resolve!: (svg: string) => void;
		let reject!: (error: Error) => void;
		const promise = new Promise<string>((ok, fail) => ((resolve = ok), (reject = fail)));
		return { promise, resolve, reject };
	}

	it('keeps the code of the newest input when an older run ends last', async () => {
		const runs = [deferred(), deferred()];
		let n = 0;
		const states: { svg?: string; busy: boolean }[] = [];
		const remaker = new QrRemaker(() => runs[n++].promise, (s) => states.push(s));
		const first = remaker.remake({ iban: 'X', reference: 'old' });
		const second = remaker.remake({ iban: 'X', reference: 'new' });
		runs[1].resolve('<svg>new</svg>');
		await second;
		runs[0].resolve('<svg>old</svg>');
		await first;
		expect(states.filter((s) => s.svg).map((s) => s.svg)).toEqual(['<svg>new</svg>']);
		expect(states.at(-1)).toEqual({ busy: false });
	});

	it('keeps the previous code after a failed run and logs the error', async () => {
		const log = vi.spyOn(console, 'error').mockImplementation(() => {});
		const states: { svg?: string; busy: boolean }[] = [];
		let fail = false;
		const remaker = new QrRemaker(
			async () => {
				if (fail) throw new Error('too long');
				return '<svg/>';
			},
			(s) => states.push(s)
		);
		await remaker.remake({ iban: 'X' });
		fail = true;
		await remaker.remake({ iban: 'X' });
		expect(states).toEqual([{ busy: true }, { svg: '<svg/>', busy: false }, { busy: true }, { busy: false }]);
		expect(log).toHaveBeenCalledOnce();
		log.mockRestore();
	});
});
