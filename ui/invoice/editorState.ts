// The invoice editor's form as plain data, and the rules the page applies to it:
// which actions are enabled, how the invoice record is formed, and how an archived
// invoice handed over by the archive page becomes a form again.
import type { PaymentQrRequest } from '$document/paymentQr';
import { parseIsoDate } from '$document/format';
import { newId, type SenderProfile } from '$masterdata/records';
import { addDays, daysBetween } from '$invoice/dates';
import { invoiceData, newInvoiceClient, type InvoiceClient, type InvoiceData, type InvoiceItem } from '$invoice/records';

/** What the user edits on the page. */
export interface EditorForm {
	client: InvoiceClient;
	/** As typed; may be empty. */
	number: string;
	/** YYYY-MM-DD, or empty when the field was cleared. */
	date: string;
	/** YYYY-MM-DD or empty. */
	serviceDate: string;
	/** Payment term in days; null when the field was cleared (counts as 0). */
	term: number | null;
	note: string;
	items: InvoiceItem[];
}

export const DEFAULT_TERM = 14;

/** A fresh form: new recipient, the given date and number, term 14, no items. */
export function newForm(today: string, number: string): EditorForm {
	return { client: newInvoiceClient(), number, date: today, serviceDate: '', term: DEFAULT_TERM, note: '', items: [] };
}

/** Whether the stored profile is unusable for invoices: absent, or without name or IBAN (tested as stored). */
export function isProfileMissing(profile: Partial<SenderProfile> | null | undefined): boolean {
	return !profile || !profile.name || !profile.iban;
}

/**
 * Whether the invoice may be saved or exported: a usable profile, a recipient name
 * (spaces count), at least one position, and an invoice date that names a calendar
 * date, so that no due date, archive row or PDF is ever formed from an empty or broken date.
 */
export function canSubmit(profileMissing: boolean, form: Pick<EditorForm, 'client' | 'items' | 'date'>): boolean {
	return !profileMissing && form.client.name !== '' && form.items.length > 0 && parseIsoDate(form.date) !== undefined;
}

/** The invoice record formed from the form: copies of the recipient, the positions and the profile. */
export function invoiceRecord(form: EditorForm, sender: Partial<SenderProfile>): InvoiceData {
	return invoiceData({ ...form, dueDate: addDays(form.date, form.term), sender });
}

/**
 * The form an archived invoice gives when it is handed over to the editor. Positions keep
 * their stored ids; one without an id, or with the id of a position before it, gets a new
 * one, since the rows are keyed and removed by id.
 */
export function formFromDraft(draft: InvoiceData): EditorForm {
	return {
		client: { ...newInvoiceClient(), ...draft.client },
		number: draft.number ?? '',
		date: draft.date ?? '',
		serviceDate: draft.serviceDate ?? '',
		// The term is not stored; it is the distance from the invoice date to the due date.
		term: daysBetween(draft.date, draft.dueDate) ?? DEFAULT_TERM,
		note: draft.note ?? '',
		items: withOwnIds((draft.items ?? []).map((item) => ({ ...item })))
	};
}

function withOwnIds(items: InvoiceItem[]): InvoiceItem[] {
	const seen = new Set<string>();
	for (const item of items) {
		if (typeof item.id !== 'string' || item.id === '' || seen.has(item.id)) item.id = newId();
		seen.add(item.id);
	}
	return items;
}

/** The payee of the QR code: the account holder, or the name when there is none. */
export function payeeOf(profile: Partial<SenderProfile>): string {
	return profile.accountHolder || profile.name || '';
}

/** The payment QR request of an invoice: the sender's account, the gross total, the number. */
export function invoicePaymentRequest(invoice: InvoiceData, grossTotal: number): PaymentQrRequest {
	return {
		iban: invoice.sender.iban ?? '',
		recipientName: payeeOf(invoice.sender),
		amount: grossTotal,
		currency: 'EUR',
		reference: invoice.number
	};
}

/**
 * The address line of a customer in the picker, when it has a street or a town: the
 * non-empty ones of the street and of "zip city", joined by ", ".
 */
export function customerAddressLine(c: { street?: string; zip?: string; city?: string }): string {
	if (!c.street && !c.city) return '';
	const town = [c.zip, c.city].filter((t) => t).join(' ');
	return [c.street, town].filter((t) => t).join(', ');
}
