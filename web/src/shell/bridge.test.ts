import { afterEach, describe, expect, it, vi } from 'vitest';
import { callCommand, ownWindow, subscribeEvent } from './bridge';
import { fail, fakeNative, RawReply, restoreNative } from '../testing/fakeNative';

afterEach(restoreNative);

describe('callCommand', () => {
  it('posts a JSON argument to the encoded command name and resolves with the parsed answer', async () => {
    const channel = fakeNative();
    channel.on('plugin:event|listen', () => new RawReply(200, '{"index":1,"name":"DP-1"}'));

    await expect(callCommand('plugin:event|listen', { event: 'toast' })).resolves.toEqual({ index: 1, name: 'DP-1' });

    const [url, init] = channel.fetchMock.mock.calls[0]!;
    expect(url).toBe('ipc://localhost/plugin%3Aevent%7Clisten');
    expect(init.method).toBe('POST');
    expect(channel.calls[0]).toEqual({
      name: 'plugin:event|listen',
      headers: { 'content-type': 'application/json' },
      body: { event: 'toast' },
    });
  });

  it('sends an empty object when no argument is given and resolves null for a null answer', async () => {
    const channel = fakeNative();
    await expect(callCommand('capture_now')).resolves.toBeNull();
    expect(channel.calls[0]!.body).toEqual({});
  });

  it('sends raw bytes with their headers and reads an octet-stream answer as bytes', async () => {
    const channel = fakeNative();
    channel.on('upload_bytes', () => new Uint8Array([137, 80, 78, 71, 0, 255]));
    const bytes = new Uint8Array([1, 2, 3]);

    const reply = await callCommand('upload_bytes', { raw: bytes, headers: { 'x-filename': 'a.png', 'x-mime': 'image/png' } });

    expect(reply).toBeInstanceOf(Uint8Array);
    expect(Array.from(reply as Uint8Array)).toEqual([137, 80, 78, 71, 0, 255]);
    expect(channel.calls[0]!.headers).toEqual({
      'content-type': 'application/octet-stream',
      'x-filename': 'a.png',
      'x-mime': 'image/png',
    });
    expect(channel.calls[0]!.body).toBe(bytes);
  });

  it.each([
    ['an AppError object', 400, '{"code":"CAPTURE","message":"Yakalama yok"}', { code: 'CAPTURE', message: 'Yakalama yok' }],
    ['a JSON string', 400, '"invalid args `index` for command `overlay_info`"', 'invalid args `index` for command `overlay_info`'],
    ['a body that is not JSON', 500, 'Internal failure', 'Internal failure'],
  ])('rejects a failed call with %s', async (_what, status, body, expected) => {
    const channel = fakeNative();
    channel.on('overlay_info', () => new RawReply(status, body));
    await expect(callCommand('overlay_info', { index: 0 })).rejects.toEqual(expected);
  });

  it('rejects with the fetch error when the channel cannot be reached', async () => {
    const channel = fakeNative();
    const failure = new TypeError('Load failed');
    channel.on('queue_list', () => {
      throw failure;
    });
    await expect(callCommand('queue_list')).rejects.toBe(failure);
  });
});

describe('subscribeEvent', () => {
  it('delivers payloads until unsubscribed, then unlistens locally and natively', async () => {
    const channel = fakeNative();
    const seen: unknown[] = [];

    const unsubscribe = await subscribeEvent('navigate', (route) => seen.push(route));
    expect(channel.calls.map((c) => [c.name, c.body])).toEqual([['plugin:event|listen', { event: 'navigate' }]]);

    await channel.emit('navigate', 'settings');
    await channel.emit('toast', { kind: 'queued' });
    expect(seen).toEqual(['settings']);

    unsubscribe();
    unsubscribe();
    await channel.emit('navigate', 'recent');
    expect(seen).toEqual(['settings']);
    expect(channel.events.unlisten).toHaveBeenCalledTimes(1);
    expect(channel.calls.map((c) => [c.name, c.body])).toEqual([
      ['plugin:event|listen', { event: 'navigate' }],
      ['plugin:event|unlisten', { event: 'navigate' }],
    ]);
  });

  it('removes the local handler and rejects when the native listen is refused', async () => {
    const channel = fakeNative();
    channel.on('plugin:event|listen', () => fail('Command plugin:event|listen not allowed by ACL'));
    const handler = vi.fn();

    await expect(subscribeEvent('toast', handler)).rejects.toBe('Command plugin:event|listen not allowed by ACL');
    await channel.emit('toast', {});
    expect(handler).not.toHaveBeenCalled();
  });

  it('rejects with a clear error when the native event channel was not injected', async () => {
    fakeNative({ events: false });
    await expect(subscribeEvent('toast', () => {})).rejects.toThrow('__ZEVRIK_IPC__');
  });
});

describe('ownWindow', () => {
  it('drives the page window through the window operations', async () => {
    const channel = fakeNative();
    const win = ownWindow();
    await win.show();
    await win.setFocus();
    await win.hide();
    expect(channel.calls.map((c) => [c.name, c.body])).toEqual([
      ['plugin:window|show', {}],
      ['plugin:window|set_focus', {}],
      ['plugin:window|hide', {}],
    ]);
  });
});
