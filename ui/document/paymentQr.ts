// The EPC069-12 payment QR code ("BCD" payload for a SEPA credit transfer): the payload,
// its QR Code symbol (level H) and the symbol's SVG text.
import QRCode, { type QRCodeSegment } from 'qrcode';
import { roundCents } from './format';
import { smallestPlan } from './qrSegments';

const utf8 = new TextEncoder();
const LONE_SURROGATE = /[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/;

/** The input of a payment QR code. */
export interface PaymentQrRequest {
	/** The payee's IBAN as typed; white space is dropped in the payload. */
	iban: string;
	/** The payee; trimmed and cut to 70 UTF-16 code units, never inside a character, in the payload. */
	recipientName?: string;
	/** Euros, unrounded; absent, null, 0 or not a finite number means no amount. */
	amount?: number | null;
	/** Always "EUR"; the payload writes "EUR" regardless. */
	currency?: 'EUR';
	/** The payment reference (the invoice number); goes into the structured remittance line. */
	reference?: string;
	/** A free remittance text. */
	unstructuredMessage?: string;
}

/** A QR Code symbol: `size` × `size` modules, `dark[row * size + col]` is 1 for a dark module. */
export interface QrMatrix {
	size: number;
	dark: Uint8Array;
}

/** Quiet zone around the symbol, in modules, on every side. */
export const QR_QUIET_ZONE = 2;
/** Width and height of the SVG in pixels. */
export const QR_SVG_SIZE = 512;

const MAX_NAME_LENGTH = 70;

/** Whether an amount counts as given: a finite number other than 0. */
export function hasAmount(amount: number | null | undefined): amount is number {
	return typeof amount === 'number' && Number.isFinite(amount) && amount !== 0;
}

/**
 * The amount field: "EUR", then the amount rounded as every printed amount is
 * (`roundCents`), with "." as decimal mark and no grouping, so the code asks for exactly
 * the total that the invoice and the pages show.
 */
export function epcAmount(amount: number): string {
	const { negative, integer, cents } = roundCents(amount);
	return `EUR${negative ? '-' : ''}${integer}.${cents}`;
}

/**
 * The text's first `max` UTF-16 code units, one fewer where the cut would split a
 * surrogate pair: a character beyond the Basic Multilingual Plane is kept or left out whole.
 */
export function cutWhole(text: string, max: number): string {
	if (text.length <= max) return text;
	const high = text.charCodeAt(max - 1);
	const low = text.charCodeAt(max);
	const splitsPair = high >= 0xd800 && high <= 0xdbff && low >= 0xdc00 && low <= 0xdfff;
	return text.slice(0, splitsPair ? max - 1 : max);
}

/** The twelve payload lines joined by line feeds; the last line is empty, so it ends with "\n". */
export function buildEpcPayload(req: PaymentQrRequest): string {
	const name = cutWhole((req.recipientName ?? '').trim(), MAX_NAME_LENGTH);
	const iban = req.iban.replace(/\s+/g, '');
	return [
		'BCD',
		'002',
		'1',
		'SCT',
		'',
		name,
		iban,
		hasAmount(req.amount) ? epcAmount(req.amount) : '',
		'',
		req.reference ?? '',
		req.unstructuredMessage ?? '',
		''
	].join('\n');
}

/**
 * Encodes a payload at level H in the smallest version that holds it, with the
 * shortest segment split (byte segments as UTF-8, no ECI, no Kanji). Where the
 * encoder's own split already reaches that version its symbol is kept as it is.
 * Throws the encoder's capacity error when even version 40 is too small, and "URI
 * malformed" for a payload holding half a surrogate pair.
 */
export function encodeQr(payload: string): QrMatrix {
	// A lone surrogate has no UTF-8 form; encoding it as U+FFFD would print another text.
	if (LONE_SURROGATE.test(payload)) throw new URIError('URI malformed');
	const plan = smallestPlan(payload);
	let own: ReturnType<typeof QRCode.create> | undefined;
	try {
		own = QRCode.create(payload, { errorCorrectionLevel: 'H' });
	} catch (error) {
		if (!plan) throw error;
	}
	if (own && (!plan || own.version <= plan.version)) return matrixOf(own);
	const segments = plan!.segments.map((s): QRCodeSegment =>
		s.mode === 'byte' ? { mode: 'byte', data: utf8.encode(s.text) } : { mode: s.mode, data: s.text }
	);
	return matrixOf(QRCode.create(segments, { errorCorrectionLevel: 'H', version: plan!.version }));
}

function matrixOf({ modules }: ReturnType<typeof QRCode.create>): QrMatrix {
	return { size: modules.size, dark: Uint8Array.from(modules.data, (d) => (d ? 1 : 0)) };
}

/**
 * The SVG text of a symbol: a white square over the whole view box and one
 * horizontal 1-unit stroke per run of dark modules, quiet zone 2, 512 × 512.
 */
export function renderQrSvg(qr: QrMatrix): string {
	const n = qr.size + 2 * QR_QUIET_ZONE;
	let d = '';
	for (let r = 0; r < qr.size; r++) {
		let c = 0;
		let rowEnd = -1; // column after the previous run in this row; -1 before the first
		while (c < qr.size) {
			if (!qr.dark[r * qr.size + c]) {
				c++;
				continue;
			}
			const start = c;
			while (c < qr.size && qr.dark[r * qr.size + c]) c++;
			d +=
				rowEnd < 0
					? `M${start + QR_QUIET_ZONE} ${r + QR_QUIET_ZONE + 0.5}`
					: `m${start - rowEnd} 0`;
			d += `h${c - start}`;
			rowEnd = c;
		}
	}
	return (
		`<svg xmlns="http://www.w3.org/2000/svg" width="${QR_SVG_SIZE}" height="${QR_SVG_SIZE}" ` +
		`viewBox="0 0 ${n} ${n}" shape-rendering="crispEdges">` +
		`<path fill="#FFFFFF" d="M0 0h${n}v${n}H0z"/>` +
		`<path stroke="#000000" d="${d}"/></svg>\n`
	);
}

/** The SVG text of the payment QR code of a request. */
export async function buildPaymentQrSvg(req: PaymentQrRequest): Promise<string> {
	return renderQrSvg(encodeQr(buildEpcPayload(req)));
}
