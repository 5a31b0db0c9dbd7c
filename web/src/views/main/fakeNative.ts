// Test double for the native side: answers ipc://localhost/<name> calls by command name and
// delivers native events through window.__ZEVRIK_IPC__, as the injected script would.
import { act } from '@testing-library/react';
import { vi } from 'vitest';

type Handler = (body: Record<string, unknown>) => unknown;

// Thrown (or rejected) by a handler: the call fails with this value, as the channel's 400 does.
export class Refusal {
  constructor(readonly value: unknown) {}
}

export function fail(value: unknown): never {
  throw new Refusal(value);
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

export function fakeNative() {
  const calls: Array<{ name: string; body: Record<string, unknown> }> = [];
  const handlers = new Map<string, Handler>();
  const listeners = new Map<number, { event: string; handler: (payload: unknown) => void }>();
  let nextId = 1;

  const reply = (status: number, value: unknown) => ({
    status,
    headers: { get: (name: string) => (name.toLowerCase() === 'content-type' ? 'application/json' : null) },
    text: async () => JSON.stringify(value ?? null),
    arrayBuffer: async () => new ArrayBuffer(0),
  });

  vi.stubGlobal(
    'fetch',
    vi.fn(async (url: string, init: RequestInit) => {
      const name = decodeURIComponent(url.replace('ipc://localhost/', ''));
      const body = typeof init.body === 'string' ? (JSON.parse(init.body) as Record<string, unknown>) : {};
      calls.push({ name, body });
      const handler = handlers.get(name);
      try {
        return reply(200, handler ? await handler(body) : null);
      } catch (failure) {
        if (failure instanceof Refusal) return reply(400, failure.value);
        throw failure;
      }
    }),
  );

  window.__ZEVRIK_IPC__ = {
    listen(event, handler) {
      listeners.set(nextId, { event, handler });
      return nextId++;
    },
    unlisten(id) {
      listeners.delete(id);
    },
  };

  return {
    calls,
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
