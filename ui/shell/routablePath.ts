// The path the router matches against its routes. The router decodes an address's path
// with `decodeURI` and throws on a broken percent-encoding ("/%E4", "/rechnung%"), which
// would end the start of the interface and leave the window blank.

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
