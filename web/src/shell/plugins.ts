import { callCommand } from './bridge';

export type FileFilter = { name: string; extensions: string[] };
export type SaveDialogOptions = { defaultPath?: string; filters: FileFilter[] };
export type FolderDialogOptions = { defaultPath?: string };
export type UpdateInfo = { version: string; currentVersion: string; notes: string | null; date: string | null };

export function putClipboardText(text: string): Promise<void> {
  return callCommand('plugin:clipboard|write_text', { text });
}

export function putClipboardImage(pngBytes: Uint8Array): Promise<void> {
  return callCommand('plugin:clipboard|write_image', { raw: pngBytes, headers: {} });
}

// Resolves with the chosen path, or null when the user cancels.
export function askSavePath(opts: SaveDialogOptions): Promise<string | null> {
  return callCommand('plugin:dialog|save', { defaultPath: opts.defaultPath, filters: opts.filters });
}

export function askFolderPath(opts: FolderDialogOptions = {}): Promise<string | null> {
  return callCommand('plugin:dialog|open', { directory: true, multiple: false, defaultPath: opts.defaultPath });
}

// Headers carry only Latin-1, so the path travels percent-encoded.
export function writeBytesToFile(path: string, bytes: Uint8Array): Promise<void> {
  return callCommand('plugin:fs|write_file', { raw: bytes, headers: { 'x-path': encodeURIComponent(path) } });
}

// A system notification; where no notification service runs it fails.
export function showNotification(title: string, body: string): Promise<void> {
  return callCommand('plugin:notification|notify', { title, body });
}

export function openExternal(url: string): Promise<void> {
  return callCommand('plugin:opener|open_url', { url });
}

// Whether the system has something that opens the address.
export function canOpenExternal(url: string): Promise<boolean> {
  return callCommand('plugin:opener|has_handler', { url });
}

export function isLaunchAtLogin(): Promise<boolean> {
  return callCommand('plugin:autostart|is_enabled', {});
}

export function enableLaunchAtLogin(): Promise<void> {
  return callCommand('plugin:autostart|enable', {});
}

export function disableLaunchAtLogin(): Promise<void> {
  return callCommand('plugin:autostart|disable', {});
}

// Null when the running version is the newest.
export function checkForUpdate(): Promise<UpdateInfo | null> {
  return callCommand('plugin:updater|check', {});
}

export function downloadAndInstallUpdate(): Promise<void> {
  return callCommand('plugin:updater|download_and_install', {});
}

export function restartApp(): Promise<void> {
  return callCommand('plugin:process|restart', {});
}
