import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { editorActions } from './actions';
import { fakeNative, Refusal, restoreNative } from '../../testing/fakeNative';
import type { Encoded } from '../../annotations';

const png: Encoded = { bytes: new Uint8Array([137, 80]), mime: 'image/png', ext: 'png' };
const jpg: Encoded = { bytes: new Uint8Array([255, 216]), mime: 'image/jpeg', ext: 'jpg' };

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(new Date(2024, 0, 2, 3, 4, 5));
});

afterEach(() => {
  vi.useRealTimers();
  restoreNative();
});

describe('editor actions', () => {
  it('uploads the raw bytes with a local-time file name and the MIME type', async () => {
    const shell = fakeNative();
    await editorActions().onUpload(jpg);
    expect(shell.calls).toEqual([
      {
        name: 'upload_bytes',
        headers: { 'content-type': 'application/octet-stream', 'x-filename': 'ekran-20240102-030405.jpg', 'x-mime': 'image/jpeg' },
        body: jpg.bytes,
      },
    ]);
  });

  it.each([
    ['with an image', png.bytes, ['plugin:clipboard|write_image', 'plugin:window|hide', 'plugin:notification|notify', 'overlay_cancel']],
    ['when the encoder gave nothing', null, ['plugin:window|hide', 'overlay_cancel']],
  ])('copy %s puts it on the clipboard, hides, confirms what it copied, then cancels', async (_what, bytes, names) => {
    const shell = fakeNative();
    await editorActions().onCopy(bytes);
    expect(shell.names()).toEqual(names);
    if (bytes) {
      expect(shell.calls[0]!.body).toEqual(bytes);
      expect(shell.callsTo('plugin:notification|notify')[0]!.body).toEqual({ title: 'zevrik', body: 'Ekran görüntüsü panoya kopyalandı' });
    }
  });

  it('a confirmation that cannot be shown fails neither the copy nor the save', async () => {
    const shell = fakeNative();
    shell.on('plugin:notification|notify', () => {
      throw new Refusal('no notification daemon');
    });
    shell.on('plugin:dialog|save', () => 'kayit/x.png');
    await editorActions().onCopy(png.bytes);
    await editorActions().onSave(png);
    expect(shell.callsTo('overlay_cancel')).toHaveLength(2);
  });

  it('a failed clipboard write ends the copy with the overlays still open', async () => {
    const shell = fakeNative();
    shell.on('plugin:clipboard|write_image', () => {
      throw new Refusal('clipboard busy');
    });
    await expect(editorActions().onCopy(png.bytes)).rejects.toBe('clipboard busy');
    expect(shell.names()).toEqual(['plugin:clipboard|write_image']);
  });

  it('save asks with the "Görsel" filter, writes the whole file, then cancels', async () => {
    const shell = fakeNative();
    shell.on('plugin:dialog|save', () => '/home/u/Resimler/a.jpg');
    await editorActions().onSave(jpg);
    expect(shell.calls.map((c) => [c.name, c.body, c.headers['x-path']])).toEqual([
      ['plugin:dialog|save', { defaultPath: 'ekran-20240102-030405.jpg', filters: [{ name: 'Görsel', extensions: ['jpg'] }] }, undefined],
      ['plugin:fs|write_file', jpg.bytes, encodeURIComponent('/home/u/Resimler/a.jpg')],
      ['plugin:notification|notify', { title: 'zevrik', body: 'Kaydedildi: /home/u/Resimler/a.jpg' }, undefined],
      ['overlay_cancel', {}, undefined],
    ]);
  });

  it('a cancelled save dialog writes nothing but still ends the capture', async () => {
    const shell = fakeNative();
    shell.on('plugin:dialog|save', () => null);
    await editorActions().onSave(png);
    expect(shell.names()).toEqual(['plugin:dialog|save', 'overlay_cancel']);
  });

  it.each(['plugin:dialog|save', 'plugin:fs|write_file'])('a failure of %s keeps the overlays open', async (failing) => {
    const shell = fakeNative();
    shell.on('plugin:dialog|save', () => 'kayit/x.png');
    shell.on(failing, () => {
      throw new Refusal('refused');
    });
    await expect(editorActions().onSave(png)).rejects.toBe('refused');
    expect(shell.names()).not.toContain('overlay_cancel');
  });
});
