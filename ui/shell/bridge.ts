// The page side of the host bridge: the one `invoke` through which the interface reaches the
// desktop host, and typed bindings for every host command the interface sends.
// The wire format lives in bridge-contract.md; this module and the host both follow it.

/** Name of the global that the host defines before any interface script runs. */
export const BRIDGE_GLOBAL = '__TALLYVANE__';

/** Base directory numbers understood by the host's file-system and path services. */
export const BaseDirectory = { Download: 7 } as const;

/** The command keys the interface sends. */
export const commands = {
	exists: 'plugin:fs|exists',
	writeFile: 'plugin:fs|write_file',
	resolveDirectory: 'plugin:path|resolve_directory',
	join: 'plugin:path|join',
	openPath: 'plugin:opener|open_path',
	revealItemInDir: 'plugin:opener|reveal_item_in_dir',
	version: 'plugin:app|version'
} as const;

export type InvokeArgs = Record<string, unknown> | Uint8Array | ArrayBuffer;

export interface InvokeOptions {
	/** Extra request headers, text values only. */
	headers?: Record<string, string>;
}

interface HostBridge {
	invoke(cmd: string, args?: InvokeArgs, options?: InvokeOptions): Promise<unknown>;
}

function hostBridge(): HostBridge | undefined {
	if (typeof window === 'undefined') return undefined;
	return (window as unknown as Record<string, HostBridge | undefined>)[BRIDGE_GLOBAL];
}

/** Whether the page's global scope holds the host bridge object. */
export function hasHostBridge(): boolean {
	return hostBridge() !== undefined;
}

/**
 * Calls a host command. Resolves with the reply's JSON value; rejects with the host's error
 * text. Bytes (`Uint8Array`/`ArrayBuffer`) travel unchanged as the request body; a `Blob`
 * must never be passed, the web view's request reader cannot take one.
 * Outside the desktop host there is nothing to call, so the promise rejects.
 */
export function invoke<T = unknown>(
	cmd: string,
	args: InvokeArgs = {},
	options: InvokeOptions = {}
): Promise<T> {
	const bridge = hostBridge();
	if (!bridge) return Promise.reject(new Error(`host bridge unavailable for ${cmd}`));
	return bridge.invoke(cmd, args, options) as Promise<T>;
}

export interface FsOptions {
	baseDir: number;
}

export interface WriteFileOptions extends FsOptions {
	/** Refuse to write when the file already exists, instead of replacing it. */
	createNew?: boolean;
}

/** True when `path` (resolved against `options.baseDir`) exists. */
export function exists(path: string, options: FsOptions): Promise<boolean> {
	return invoke<boolean>(commands.exists, { path, options });
}

/** Writes `data` to `path` (resolved against `options.baseDir`). */
export async function writeFile(
	path: string,
	data: Uint8Array | ArrayBuffer,
	options: WriteFileOptions
): Promise<void> {
	const wire: Record<string, unknown> = { baseDir: options.baseDir };
	if (options.createNew) wire.createNew = true;
	await invoke(commands.writeFile, data, {
		headers: { path: encodeURIComponent(path), options: JSON.stringify(wire) }
	});
}

/** The absolute path of a base directory. */
export function resolveDirectory(directory: number): Promise<string> {
	return invoke<string>(commands.resolveDirectory, { directory });
}

/** Joins path pieces the way the host's platform does. */
export function join(...paths: string[]): Promise<string> {
	return invoke<string>(commands.join, { paths });
}

/** Opens a file with its default application (the host's capability set refuses every path). */
export async function openPath(path: string): Promise<void> {
	await invoke(commands.openPath, { path });
}

/** Shows the file selected in the file manager. */
export async function revealItemInDir(path: string): Promise<void> {
	await invoke(commands.revealItemInDir, { paths: [path] });
}

/** The application's version text. */
export function version(): Promise<string> {
	return invoke<string>(commands.version, {});
}

export const fs = { exists, writeFile };
export const path = { resolveDirectory, join };
export const opener = { openPath, revealItemInDir };
export const app = { version };
