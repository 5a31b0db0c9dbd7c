import { afterEach, describe, expect, it } from 'vitest';
import { commands } from './commands';
import * as plugins from './shell/plugins';
import { fail, fakeNative, restoreNative } from './testing/fakeNative';
import type { Settings } from './records';
import { sampleSettings } from './testing/samples';

afterEach(restoreNative);

const settings: Settings = sampleSettings({ hotkey: 'Ctrl+Shift+S', afterUpload: 'both', linkFormat: 'markdown', sound: false, quality: 'jpg' });

describe('commands', () => {
  it.each<[string, () => Promise<unknown>, string, unknown]>([
    ['overlayInfo', () => commands.overlayInfo(2), 'overlay_info', { index: 2 }],
    ['overlayImage', () => commands.overlayImage(0), 'overlay_image', { index: 0 }],
    ['overlayCancel', () => commands.overlayCancel(), 'overlay_cancel', {}],
    ['captureNow', () => commands.captureNow(), 'capture_now', {}],
    ['queueList', () => commands.queueList(), 'queue_list', {}],
    ['queueRetry', () => commands.queueRetry(), 'queue_retry', {}],
    ['queueRemove', () => commands.queueRemove('q-1'), 'queue_remove', { id: 'q-1' }],
    ['authStatus', () => commands.authStatus(), 'auth_status', {}],
    ['authStart', () => commands.authStart(), 'auth_start', {}],
    ['authPoll', () => commands.authPoll(), 'auth_poll', {}],
    ['authLogout', () => commands.authLogout(), 'auth_logout', {}],
    ['recentUploads', () => commands.recentUploads('c2'), 'recent_uploads', { cursor: 'c2' }],
    ['recentUploads without cursor', () => commands.recentUploads(), 'recent_uploads', { cursor: null }],
    ['deleteUpload', () => commands.deleteUpload('img1'), 'delete_upload', { id: 'img1' }],
    ['getSettings', () => commands.getSettings(), 'get_settings', {}],
    ['toastPayload', () => commands.toastPayload(), 'toast_payload', {}],
    ['jsLog', () => commands.jsLog('info', 'x'), 'js_log', { level: 'info', message: 'x' }],
    ['setSettings', () => commands.setSettings(settings), 'set_settings', { settings }],
    ['useFallbackHotkey', () => commands.useFallbackHotkey(), 'use_fallback_hotkey', {}],
    ['showMain', () => commands.showMain('settings'), 'show_main', { route: 'settings' }],
    ['showMain without route', () => commands.showMain(), 'show_main', { route: null }],
    ['retryUnsaved', () => commands.retryUnsaved(), 'retry_unsaved', {}],
    ['hotkeyBinding', () => commands.hotkeyBinding(), 'hotkey_binding', {}],
    ['addHotkeyBinding', () => commands.addHotkeyBinding(), 'add_hotkey_binding', {}],
  ])('%s calls its command with its argument', async (_what, call, name, body) => {
    const channel = fakeNative();
    await call();
    expect(channel.calls).toEqual([{ name, headers: { 'content-type': 'application/json' }, body }]);
  });

  it('uploadBytes sends the image as the raw body with its file name and type', async () => {
    const channel = fakeNative();
    const png = new Uint8Array([137, 80, 78, 71]);
    await commands.uploadBytes(png, 'shot.png', 'image/png');
    expect(channel.calls).toEqual([
      {
        name: 'upload_bytes',
        headers: { 'content-type': 'application/octet-stream', 'x-filename': 'shot.png', 'x-mime': 'image/png' },
        body: png,
      },
    ]);
  });

  it('passes a failure to the caller unchanged', async () => {
    const channel = fakeNative();
    channel.on('recent_uploads', () => fail({ code: 'NETWORK', message: 'offline' }));
    await expect(commands.recentUploads()).rejects.toEqual({ code: 'NETWORK', message: 'offline' });
  });
});

describe('plugin calls', () => {
  it.each<[string, () => Promise<unknown>, string, unknown]>([
    ['putClipboardText', () => plugins.putClipboardText('https://x/y'), 'plugin:clipboard|write_text', { text: 'https://x/y' }],
    [
      'askSavePath',
      () => plugins.askSavePath({ defaultPath: 'shot.png', filters: [{ name: 'PNG', extensions: ['png'] }] }),
      'plugin:dialog|save',
      { defaultPath: 'shot.png', filters: [{ name: 'PNG', extensions: ['png'] }] },
    ],
    ['askFolderPath', () => plugins.askFolderPath(), 'plugin:dialog|open', { directory: true, multiple: false }],
    [
      'askFolderPath from a folder',
      () => plugins.askFolderPath({ defaultPath: '/home/u' }),
      'plugin:dialog|open',
      { directory: true, multiple: false, defaultPath: '/home/u' },
    ],
    ['openExternal', () => plugins.openExternal('https://x/'), 'plugin:opener|open_url', { url: 'https://x/' }],
    ['isLaunchAtLogin', () => plugins.isLaunchAtLogin(), 'plugin:autostart|is_enabled', {}],
    ['enableLaunchAtLogin', () => plugins.enableLaunchAtLogin(), 'plugin:autostart|enable', {}],
    ['disableLaunchAtLogin', () => plugins.disableLaunchAtLogin(), 'plugin:autostart|disable', {}],
    ['checkForUpdate', () => plugins.checkForUpdate(), 'plugin:updater|check', {}],
    ['downloadAndInstallUpdate', () => plugins.downloadAndInstallUpdate(), 'plugin:updater|download_and_install', {}],
    ['restartApp', () => plugins.restartApp(), 'plugin:process|restart', {}],
  ])('%s', async (_what, call, name, body) => {
    const channel = fakeNative();
    await call();
    expect(channel.calls).toEqual([{ name, headers: { 'content-type': 'application/json' }, body }]);
  });

  it.each<[string, () => Promise<unknown>, string, Record<string, string>]>([
    ['putClipboardImage', () => plugins.putClipboardImage(new Uint8Array([9, 8])), 'plugin:clipboard|write_image', {}],
    [
      'writeBytesToFile',
      () => plugins.writeBytesToFile('/home/u/Resimler/ekran görüntüsü #1.png', new Uint8Array([9, 8])),
      'plugin:fs|write_file',
      { 'x-path': '%2Fhome%2Fu%2FResimler%2Fekran%20g%C3%B6r%C3%BCnt%C3%BCs%C3%BC%20%231.png' },
    ],
  ])('%s sends the bytes as the raw body', async (_what, call, name, headers) => {
    const channel = fakeNative();
    await call();
    expect(channel.calls).toEqual([
      { name, headers: { 'content-type': 'application/octet-stream', ...headers }, body: new Uint8Array([9, 8]) },
    ]);
  });
});
