import type { ClientInit } from '@sveltejs/kit';
import { readableHash } from './routablePath';

// Runs before the router reads the address: an anchor it could not decode is replaced in
// place (no new history entry), so the router starts and links stay within the page.
export const init: ClientInit = () => {
	const hash = readableHash(location.hash);
	if (hash !== undefined) history.replaceState(history.state, '', location.pathname + location.search + hash);
};
