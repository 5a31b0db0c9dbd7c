// Page side of the native command channel. Every command and plugin operation is a POST to
// ipc://localhost/<name> with a JSON body, or with raw bytes plus headers; the answer is JSON,
// raw bytes (application/octet-stream) or, for any status but 200, a failure value that the
// promise rejects with. Native events arrive through window.__ZEVRIK_IPC__, which the native
// side injects before any page script runs.

export type RawArgument = { raw: Uint8Array; headers: Record<string, string> };

type NativeEvents = {
  listen(event: string, handler: (payload: unknown) => void): number;
  unlisten(id: number): void;
};

declare global {
  interface Window {
    __ZEVRIK_IPC__?: NativeEvents;
  }
}

const CHANNEL = 'ipc://localhost/';

function isRaw(arg: unknown): arg is RawArgument {
  return typeof arg === 'object' && arg !== null && (arg as { raw?: unknown }).raw instanceof Uint8Array;
}

function requestFor(arg: unknown): RequestInit {
  if (isRaw(arg)) {
    return {
      method: 'POST',
      headers: { 'Content-Type': 'application/octet-stream', ...arg.headers },
      body: arg.raw as Uint8Array<ArrayBuffer>,
    };
  }
  return {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(arg ?? {}),
  };
}

function parseFailure(text: string): unknown {
  try {
    return JSON.parse(text);
  } catch {
    return text;
  }
}

export async function callCommand<T = unknown>(name: string, arg?: unknown): Promise<T> {
  const response = await fetch(CHANNEL + encodeURIComponent(name), requestFor(arg));
  if (response.status !== 200) {
    throw parseFailure(await response.text());
  }
  const type = (response.headers.get('content-type') ?? '').toLowerCase();
  if (type.startsWith('application/octet-stream')) {
    return new Uint8Array(await response.arrayBuffer()) as T;
  }
  return JSON.parse(await response.text()) as T;
}

function nativeEvents(): NativeEvents {
  const events = window.__ZEVRIK_IPC__;
  if (!events) throw new Error('native event channel is missing (__ZEVRIK_IPC__)');
  return events;
}

// The handler is registered locally before the native side is asked, so an event sent right
// after the native listen cannot slip past it.
export async function subscribeEvent<T = unknown>(
  name: string,
  handler: (payload: T) => void,
): Promise<() => void> {
  const events = nativeEvents();
  const id = events.listen(name, handler as (payload: unknown) => void);
  try {
    await callCommand('plugin:event|listen', { event: name });
  } catch (failure) {
    events.unlisten(id);
    throw failure;
  }
  let active = true;
  return () => {
    if (!active) return;
    active = false;
    events.unlisten(id);
    // Delivery already stopped locally; a failed native unlisten changes nothing for the page.
    callCommand('plugin:event|unlisten', { event: name }).catch(() => {});
  };
}

export type OwnWindow = {
  show(): Promise<void>;
  hide(): Promise<void>;
  setFocus(): Promise<void>;
};

export function ownWindow(): OwnWindow {
  return {
    show: () => callCommand<void>('plugin:window|show', {}),
    hide: () => callCommand<void>('plugin:window|hide', {}),
    setFocus: () => callCommand<void>('plugin:window|set_focus', {}),
  };
}
