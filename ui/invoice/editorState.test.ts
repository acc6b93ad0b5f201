import { describe, expect, it } from 'vitest';
import { newSenderProfile } from '$masterdata/records';
import { newInvoiceItem, type InvoiceData } from '$invoice/records';
import { DATE_PROBLEMS, NUMBER_HINTS } from '$invoice/fieldProblems';
import {
	canSubmit,
	customerAddressLine,
	formFromDraft,
	formProblems,
	noUnreadableFields,
	invoicePaymentRequest,
	invoiceRecord,
	isProfileMissing,
	newForm,
	type EditorForm
} from './editorState';

const profile = { ...newSenderProfile(), name: 'Muster GmbH', iban: 'DE02 1203 0000 0000 2020 51' };

function filledForm(changes: Partial<EditorForm> = {}): EditorForm {
	return {
		...newForm('2026-03-01', 'RE-2026-001'),
		client: { name: 'Kunden GmbH', street: 'Kundenstr. 5', zip: '10115', city: 'Berlin', country: 'Deutschland' },
		items: [{ ...newInvoiceItem('i1'), desc: 'Beratung', price: 100 }],
		...changes
	};
}

describe('the profile check', () => {
	it.each([
		[null, true],
		[{}, true],
		[{ ...profile, iban: '' }, true],
		[{ ...profile, name: '' }, true],
		[{ name: 'A' }, true],
		[{ ...profile, name: '   ' }, false],
		[profile, false]
	])('%j is missing: %s', (p, missing) => {
		expect(isProfileMissing(p)).toBe(missing);
	});
});

describe('the enabling rule of the two actions', () => {
	it.each([
		['a complete invoice', false, {}, true],
		['a missing profile', true, {}, false],
		['no recipient name', false, { client: { ...filledForm().client, name: '' } }, false],
		['a recipient name of spaces', false, { client: { ...filledForm().client, name: '  ' } }, true],
		['no positions', false, { items: [] }, false],
		['an empty number', false, { number: '' }, true],
		['an empty invoice date', false, { date: '' }, false],
		['an invalid invoice date', false, { date: '2026-02-30' }, false],
		['an invoice date with a two-digit year', false, { date: '0026-03-07' }, false],
		['an empty service date and term', false, { serviceDate: '', term: null }, true]
	] as const)('with %s: %s', (_, missing, changes, enabled) => {
		expect(canSubmit(missing, filledForm(changes as Partial<EditorForm>))).toBe(enabled);
	});

	it('stays off while a field cannot read its text, however complete the rest', () => {
		expect(canSubmit(false, filledForm(), true)).toBe(false);
	});
});

describe('the problems of the form\'s fields', () => {
	const twoItems = filledForm({ items: [newInvoiceItem('a'), newInvoiceItem('b')] });
	it.each([
		['nothing unreadable', {}, {}, { any: false }],
		['an unreadable quantity', {}, { quantities: { b: true } }, { quantities: { b: NUMBER_HINTS.quantity }, any: true }],
		['an unreadable quantity of a removed position', {}, { quantities: { gone: true } }, { any: false }],
		['an unreadable term', {}, { term: true }, { term: NUMBER_HINTS.term, any: true }],
		['an emptied term and service date', { term: null, serviceDate: '' }, {}, { any: false }],
		['an unreadable service date', { serviceDate: '' }, { serviceDate: true }, { serviceDate: DATE_PROBLEMS.unreadable, any: true }],
		['a service date with a short year', { serviceDate: '0026-03-07' }, {}, { serviceDate: DATE_PROBLEMS.shortYear, any: true }],
		['an emptied invoice date', { date: '' }, {}, { date: DATE_PROBLEMS.missing, any: true }],
		['an unreadable invoice date', { date: '' }, { date: true }, { date: DATE_PROBLEMS.unreadable, any: true }]
	] as const)('with %s', (_, changes, unreadable, expected) => {
		const problems = formProblems({ ...twoItems, ...changes }, { ...noUnreadableFields(), ...unreadable });
		expect(problems).toEqual({ date: null, serviceDate: null, term: null, quantities: {}, ...expected });
	});
});

