// Test double for the native side of every page: answers ipc://localhost/<name> calls by command
// name (JSON, or raw bytes with headers), records every call in order, and delivers native events
// through window.__ZEVRIK_IPC__ as the injected script would.
import { act } from '@testing-library/react';
import { vi } from 'vitest';

const CHANNEL = 'ipc://localhost/';

// body is the parsed JSON argument, or the sent bytes for a raw call; header names are lower case.
export type Call = { name: string; headers: Record<string, string>; body: unknown };

// Gets the JSON argument (an empty object for a raw call) and the whole recorded call. Its result
// is the answer: bytes go back as application/octet-stream, anything else as JSON.
type Handler = (body: Record<string, unknown>, call: Call) => unknown;

// Thrown (or rejected) by a handler: the call fails with this value, as the channel's 400 does.
export class Refusal {
  constructor(readonly value: unknown) {}
}

export function fail(value: unknown): never {
  throw new Refusal(value);
}

// Returned by a handler: the answer exactly as given, for statuses and bodies a handler's plain
// value cannot produce (a 500, a body that is not JSON).
export class RawReply {
  constructor(
    readonly status: number,
    readonly body: string | Uint8Array,
    readonly contentType = 'application/json',
  ) {}
}

export function deferred<T = unknown>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

// Only what the page's channel reads; a plain object keeps it independent of the test's timers.
function reply({ status, body, contentType }: RawReply) {
  const bytes = typeof body === 'string' ? new TextEncoder().encode(body) : body;
  return {
    status,
    headers: { get: (name: string) => (name.toLowerCase() === 'content-type' ? contentType : null) },
    text: async () => new TextDecoder().decode(bytes),
    arrayBuffer: async () => bytes.slice().buffer,
  };
}

function replyFor(value: unknown, status = 200) {
  if (value instanceof RawReply) return reply(value);
  if (value instanceof Uint8Array) return reply(new RawReply(status, value, 'application/octet-stream'));
  return reply(new RawReply(status, JSON.stringify(value ?? null)));
}

// events: false leaves window.__ZEVRIK_IPC__ out, as on a page the native side did not prepare.
export function fakeNative({ events: injectEvents = true } = {}) {
  const calls: Call[] = [];
  const handlers = new Map<string, Handler>();
  const listeners = new Map<number, { event: string; handler: (payload: unknown) => void }>();
  let nextId = 1;

  const fetchMock = vi.fn(async (url: string, init: RequestInit) => {
    if (!url.startsWith(CHANNEL)) throw new Error('unexpected address ' + url);
    const name = decodeURIComponent(url.slice(CHANNEL.length));
    const headers = Object.fromEntries(
      Object.entries((init.headers ?? {}) as Record<string, string>).map(([k, v]) => [k.toLowerCase(), v]),
    );
    const json = typeof init.body === 'string';
    const call: Call = { name, headers, body: json ? JSON.parse(init.body as string) : init.body };
    calls.push(call);
    const handler = handlers.get(name);
    try {
      return replyFor(handler ? await handler(json ? (call.body as Record<string, unknown>) : {}, call) : null);
    } catch (failure) {
      // Any other failure rejects the fetch itself, as an unreachable channel does.
      if (failure instanceof Refusal) return replyFor(failure.value, 400);
      throw failure;
    }
  });
  vi.stubGlobal('fetch', fetchMock);

  const events = {
    listen: vi.fn((event: string, handler: (payload: unknown) => void) => {
      listeners.set(nextId, { event, handler });
      return nextId++;
    }),
    unlisten: vi.fn((id: number) => {
      listeners.delete(id);
    }),
  };
  if (injectEvents) window.__ZEVRIK_IPC__ = events;

  return {
    calls,
    fetchMock,
    events,
    on(name: string, handler: Handler) {
      handlers.set(name, handler);
    },
    // For a fixture's usual answers: leaves alone what the test already set.
    onUnlessSet(name: string, handler: Handler) {
      if (!handlers.has(name)) handlers.set(name, handler);
    },
    callsTo(name: string) {
      return calls.filter((call) => call.name === name);
    },
    names() {
      return calls.map((call) => call.name);
    },
    listening(event: string) {
      return [...listeners.values()].filter((entry) => entry.event === event).length;
    },
    async emit(event: string, payload?: unknown) {
      await act(async () => {
        for (const entry of [...listeners.values()]) if (entry.event === event) entry.handler(payload);
      });
      await settle();
    },
  };
}

export type FakeNative = ReturnType<typeof fakeNative>;

// Lets every pending channel answer and the renders it causes run; works with fake timers too.
export async function settle(): Promise<void> {
  await act(async () => {
    for (let i = 0; i < 50; i++) await Promise.resolve();
  });
}

export function restoreNative(): void {
  vi.unstubAllGlobals();
  delete window.__ZEVRIK_IPC__;
}

// Moves fake time on inside act, so the renders its timers cause are flushed before a test looks
// (outside act React hands them to its scheduler, which runs on real time).
export async function advance(ms: number): Promise<void> {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}
