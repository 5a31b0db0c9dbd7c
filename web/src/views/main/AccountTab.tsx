import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { commands } from '../../commands';
import { errorText, toText } from '../../errors';
import { openExternal } from '../../shell/plugins';
import { log } from '../../startup';
import { translate } from '../../texts';
import { pollPeriodMs, readPollAnswer, verificationAddress } from './login';

export type AccountState =
  | { kind: 'idle' }
  | { kind: 'waiting'; code: string; url: string; browserFailed: boolean }
  | { kind: 'linked'; name: unknown; hasClaimed: boolean; claimed: unknown }
  | { kind: 'expired' }
  | { kind: 'error'; message: string };

export function AccountTab({ onChange }: { onChange: () => void }) {
  const [state, setState] = useState<AccountState>({ kind: 'idle' });
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  // Counts logins, logouts and stops: the answer of a poll made before the latest of them
  // speaks of a login that is over (a logout may already have unlinked the device), so it is
  // dropped.
  const run = useRef(0);
  const mounted = useRef(true);
  const latestOnChange = useRef(onChange);
  useLayoutEffect(() => {
    latestOnChange.current = onChange;
  });

  const stopPolling = useCallback(() => {
    run.current++;
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = null;
  }, []);

  useEffect(() => {
    mounted.current = true;
    const mountRun = run.current;
    commands.authPoll().then(
      (answer) => {
        if (run.current !== mountRun) return;
        const poll = readPollAnswer(answer);
        if (poll.status === 'approved') setState({ kind: 'linked', name: poll.name, hasClaimed: false, claimed: undefined });
      },
      () => {},
    );
    return () => {
      mounted.current = false;
      stopPolling();
    };
  }, [stopPolling]);

  // One poll at a time: the next waits a period after the answer, so a slow service never
  // piles polls up.
  const pollLater = useCallback(
    (period: number, pollRun: number) => {
      const again = () => {
        timer.current = setTimeout(() => {
          timer.current = null;
          commands.authPoll().then(
            (answer) => {
              if (run.current !== pollRun) return;
              const poll = readPollAnswer(answer);
              if (poll.status === 'approved') {
                stopPolling();
                setState({ kind: 'linked', name: poll.name, hasClaimed: poll.hasClaimed, claimed: poll.claimed });
                latestOnChange.current();
              } else if (poll.status === 'expired') {
                stopPolling();
                setState({ kind: 'expired' });
              } else {
                again();
              }
            },
            (failure: unknown) => {
              if (run.current !== pollRun) return;
              stopPolling();
              setState({ kind: 'error', message: errorText(failure) });
            },
          );
        }, period);
      };
      again();
    },
    [stopPolling],
  );

  async function login() {
    stopPolling();
    const loginRun = run.current;
    let code: string;
    let url: string;
    let interval: unknown;
    try {
      const start = await commands.authStart();
      code = start.userCode;
      url = verificationAddress(start.verificationUrl, start.userCode);
      interval = start.interval;
    } catch (failure) {
      if (mounted.current && run.current === loginRun) setState({ kind: 'error', message: errorText(failure) });
      return;
    }
    // Once the tab is gone, or logged out meanwhile, nothing may start a timer.
    if (!mounted.current || run.current !== loginRun) return;
    setState({ kind: 'waiting', code, url, browserFailed: false });
    // Without a browser the code still logs in from another device, so the wait goes on.
    const opened = await openExternal(url).then(
      () => true,
      (failure: unknown) => {
        log('error', 'login: tarayıcı açılamadı: ' + errorText(failure));
        return false;
      },
    );
    if (!mounted.current || run.current !== loginRun) return;
    if (!opened) setState({ kind: 'waiting', code, url, browserFailed: true });
    pollLater(pollPeriodMs(interval), loginRun);
  }

  async function logout() {
    stopPolling();
    try {
      await commands.authLogout();
    } catch {
      // Offline or refused: the tab still returns to idle and the status is refreshed.
    }
    setState({ kind: 'idle' });
    latestOnChange.current();
  }

  return (
    <div className="mx-auto flex w-full max-w-[28rem] flex-col gap-3 p-6">
      {state.kind === 'linked' ? (
        <>
          <p className="font-medium">
            {state.hasClaimed
              ? translate('main.welcome', { name: state.name ?? '', n: toText(state.claimed) })
              : translate('main.linked')}
          </p>
          <button
            type="button"
            className="self-start rounded border border-border px-3 py-1 hover:bg-border"
            onClick={() => void logout()}
          >
            {translate('main.logout')}
          </button>
        </>
      ) : (
        <>
          <h2 className="text-lg font-medium">{translate('main.loginTitle')}</h2>
          <p className="text-muted">{translate('main.loginHint')}</p>
          {state.kind === 'waiting' ? (
            <div className="flex flex-col items-center gap-2 rounded-md border border-border bg-card p-4 text-center">
              <span className="text-sm text-muted">{translate('main.codeLabel')}</span>
              <span className="font-mono text-3xl tracking-[0.3em]" data-testid="user-code">
                {state.code}
              </span>
              <button type="button" className="text-xs underline" onClick={() => void openExternal(state.url)}>
                {state.url}
              </button>
              {state.browserFailed && (
                <span className="text-xs text-amber-600" data-testid="browser-failed">
                  {translate('main.browserFailed')}
                </span>
              )}
              <span className="text-sm text-muted">{translate('main.waiting')}</span>
            </div>
          ) : (
            <button
              type="button"
              className="self-start rounded bg-primary px-3 py-1.5 text-white"
              onClick={() => void login()}
            >
              {translate('main.loginButton')}
            </button>
          )}
          {state.kind === 'expired' && <p className="text-amber-600">{translate('main.expired')}</p>}
          {state.kind === 'error' && <p className="text-red-600">{state.message}</p>}
          <p className="text-xs text-muted">{translate('main.anon')}</p>
        </>
      )}
    </div>
  );
}