describe('the invoice record', () => {
	it('holds the due date after the term and leaves out an empty service date and note', () => {
		const data = invoiceRecord(filledForm({ date: '2026-03-20', term: 14 }), profile);
		expect(data.dueDate).toBe('2026-04-03');
		expect(Object.keys(data)).toEqual(['number', 'date', 'dueDate', 'client', 'items', 'sender']);
		expect(JSON.stringify(data)).not.toContain('serviceDate');
	});

	it('counts an emptied term as 0 days', () => {
		expect(invoiceRecord(filledForm({ term: null }), profile).dueDate).toBe('2026-03-01');
	});

	it('keeps the service date and the note when given, and copies what it holds', () => {
		const form = filledForm({ serviceDate: '2026-02-28', note: 'Danke!' });
		const data = invoiceRecord(form, profile);
		expect(Object.keys(data)).toEqual(['number', 'date', 'serviceDate', 'dueDate', 'client', 'items', 'note', 'sender']);
		form.client.name = 'geändert';
		form.items[0].price = 1;
		expect(data.client.name).toBe('Kunden GmbH');
		expect(data.items[0].price).toBe(100);
		expect(data.sender).toEqual(profile);
		expect(data.sender).not.toBe(profile);
	});
});

describe('the hand-over from the archive', () => {
	const draft: InvoiceData = {
		number: 'RE-2026-007',
		date: '2026-03-20',
		dueDate: '2026-04-03',
		client: { name: 'Kunden GmbH', street: '', zip: '', city: '', country: 'Österreich' },
		items: [{ id: 'stored-id', desc: 'Beratung', qty: null, unit: 'Std.', price: 12.5, vatRate: 7 }],
		sender: { name: 'Alter Name', iban: 'X', kleinunternehmer: true }
	};

	it('gives the form back with the term from date to due date and the stored item ids', () => {
		const form = formFromDraft(draft);
		expect(form).toEqual({
			client: draft.client,
			number: 'RE-2026-007',
			date: '2026-03-20',
			serviceDate: '',
			term: 14,
			note: '',
			items: draft.items
		});
		expect(invoiceRecord(form, profile).dueDate).toBe(draft.dueDate);
	});

	it('falls back to a term of 14 when the stored dates are not readable', () => {
		expect(formFromDraft({ ...draft, dueDate: '' }).term).toBe(14);
	});
});

describe('the payment QR request of an invoice', () => {
	const invoice = invoiceRecord(filledForm(), profile);

	it('pays the account holder, or the name without one, the gross total under the number', () => {
		expect(invoicePaymentRequest(invoice, 119.00000000000001)).toEqual({
			iban: profile.iban,
			recipientName: 'Muster GmbH',
			amount: 119.00000000000001,
			currency: 'EUR',
			reference: 'RE-2026-001'
		});
		const held = { ...invoice, sender: { ...profile, accountHolder: 'Max Muster' } };
		expect(invoicePaymentRequest(held, 1).recipientName).toBe('Max Muster');
	});
});

describe('the address line of a customer in the picker', () => {
	it.each([
		[{ street: 'Hauptstr. 1', zip: '10115', city: 'Berlin' }, 'Hauptstr. 1, 10115 Berlin'],
		[{ street: '', zip: '10115', city: 'Berlin' }, '10115 Berlin'],
		[{ street: 'Hauptstr. 1', zip: '', city: '' }, 'Hauptstr. 1'],
		[{ street: '', zip: '', city: 'Berlin' }, 'Berlin'],
		[{ street: '', zip: '10115', city: '' }, ''],
		[{}, '']
	])('%j shows %j', (customer, line) => {
		expect(customerAddressLine(customer)).toBe(line);
	});
});
