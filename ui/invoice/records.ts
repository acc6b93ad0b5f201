// The records of an invoice, the archive and the numbering, with their storage
// keys and builders that give each record its keys in the stored order.
import { newId, type Customer, type SenderProfile, type Service } from '../masterdata/records';
import { invoiceTotals } from './totals';

/** Local-storage key of the archive (array of `SavedInvoice`, in display order). */
export const SAVED_INVOICES_KEY = 'invoice-saved';
/** Local-storage key of the numbering state (one `InvoiceCounter`). */
export const INVOICE_COUNTER_KEY = 'invoice-counter';
/** Local-storage key of the hand-over from the archive to the editor (one `InvoiceData`). */
export const LOAD_DRAFT_KEY = 'invoice-load-draft';

/** The recipient of an invoice: a customer without id. */
export interface InvoiceClient {
	name: string;
	street: string;
	zip: string;
	city: string;
	country: string;
}

export interface InvoiceItem {
	id: string;
	desc: string;
	/** Empty (null) when the field was cleared; counts as 0. */
	qty: number | null;
	unit: string;
	/** Net unit price in euros, unrounded. */
	price: number;
	/** Percent; ignored for a small business. */
	vatRate: number;
}

export interface InvoiceData {
	number: string;
	date: string;
	/** Absent when empty. */
	serviceDate?: string;
	dueDate: string;
	client: InvoiceClient;
	items: InvoiceItem[];
	/** Absent when empty. */
	note?: string;
	/** The profile as stored, whatever fields it holds. */
	sender: Partial<SenderProfile>;
}

export interface SavedInvoice {
	id: string;
	/** UTC time stamp of the save, YYYY-MM-DDTHH:MM:SS.sssZ. */
	savedAt: string;
	/** Gross total of `data` when it was saved, unrounded. */
	grossTotal: number;
	data: InvoiceData;
}

export interface InvoiceCounter {
	/** Local calendar year of the last save, four digits. */
	year: string;
	/** Sequence read from the last saved number; null when none could be read. */
	seq: number | null;
}

/** The recipient of a new invoice. */
export function newInvoiceClient(): InvoiceClient {
	return { name: '', street: '', zip: '', city: '', country: 'Deutschland' };
}

/**
 * The recipient taken from a customer. Missing address fields become empty; a
 * missing country becomes "Deutschland", while an empty one stays empty.
 */
export function clientFromCustomer(customer: Partial<Customer>): InvoiceClient {
	return {
		name: customer.name ?? '',
		street: customer.street ?? '',
		zip: customer.zip ?? '',
		city: customer.city ?? '',
		country: customer.country ?? 'Deutschland'
	};
}

/** A new empty position. */
export function newInvoiceItem(id = newId()): InvoiceItem {
	return { id, desc: '', qty: 1, unit: 'Stk.', price: 0, vatRate: 19 };
}

/**
 * A position taken from a catalogue service, quantity 1. A service stored without a rate
 * carries the rate its form shows for it (19), so the position's VAT matches the catalogue.
 */
export function itemFromService(service: Partial<Service>, id = newId()): InvoiceItem {
	return {
		id,
		desc: service.name ?? '',
		qty: 1,
		unit: service.unit ?? '',
		price: service.price ?? 0,
		vatRate: service.vatRate ?? 19
	};
}

/** What the editor holds when it forms an invoice record. */
export interface InvoiceFields {
	number: string;
	date: string;
	serviceDate?: string | null;
	dueDate: string;
	client: InvoiceClient;
	items: readonly InvoiceItem[];
	note?: string | null;
	sender: Partial<SenderProfile>;
}

/**
 * The invoice record, with copies of the recipient, the positions and the
 * profile. An empty service date and an empty note are left out.
 */
export function invoiceData(fields: InvoiceFields): InvoiceData {
	const { number, date, serviceDate, dueDate, client, items, note, sender } = fields;
	const data: InvoiceData = {
		number,
		date,
		...(serviceDate ? { serviceDate } : {}),
		dueDate,
		client: { name: client.name, street: client.street, zip: client.zip, city: client.city, country: client.country },
		items: items.map(({ id, desc, qty, unit, price, vatRate }) => ({ id, desc, qty: qty ?? null, unit, price, vatRate })),
		...(note ? { note } : {}),
		sender: { ...sender }
	};
	return data;
}

/** An archive entry for the invoice, saved now, with a new id and its gross total. */
export function savedInvoice(data: InvoiceData, now: Date = new Date(), id = newId(now.getTime())): SavedInvoice {
	const { gross } = invoiceTotals(data.items, data.sender.kleinunternehmer === true);
	return { id, savedAt: now.toISOString(), grossTotal: gross, data };
}

/**
 * The archive after saving `entry`: it replaces, in its place, the entry with
 * the same number (compared as exact text); otherwise it goes to the front.
 */
export function archiveWith(archive: readonly SavedInvoice[], entry: SavedInvoice): SavedInvoice[] {
	const index = archive.findIndex((saved) => saved?.data?.number === entry.data.number);
	if (index < 0) return [entry, ...archive];
	return archive.map((saved, i) => (i === index ? entry : saved));
}
