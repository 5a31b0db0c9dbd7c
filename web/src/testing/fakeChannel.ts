import { vi } from 'vitest';

export type SentCall = {
  name: string;
  headers: Record<string, string>;
  body: unknown;
};

type Answer = { status?: number; body?: BodyInit | null; contentType?: string };

// Stands in for the native side of ipc://localhost/: records every call and answers
// with whatever the test queued (default: 200 with JSON null).
export function fakeChannel() {
  const calls: SentCall[] = [];
  const answers: Array<Answer | Error> = [];
  const fetchMock = vi.fn(async (url: string, init: RequestInit) => {
    const prefix = 'ipc://localhost/';
    if (!url.startsWith(prefix)) throw new Error('unexpected address ' + url);
    const headers = Object.fromEntries(
      Object.entries(init.headers as Record<string, string>).map(([k, v]) => [k.toLowerCase(), v]),
    );
    const raw = init.body;
    const body = typeof raw === 'string' ? JSON.parse(raw) : raw;
    calls.push({ name: decodeURIComponent(url.slice(prefix.length)), headers, body });
    const answer = answers.shift() ?? {};
    if (answer instanceof Error) throw answer;
    return new Response(answer.body ?? 'null', {
      status: answer.status ?? 200,
      headers: { 'content-type': answer.contentType ?? 'application/json' },
    });
  });
  vi.stubGlobal('fetch', fetchMock);
  return {
    calls,
    fetchMock,
    answerNext(answer: Answer | Error) {
      answers.push(answer);
    },
  };
}
