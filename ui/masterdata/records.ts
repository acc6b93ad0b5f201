// The master-data records (sender profile, customers, services), their storage
// keys and the two input helpers the pages share: ids and typed prices.
import type { Fields } from './fields';

/** Local-storage key of the sender profile (one `SenderProfile`). */
export const SENDER_PROFILE_KEY = 'invoice-sender-profile';
/** Local-storage key of the customer list (array of `Customer`). */
export const CUSTOMERS_KEY = 'invoice-kunden';
/** Local-storage key of the service catalogue (array of `Service`). */
export const SERVICES_KEY = 'invoice-leistungen';

/** VAT rates in percent that a service or an invoice position can carry. */
export type VatRate = 19 | 7 | 0;
export const VAT_RATES: readonly VatRate[] = [19, 7, 0];

/**
 * Who issues the invoices and where the money goes. Texts are kept exactly as
 * typed. A profile read from storage may lack fields; treat a missing text as
 * empty and a missing `kleinunternehmer` as false.
 */
export interface SenderProfile {
	name: string;
	street: string;
	zip: string;
	city: string;
	email: string;
	phone: string;
	/** As typed, spaces allowed. */
	iban: string;
	bic: string;
	/** Empty when `name` is the account holder. */
	accountHolder: string;
	ustIdNr: string;
	/** Printed only when `ustIdNr` is empty. */
	steuernummer: string;
	/** Small business under § 19 UStG: no VAT is charged. */
	kleinunternehmer: boolean;
}

export interface Customer {
	id: string;
	name: string;
	street: string;
	zip: string;
	city: string;
	country: string;
}

export interface Service {
	id: string;
	name: string;
	unit: string;
	/** Net unit price in euros, unrounded. */
	price: number;
	vatRate: number;
}

/** A profile with every field empty, keys in their stored order. */
export function newSenderProfile(): SenderProfile {
	return {
		name: '',
		street: '',
		zip: '',
		city: '',
		email: '',
		phone: '',
		iban: '',
		bic: '',
		accountHolder: '',
		ustIdNr: '',
		steuernummer: '',
		kleinunternehmer: false
	};
}

/** The fields a new customer's form starts with. */
export function blankCustomer(): Omit<Customer, 'id'> {
	return { name: '', street: '', zip: '', city: '', country: 'Deutschland' };
}

/** The fields a new service's form starts with. */
export function blankService(): Omit<Service, 'id'> {
	return { name: '', unit: 'Std.', price: 0, vatRate: 19 };
}

/**
 * How a stored customer is read: a field of the wrong kind gets the new entry's value;
 * absent fields stay absent (they show empty).
 */
export const CUSTOMER_FIELDS: Fields = {
	id: { kind: 'text', fallback: '' },
	name: { kind: 'text', fallback: '' },
	street: { kind: 'text', fallback: '' },
	zip: { kind: 'text', fallback: '' },
	city: { kind: 'text', fallback: '' },
	country: { kind: 'text', fallback: 'Deutschland' }
};

/** How a stored service is read, like a customer. */
export const SERVICE_FIELDS: Fields = {
	id: { kind: 'text', fallback: '' },
	name: { kind: 'text', fallback: '' },
	unit: { kind: 'text', fallback: 'Std.' },
	price: { kind: 'number', fallback: 0 },
	vatRate: { kind: 'number', fallback: 19 }
};

/** A customer entry with a fresh id, keys in their stored order. */
export function newCustomer(fields: Omit<Customer, 'id'>, id = newId()): Customer {
	const { name, street, zip, city, country } = fields;
	return { id, name, street, zip, city, country };
}

/** A service entry with a fresh id, keys in their stored order. */
export function newService(fields: Omit<Service, 'id'>, id = newId()): Service {
	const { name, unit, price, vatRate } = fields;
	return { id, name, unit, price, vatRate };
}

/**
 * An id for a list entry: the current time in milliseconds, "-", and up to
 * five base-36 digits of a random number, e.g. "1767225600000-k3x9q". Unique
 * in practice; nothing compares it with existing ids.
 */
export function newId(now: number = Date.now(), random: () => number = Math.random): string {
	// "0.k3x9q…" in base 36; r = 0 gives "0" and so no digits at all.
	const digits = random().toString(36).slice(2, 7);
	return `${now}-${digits}`;
}

/**
 * The number typed into a price field, as a German writes it or with a decimal point:
 * "12,5" and "12.5" give 12.5, " 7 €" gives 7. When the text holds a ",", the first one is
 * the decimal mark and every "." before it groups digits ("1.234,56" gives 1234.56,
 * "2.500,00" gives 2500); whatever follows the number after that comma, a further "," or
 * "." included, is ignored ("1,234.56" gives 1.234). Without a comma a "." is the decimal
 * point ("1.000" gives 1). Reads the longest numeric prefix after leading white space; text
 * without one, or with a value too large for a double, gives 0. Never NaN, never infinite.
 */
export function parseDecimal(text: string | null | undefined): number {
	const typed = text ?? '';
	const comma = typed.indexOf(',');
	const prepared = (comma < 0 ? typed : `${typed.slice(0, comma).replaceAll('.', '')}.${typed.slice(comma + 1)}`).trimStart();
	const match = /^[+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?/.exec(prepared);
	if (!match) return 0;
	const value = Number(match[0]);
	// Zero (also "-0") is a plain 0.
	return Number.isFinite(value) && value !== 0 ? value : 0;
}

/**
 * Whether a price field holding `text` already shows `value`: the text reads as that value.
 * Such a field keeps what the user typed ("1.2", "1.234,56", "12,") rather than being
 * rewritten to the display form while the user is still typing.
 */
export function readsAs(text: string, value: number): boolean {
	return parseDecimal(text) === value;
}

/**
 * A number as a price field shows it: the shortest digits that read back as
 * the same double, "," for the decimal point, no grouping and no rounding
 * (12.5 shows as "12,5", 100 as "100"). Very large or small numbers are
 * written out in full rather than with an exponent. Absent or non-finite
 * values show as "0". `parseDecimal` reads the text back as the same number.
 */
export function priceInputText(value: number | null | undefined): string {
	if (typeof value !== 'number' || !Number.isFinite(value) || value === 0) return '0';
	const sign = value < 0 ? '-' : '';
	const [mantissa, exponentText] = String(Math.abs(value)).split('e');
	if (exponentText === undefined) return sign + mantissa.replace('.', ',');
	const exponent = Number(exponentText);
	const [whole, fraction = ''] = mantissa.split('.');
	const digits = whole + fraction;
	// Position of the decimal point within `digits`.
	const point = whole.length + exponent;
	if (point <= 0) return `${sign}0,${'0'.repeat(-point)}${digits}`;
	if (point >= digits.length) return sign + digits + '0'.repeat(point - digits.length);
	return `${sign}${digits.slice(0, point)},${digits.slice(point)}`;
}
