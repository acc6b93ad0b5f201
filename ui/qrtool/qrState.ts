// The QR tool's state as plain data: what it reads when it opens, the payment request
// of its fields, and the remaking of the QR code while the user types.
import type { PaymentQrRequest } from '$document/paymentQr';
import { SENDER_PROFILE_KEY, type SenderProfile } from '$masterdata/records';
import { readStored } from '$masterdata/storage';
import { nextInvoiceNumber } from '$invoice/numbering';
import { payeeOf } from '$invoice/editorState';

export interface QrFields {
	payee: string;
	iban: string;
	/** As typed, not trimmed. */
	reference: string;
	/** The amount field's number; null or undefined while the field is empty. */
	amount: number | null | undefined;
	/** As typed, not trimmed. */
	message: string;
}

export interface OpenedQrTool {
	fields: QrFields;
	/** No usable profile: no payee or no IBAN. */
	profileMissing: boolean;
	/** The label of the profile field the payee comes from. */
	payeeLabel: string;
}

/** Reads the profile and suggests the next invoice number as the reference. */
export function openQrTool(storage: Storage = globalThis.localStorage, now: Date = new Date()): OpenedQrTool {
	const stored = readStored<Partial<SenderProfile> | null>(SENDER_PROFILE_KEY, null, storage);
	const profile = typeof stored === 'object' && stored !== null ? stored : {};
	const payee = payeeOf(profile);
	const iban = profile.iban ?? '';
	return {
		fields: { payee, iban, reference: nextInvoiceNumber(storage, now), amount: null, message: '' },
		profileMissing: payee === '' || iban === '',
		payeeLabel: profile.accountHolder ? 'Kontoinhaber' : 'Name / Firma'
	};
}

/** The payment QR request of the fields; an empty amount field gives none. */
export function qrRequest(fields: QrFields): PaymentQrRequest {
	return {
		iban: fields.iban,
		recipientName: fields.payee,
		amount: typeof fields.amount === 'number' ? fields.amount : null,
		currency: 'EUR',
		reference: fields.reference,
		unstructuredMessage: fields.message
	};
}

/** Whether the QR code can be made: it needs a payee and an IBAN. */
export function canMakeQr(fields: Pick<QrFields, 'payee' | 'iban'>): boolean {
	return fields.payee !== '' && fields.iban !== '';
}

/**
 * Runs QR remakes that may overlap and keeps the result of the most recently started
 * one that succeeded, so a slow older run never replaces the code of newer input.
 * A failed run keeps the previous code.
 */
export class QrRemaker {
	#started = 0;
	#stored = 0;
	#running = 0;

	constructor(
		private readonly build: (req: PaymentQrRequest) => Promise<string>,
		private readonly onChange: (state: { svg?: string; busy: boolean }) => void
	) {}

	async remake(req: PaymentQrRequest): Promise<void> {
		const run = ++this.#started;
		this.#running++;
		this.onChange({ busy: true });
		let svg: string | undefined;
		try {
			svg = await this.build(req);
		} catch (error) {
			console.error(error);
		}
		this.#running--;
		if (svg !== undefined && run > this.#stored) {
			this.#stored = run;
			this.onChange({ svg, busy: this.#running > 0 });
		} else {
			this.onChange({ busy: this.#running > 0 });
		}
	}
}
