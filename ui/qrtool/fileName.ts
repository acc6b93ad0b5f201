// File names of the QR tool's results.
import { safeFileNamePart } from '$invoice/fileName';

/** "QR-{reference}.{ext}", with "Zahlung" standing for an empty reference. */
export function qrFileName(reference: string, ext: 'pdf' | 'png'): string {
	return `QR-${reference === '' ? 'Zahlung' : safeFileNamePart(reference)}.${ext}`;
}

/** The chosen PDF's name without a final ".pdf" (any case), followed by ".QR.pdf". */
export function stampedFileName(chosenName: string): string {
	return `${safeFileNamePart(chosenName.replace(/\.pdf$/i, ''))}.QR.pdf`;
}
