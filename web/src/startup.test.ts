import { afterEach, describe, expect, it, vi } from 'vitest';
import { installErrorHooks, logPageLoaded } from './startup';
import { fakeNative, RawReply, restoreNative } from './testing/fakeNative';

afterEach(restoreNative);

// Lets the fake channel's fetch and the wrappers' promise chains settle.
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

function hookedTarget() {
  const target = new EventTarget();
  installErrorHooks(target as unknown as Window);
  return target;
}

function rejectionEvent(reason: unknown): Event {
  return Object.assign(new Event('unhandledrejection'), { reason });
}

function errorEvent(message: string, filename: string, lineno: number): Event {
  return Object.assign(new Event('error'), { message, filename, lineno });
}

describe('error hooks', () => {
  it('logs an uncaught error once with its message, script address and line', async () => {
    const channel = fakeNative();
    hookedTarget().dispatchEvent(errorEvent('TypeError: x is undefined', 'app://localhost/assets/index-a1b2c3d4.js', 41));
    await settle();
    expect(channel.calls.map((c) => [c.name, c.body])).toEqual([
      ['js_log', { level: 'error', message: 'TypeError: x is undefined @ app://localhost/assets/index-a1b2c3d4.js:41' }],
    ]);
  });

  it.each<[string, unknown, string]>([
    ['a plain text', 'invalid args `id`', 'unhandledrejection: invalid args `id`'],
    ['an Error', new Error('boom'), 'unhandledrejection: Error: boom'],
    ['an AppError object', { code: 'NETWORK', message: 'offline' }, 'unhandledrejection: [object Object]'],
    ['undefined', undefined, 'unhandledrejection: undefined'],
    ['an object without a prototype', Object.create(null), 'unhandledrejection: [object Object]'],
  ])('logs an unhandled rejection of %s once', async (_what, reason, message) => {
    const channel = fakeNative();
    hookedTarget().dispatchEvent(rejectionEvent(reason));
    await settle();
    expect(channel.calls.map((c) => [c.name, c.body])).toEqual([['js_log', { level: 'error', message }]]);
  });

  it('swallows a failing js_log so it never raises a further error', async () => {
    const channel = fakeNative();
    const answers = [
      () => {
        throw new TypeError('Load failed');
      },
      () => new RawReply(400, '"not a one-page window"'),
    ];
    channel.on('js_log', () => answers.shift()!());
    const target = hookedTarget();
    const seen = vi.fn();
    target.addEventListener('unhandledrejection', seen);

    target.dispatchEvent(errorEvent('boom', 'a.js', 1));
    target.dispatchEvent(rejectionEvent('x'));
    await settle();

    expect(channel.calls).toHaveLength(2);
    expect(seen).toHaveBeenCalledTimes(1);
  });
});

describe('first log line', () => {
  it.each([
    ['#main', 'pencere yüklendi: #main'],
    ['', 'pencere yüklendi: #main'],
    ['#overlay/1', 'pencere yüklendi: #overlay/1'],
    ['#toast', 'pencere yüklendi: #toast'],
  ])('for hash %j is %j', async (hash, message) => {
    const channel = fakeNative();
    logPageLoaded(hash);
    await settle();
    expect(channel.calls.map((c) => [c.name, c.body])).toEqual([['js_log', { level: 'info', message }]]);
  });
});
