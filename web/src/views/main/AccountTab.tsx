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
  const timer = useRef<ReturnType<typeof setInterval> | null>(null);
  const mounted = useRef(true);
  const latestOnChange = useRef(onChange);
  useLayoutEffect(() => {
    latestOnChange.current = onChange;
  });

  const stopPolling = useCallback(() => {
    if (timer.current !== null) clearInterval(timer.current);
    timer.current = null;
  }, []);

  useEffect(() => {
    mounted.current = true;
    commands.authPoll().then(
      (answer) => {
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

  const tick = useCallback(() => {
    commands.authPoll().then(
      (answer) => {
        const poll = readPollAnswer(answer);
        if (poll.status === 'approved') {
          stopPolling();
          setState({ kind: 'linked', name: poll.name, hasClaimed: poll.hasClaimed, claimed: poll.claimed });
          latestOnChange.current();
        } else if (poll.status === 'expired') {
          stopPolling();
          setState({ kind: 'expired' });
        }
      },
      (failure: unknown) => {
        stopPolling();
        setState({ kind: 'error', message: errorText(failure) });
      },
    );
  }, [stopPolling]);

  async function login() {
    let code: string;
    let url: string;
    let interval: unknown;
    try {
      const start = await commands.authStart();
      code = start.userCode;
      url = verificationAddress(start.verificationUrl, start.userCode);
      interval = start.interval;
    } catch (failure) {
      if (mounted.current) setState({ kind: 'error', message: errorText(failure) });
      return;
    }
    // Once the tab is gone nothing may start a timer that no unmount would stop.
    if (!mounted.current) return;
    setState({ kind: 'waiting', code, url, browserFailed: false });
    // Without a browser the code still logs in from another device, so the wait goes on.
    const opened = await openExternal(url).then(
      () => true,
      (failure: unknown) => {
        log('error', 'login: tarayıcı açılamadı: ' + errorText(failure));
        return false;
      },
    );
    if (!mounted.current) return;
    if (!opened) setState({ kind: 'waiting', code, url, browserFailed: true });
    stopPolling();
    timer.current = setInterval(tick, pollPeriodMs(interval));
  }

  async function logout() {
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
