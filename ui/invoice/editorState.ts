// The invoice editor's form as plain data, and the rules the page applies to it:
// which actions are enabled, how the invoice record is formed, and how an archived
// invoice handed over by the archive page becomes a form again.
import type { PaymentQrRequest } from '$document/paymentQr';
import { newId, type SenderProfile } from '$masterdata/records';
import { addDays, daysBetween } from '$invoice/dates';
import { NUMBER_HINTS, dateFieldProblem, numberFieldProblem, readsAsDate } from '$invoice/fieldProblems';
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
 * (spaces count), at least one position, an invoice date that names a calendar date
 * with a four-digit year, so that no due date, archive row or PDF is ever formed from
 * an empty, broken or shortened date, and no field whose text cannot be read
 * (`unreadable`), since its value would not be what the field shows.
 */
export function canSubmit(
	profileMissing: boolean,
	form: Pick<EditorForm, 'client' | 'items' | 'date'>,
	unreadable = false
): boolean {
	return !profileMissing && form.client.name !== '' && form.items.length > 0 && readsAsDate(form.date) && !unreadable;
}

/** Which of the form's number and date fields cannot read their text (`validity.badInput`). */
export interface UnreadableFields {
	date: boolean;
	serviceDate: boolean;
	term: boolean;
	/** By item id: whether that position's quantity field cannot read its text. */
	quantities: Record<string, boolean>;
}

export function noUnreadableFields(): UnreadableFields {
	return { date: false, serviceDate: false, term: false, quantities: {} };
}

/** What the page says beside its number and date fields; null where a field reads. */
export interface FormProblems {
	date: string | null;
	serviceDate: string | null;
	term: string | null;
	/** By item id, for the positions whose quantity does not read. */
	quantities: Record<string, string>;
	/** Whether any field does not read: then no action may use the form. */
	any: boolean;
}

/**
 * The problems of the form's fields. The invoice date is required; an emptied service
 * date, term or quantity reads (the invoice date stands in, or it counts as 0). Only
 * positions still in the form count.
 */
export function formProblems(form: Pick<EditorForm, 'date' | 'serviceDate' | 'items'>, unreadable: UnreadableFields): FormProblems {
	const quantities: Record<string, string> = {};
	for (const item of form.items) {
		const problem = numberFieldProblem(unreadable.quantities[item.id] === true, NUMBER_HINTS.quantity);
		if (problem !== null) quantities[item.id] = problem;
	}
	const date = dateFieldProblem(form.date, unreadable.date, true);
	const serviceDate = dateFieldProblem(form.serviceDate, unreadable.serviceDate, false);
	const term = numberFieldProblem(unreadable.term, NUMBER_HINTS.term);
	const any = date !== null || serviceDate !== null || term !== null || Object.keys(quantities).length > 0;
	return { date, serviceDate, term, quantities, any };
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
