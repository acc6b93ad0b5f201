// The invoice editor's form as plain data, and the rules the page applies to it:
// which actions are enabled, how the invoice record and the archive entry are formed,
// and how an archived invoice handed over by the archive page becomes a form again.
import type { PaymentQrRequest } from '$document/paymentQr';
import type { SenderProfile } from '$masterdata/records';
import { addDays } from '$invoice/dates';
import type { InvoiceClient, InvoiceData, InvoiceItem, SavedInvoice } from '$invoice/records';
import { daysBetween, isCalendarDate } from './calendar';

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

export function newClient(): InvoiceClient {
	return { name: '', street: '', zip: '', city: '', country: 'Deutschland' };
}

/** A fresh form: new recipient, the given date and number, term 14, no items. */
export function newForm(today: string, number: string): EditorForm {
	return { client: newClient(), number, date: today, serviceDate: '', term: DEFAULT_TERM, note: '', items: [] };
}

/** Whether the stored profile is unusable for invoices: absent, or without name or IBAN. */
export function isProfileMissing(profile: Partial<SenderProfile> | null | undefined): boolean {
	return !profile || !profile.name || !profile.iban;
}

/**
 * Whether the invoice may be saved or exported: a usable profile, a recipient name
 * (spaces count), at least one position, and an invoice date that is a real date, so
 * that no due date, archive row or PDF is ever formed from an empty or broken date.
 */
export function canSubmit(profileMissing: boolean, form: Pick<EditorForm, 'client' | 'items' | 'date'>): boolean {
	return !profileMissing && form.client.name !== '' && form.items.length > 0 && isCalendarDate(form.date);
}

/** The term as a whole number of days for the due date; an empty field counts as 0. */
function termDays(term: number | null): number {
	return term === null || !Number.isFinite(term) ? 0 : term;
}

/** The invoice record formed from the form, with copies of the recipient, items and profile. */
export function invoiceRecord(form: EditorForm, sender: SenderProfile): InvoiceData {
	const data: InvoiceData = {
		number: form.number,
		date: form.date,
		...(form.serviceDate !== '' ? { serviceDate: form.serviceDate } : {}),
		dueDate: addDays(form.date, termDays(form.term)),
		client: { ...form.client },
		items: form.items.map((item) => ({ ...item })),
		...(form.note !== '' ? { note: form.note } : {}),
		sender: { ...sender }
	};
	return data;
}

/** The archive entry for a saved invoice. */
export function archiveEntry(data: InvoiceData, grossTotal: number, id: string, now: Date): SavedInvoice {
	return { id, savedAt: now.toISOString(), grossTotal, data };
}

/** The form an archived invoice gives when it is handed over to the editor. */
export function formFromDraft(draft: InvoiceData): EditorForm {
	return {
		client: { ...draft.client },
		number: draft.number ?? '',
		date: draft.date ?? '',
		serviceDate: draft.serviceDate ?? '',
		term: daysBetween(draft.date, draft.dueDate) ?? DEFAULT_TERM,
		note: draft.note ?? '',
		items: (draft.items ?? []).map((item) => ({ ...item }))
	};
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

/** The address line of a customer in the picker: street and "zip city", when street or city is set. */
export function customerAddressLine(c: { street?: string; zip?: string; city?: string }): string {
	if (!c.street && !c.city) return '';
	const town = [c.zip, c.city].filter((t) => t).join(' ');
	return [c.street, town].filter((t) => t).join(', ');
}
