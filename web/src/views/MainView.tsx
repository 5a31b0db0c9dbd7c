import { useCallback, useEffect, useState } from 'react';
import { commands } from '../commands';
import { toText } from '../errors';
import type { AuthStatus, DesktopBinding } from '../records';
import { translate } from '../texts';
import { AccountTab } from './main/AccountTab';
import { RecentTab } from './main/RecentTab';
import { SettingsTab } from './main/SettingsTab';
import { TABS, isTab, type Tab } from './main/tabs';
import { useNativeEvent } from './main/useNativeEvent';

export function MainView() {
  const [tab, setTab] = useState<Tab>('recent');
  const [status, setStatus] = useState<AuthStatus | null>(null);
  const [failedHotkey, setFailedHotkey] = useState<string | null>(null);
  // Where the desktop, not the program, holds the key: what to bind, and whether it is bound.
  const [binding, setBinding] = useState<DesktopBinding | null>(null);

  const refreshBinding = useCallback(() => {
    commands.hotkeyBinding().then((next) => setBinding(next ?? null), () => {});
  }, []);

  // A failed status call leaves the last status in place.
  const refreshStatus = useCallback(() => {
    commands.authStatus().then(
      (next) => {
        setStatus(next);
        if (next.hotkeyRegistered === false) setFailedHotkey(next.hotkey);
      },
      () => {},
    );
    refreshBinding();
  }, [refreshBinding]);

  const settingsChanged = useCallback(() => {
    setFailedHotkey(null);
    refreshStatus();
  }, [refreshStatus]);

  useEffect(() => {
    refreshStatus();
  }, [refreshStatus]);

  // The user may have bound the key in the desktop's settings meanwhile, or changed the hotkey
  // through a notice.
  useEffect(() => {
    window.addEventListener('focus', refreshStatus);
    return () => window.removeEventListener('focus', refreshStatus);
  }, [refreshStatus]);

  // Any other route (main, the empty text) keeps the current tab.
  useNativeEvent('navigate', (route) => {
    if (isTab(route)) setTab(route);
  });

  useNativeEvent('hotkey-failed', (hotkey) => {
    setFailedHotkey(typeof hotkey === 'string' ? hotkey : toText(hotkey));
    setTab('settings');
  });

  // The fallback was taken outside the page (the start-up notice's button): the failure is over.
  useNativeEvent('hotkey-changed', settingsChanged);

  // A hotkey that did not register, or that the desktop is known not to bind, is not named as if
  // it worked; a binding the program cannot see is given the benefit of the doubt.
  const hotkeyBroken = failedHotkey !== null || status?.hotkeyRegistered === false || binding?.bound === false;
  const captureLabel =
    translate('main.capture') +
    ' ' +
    (hotkeyBroken ? `(${translate('main.hotkeyNotWorking')})` : status ? `(${status.hotkey})` : '');

  return (
    <div data-testid="main-view" className="flex h-full flex-col">
      <header className="flex items-center gap-1 border-b border-border bg-card px-3 py-2">
        <nav className="flex gap-1">
          {TABS.map((name) => (
            <button
              key={name}
              type="button"
              aria-pressed={tab === name}
              className={
                'rounded px-3 py-1.5 text-sm ' + (tab === name ? 'bg-primary text-white' : 'hover:bg-border')
              }
              onClick={() => setTab(name)}
            >
              {translate('main.tabs.' + name)}
            </button>
          ))}
        </nav>
        {/* Not awaited: a failed capture reaches the log through the rejection hook. */}
        <button
          type="button"
          className="ml-auto rounded bg-primary px-3 py-1.5 text-sm text-white"
          data-testid="capture-button"
          onClick={() => void commands.captureNow()}
        >
          {captureLabel}
        </button>
      </header>
      <main className="min-h-0 flex-1 overflow-y-auto">
        {tab === 'recent' && <RecentTab hotkey={status?.hotkey ?? ''} />}
        {tab === 'account' && <AccountTab onChange={refreshStatus} />}
        {tab === 'settings' && (
          <SettingsTab
            status={status}
            failedHotkey={failedHotkey}
            binding={binding}
            onBindingChange={setBinding}
            onChange={settingsChanged}
          />
        )}
      </main>
    </div>
  );
}
