import { describe, expect, it } from 'vitest';
import { newSenderProfile } from '../masterdata/records';
import {
	archiveWith,
	clientFromCustomer,
	invoiceData,
	itemFromService,
	newInvoiceClient,
	newInvoiceItem,
	savedInvoice,
	type InvoiceFields
} from './records';

const fields = (changes: Partial<InvoiceFields> = {}): InvoiceFields => ({
	number: 'RE-2026-001',
	date: '2026-03-20',
	dueDate: '2026-04-03',
	client: newInvoiceClient(),
	items: [newInvoiceItem('i1')],
	sender: { name: 'Anna', iban: 'DE02' },
	...changes
});

describe('invoiceData', () => {
	it('leaves an empty service date and an empty note out', () => {
		const json = JSON.stringify(invoiceData(fields({ serviceDate: '', note: '' })));
		expect(json).toBe(
			'{"number":"RE-2026-001","date":"2026-03-20","dueDate":"2026-04-03",' +
				'"client":{"name":"","street":"","zip":"","city":"","country":"Deutschland"},' +
				'"items":[{"id":"i1","desc":"","qty":1,"unit":"Stk.","price":0,"vatRate":19}],' +
				'"sender":{"name":"Anna","iban":"DE02"}}'
		);
	});

	it('puts every key in its stored order and keeps an emptied quantity as null', () => {
		const data = invoiceData({
			sender: newSenderProfile(),
			note: 'Danke',
			items: [{ vatRate: 7, price: 12.5, unit: 'Std.', qty: null, desc: 'Beratung', id: 'i2' }],
			client: { country: 'Österreich', city: 'Wien', zip: '1010', street: 'Ring 1', name: 'K GmbH' },
			dueDate: '2026-04-03',
			serviceDate: '2026-03-01',
			date: '2026-03-20',
			number: 'RE-7'
		});
		expect(Object.keys(data)).toEqual(['number', 'date', 'serviceDate', 'dueDate', 'client', 'items', 'note', 'sender']);
		expect(JSON.stringify(data.client)).toBe(
			'{"name":"K GmbH","street":"Ring 1","zip":"1010","city":"Wien","country":"Österreich"}'
		);
		expect(JSON.stringify(data.items)).toBe(
			'[{"id":"i2","desc":"Beratung","qty":null,"unit":"Std.","price":12.5,"vatRate":7}]'
		);
	});

	it('copies the recipient, items and profile so later edits do not reach the record', () => {
		const client = newInvoiceClient();
		const item = newInvoiceItem('i1');
		const sender = { name: 'Anna' };
		const data = invoiceData(fields({ client, items: [item], sender }));
		client.name = 'changed';
		item.price = 99;
		sender.name = 'changed';
		expect([data.client.name, data.items[0].price, data.sender.name]).toEqual(['', 0, 'Anna']);
	});
});

describe('recipients and positions', () => {
	it.each([
		[{ name: 'A', street: 'S', zip: 'Z', city: 'C', country: 'Schweiz' }, ['A', 'S', 'Z', 'C', 'Schweiz']],
		[{ name: 'A', country: '' }, ['A', '', '', '', '']],
		[{ name: 'A' }, ['A', '', '', '', 'Deutschland']]
	])('takes the recipient from the customer %j', (customer, values) => {
		expect(Object.values(clientFromCustomer({ id: 'c', ...customer }))).toEqual(values);
	});

	it('takes a position from a service with quantity 1', () => {
		const service = { id: 's', name: 'Beratung', unit: 'Std.', price: 84.0336134454, vatRate: 7 };
		expect(itemFromService(service, 'i')).toEqual({
			id: 'i',
			desc: 'Beratung',
			qty: 1,
			unit: 'Std.',
			price: 84.0336134454,
			vatRate: 7
		});
	});

	it('gives a position from a service stored without a rate the rate 19 its form shows', () => {
		expect(itemFromService({ id: 's', name: 'Alt', unit: 'Std.', price: 10 }, 'i').vatRate).toBe(19);
	});
});

describe('the archive', () => {
	const at = new Date(Date.UTC(2026, 2, 29, 1, 30, 5, 7));
	const entry = (number: string, id: string) =>
		savedInvoice(invoiceData(fields({ number, items: [{ ...newInvoiceItem('i'), price: 100 }] })), at, id);

	it('stores the unrounded gross and a UTC time stamp with milliseconds', () => {
		const saved = entry('RE-1', 'e1');
		expect(saved.savedAt).toBe('2026-03-29T01:30:05.007Z');
		expect(saved.grossTotal).toBe(119);
		expect(Object.keys(saved)).toEqual(['id', 'savedAt', 'grossTotal', 'data']);
		const small = savedInvoice(invoiceData(fields({ sender: { kleinunternehmer: true }, items: saved.data.items })), at);
		expect(small.grossTotal).toBe(100);
	});

	it('puts a new number at the front', () => {
		const archive = [entry('RE-1', 'a'), entry('RE-2', 'b')];
		expect(archiveWith(archive, entry('RE-3', 'c')).map((e) => e.id)).toEqual(['c', 'a', 'b']);
	});

	it('replaces an archived number in its place, compared as exact text', () => {
		const archive = [entry('RE-1', 'a'), entry('RE-2', 'b'), entry('RE-3', 'c')];
		expect(archiveWith(archive, entry('RE-2', 'new')).map((e) => e.id)).toEqual(['a', 'new', 'c']);
		expect(archiveWith(archive, entry('re-2', 'x')).map((e) => e.id)).toEqual(['x', 'a', 'b', 'c']);
		expect(archiveWith(archive, entry('RE-2 ', 'y'))).toHaveLength(4);
		expect(archive.map((e) => e.id)).toEqual(['a', 'b', 'c']);
	});
});
