import { useCallback, useEffect, useState } from 'react';
import { commands } from '../commands';
import { toText } from '../errors';
import type { AuthStatus } from '../records';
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

  // A failed status call leaves the last status in place.
  const refreshStatus = useCallback(() => {
    commands.authStatus().then(
      (next) => {
        setStatus(next);
        if (next.hotkeyRegistered === false) setFailedHotkey(next.hotkey);
      },
      () => {},
    );
  }, []);

  const settingsChanged = useCallback(() => {
    setFailedHotkey(null);
    refreshStatus();
  }, [refreshStatus]);

  useEffect(() => {
    refreshStatus();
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

  // A hotkey that did not register is not named as if it worked.
  const hotkeyBroken = failedHotkey !== null || status?.hotkeyRegistered === false;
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
        {tab === 'settings' && <SettingsTab status={status} failedHotkey={failedHotkey} onChange={settingsChanged} />}
      </main>
    </div>
  );
}
