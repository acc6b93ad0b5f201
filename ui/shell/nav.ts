// The sidebar's entries and which one is marked for a path.

export interface NavEntry {
	label: string;
	href: string;
}

export const navEntries: readonly NavEntry[] = [
	{ label: 'Rechnung', href: '/rechnung' },
	{ label: 'Nur QR-Code', href: '/qr-code' },
	{ label: 'Bisherige Rechnungen', href: '/bisherige-rechnungen' },
	{ label: 'Meine Daten', href: '/meine-daten' },
	{ label: 'Meine Leistungen', href: '/meine-leistungen' },
	{ label: 'Meine Kunden', href: '/meine-kunden' },
	{ label: 'Info', href: '/info' }
];

/** The route that "/" sends the user on to. */
export const START_ROUTE = '/rechnung';

/** Whether the entry for `href` is marked while `pathname` is shown ("/" counts as the start route). */
export function isActive(href: string, pathname: string): boolean {
	return pathname === href || (pathname === '/' && href === START_ROUTE);
}
