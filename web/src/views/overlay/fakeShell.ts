// Test double for the native side of the overlay and toast pages: answers ipc://localhost/<name>
// by name (JSON, or raw bytes for a Uint8Array), records raw bodies and headers, and delivers
// native events through window.__ZEVRIK_IPC__.
import { act } from '@testing-library/react';
import { vi } from 'vitest';

export type Call = { name: string; headers: Record<string, string>; body: unknown };
type Handler = (body: unknown, headers: Record<string, string>) => unknown;

// Thrown or rejected by a handler: the call fails with this value (the channel's 400).
export class Refusal {
  constructor(readonly value: unknown) {}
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

function answer(value: unknown, status = 200): Response {
  if (value instanceof Uint8Array) {
    return new Response(value as Uint8Array<ArrayBuffer>, { status, headers: { 'content-type': 'application/octet-stream' } });
  }
  return new Response(JSON.stringify(value ?? null), { status, headers: { 'content-type': 'application/json' } });
}

export function fakeShell() {
  const calls: Call[] = [];
  const handlers = new Map<string, Handler>();
  const listeners = new Map<number, { event: string; handler: (payload: unknown) => void }>();
  let nextId = 1;

  vi.stubGlobal(
    'fetch',
    vi.fn(async (url: string, init: RequestInit) => {
      const name = decodeURIComponent(url.replace('ipc://localhost/', ''));
      const headers = Object.fromEntries(
        Object.entries((init.headers ?? {}) as Record<string, string>).map(([k, v]) => [k.toLowerCase(), v]),
      );
      const body = typeof init.body === 'string' ? JSON.parse(init.body) : init.body;
      calls.push({ name, headers, body });
      try {
        const handler = handlers.get(name);
        return answer(handler ? await handler(body, headers) : null);
      } catch (failure) {
        if (failure instanceof Refusal) return answer(failure.value, 400);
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
    callsTo(name: string) {
      return calls.filter((c) => c.name === name);
    },
    names() {
      return calls.map((c) => c.name);
    },
    listening(event: string) {
      return [...listeners.values()].filter((l) => l.event === event).length;
    },
    async emit(event: string, payload: unknown) {
      await act(async () => {
        for (const l of [...listeners.values()]) if (l.event === event) l.handler(payload);
      });
      await settle();
    },
  };
}

// Lets pending channel answers and the renders they cause run; works under fake timers too.
export async function settle(): Promise<void> {
  await act(async () => {
    for (let i = 0; i < 50; i++) await Promise.resolve();
  });
}

export function restoreShell(): void {
  vi.unstubAllGlobals();
  delete window.__ZEVRIK_IPC__;
}
