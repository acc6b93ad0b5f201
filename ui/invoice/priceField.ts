// The price field of an invoice position: every keystroke is read as the position's price.
// The typed text always reads as that price, so it stays as the user types it ("1.2" on the
// way to "1.234,56", a trailing ","); only when the field loses the focus does it show the
// price's display form.
import { parseDecimal, priceInputText } from '$masterdata/records';

export interface PriceEdit {
	price: number;
	text: string;
}

/** The price and the field text after the user typed `text`. */
export function editPrice(text: string): PriceEdit {
	return { price: parseDecimal(text), text };
}

/** The price and the field text once the field has lost the focus. */
export function leavePrice(price: number): PriceEdit {
	return { price, text: priceInputText(price) };
}
