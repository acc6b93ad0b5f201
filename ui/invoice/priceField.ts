// The price field of an invoice position: every keystroke is read as a price, and the
// field is rewritten to the price's display form only when the price changed, so a
// trailing "," or a trailing 0 after the decimal mark stays as typed.
import { parseDecimal, priceInputText } from '$masterdata/records';

export interface PriceEdit {
	price: number;
	text: string;
}

/** The price and the field text after the user typed `text` into a field holding `price`. */
export function editPrice(text: string, price: number): PriceEdit {
	const next = parseDecimal(text);
	if (Object.is(next, price)) return { price, text };
	return { price: next, text: priceInputText(next) };
}
