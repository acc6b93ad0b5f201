// The path the router matches against its routes, and the anchor it scrolls to. The router
// decodes an address's path with `decodeURI` and its anchor with `decodeURIComponent`, and
// throws on a broken percent-encoding ("/%E4", "/rechnung%", "#%E4"), which would end the
// start of the interface: the window stays blank, or the page shows without its router.

/** Whether the router can decode the path (it keeps each "%25" as it is). */
function decodable(pathname: string): boolean {
	try {
		for (const part of pathname.split('%25')) decodeURI(part);
		return true;
	} catch {
		return false;
	}
}

/**
 * The path to route `pathname` by: unchanged (undefined) when it decodes; otherwise the same
 * path with every "%" taken literally, which names no route, so the page-not-found view shows.
 */
export function routablePath(pathname: string): string | undefined {
	return decodable(pathname) ? undefined : pathname.replaceAll('%', '%25');
}

/**
 * The anchor to start with instead of `hash`: undefined when it decodes; otherwise the same
 * anchor with every "%" taken literally, which names no element, so nothing is scrolled to.
 */
export function readableHash(hash: string): string | undefined {
	try {
		decodeURIComponent(hash);
		return undefined;
	} catch {
		return hash.replaceAll('%', '%25');
	}
}
