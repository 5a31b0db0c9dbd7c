import { useEffect, useId, useRef, useState, type ReactNode } from 'react';
import { commands } from '../../commands';
import { errorText } from '../../errors';
import type { AfterUpload, AuthStatus, DesktopBinding, LinkFormat, Quality, Settings } from '../../records';
import {
  askFolderPath,
  canOpenExternal,
  checkForUpdate,
  disableLaunchAtLogin,
  downloadAndInstallUpdate,
  enableLaunchAtLogin,
  isLaunchAtLogin,
  openExternal,
  restartApp,
} from '../../shell/plugins';
import { onWindows } from '../../shell/platform';
import { BindingBanner, KEYBOARD_SETTINGS } from './BindingBanner';
import { useNativeEvent } from './useNativeEvent';
import { translate } from '../../texts';

// Elsewhere the key is most likely bound in the desktop's own keyboard-shortcut settings.
function hotkeyFailedText(hotkey: string): string {
  return translate(onWindows() ? 'main.settings.hotkeyFailed' : 'main.settings.hotkeyFailedLinux', { hotkey });
}

type Option = { value: string; textKey: string };

// One label per known value: a value added to the record's type fails the type check here until
// it has its label.
function optionsOf<V extends string>(labels: Record<V, string>): Option[] {
  return Object.entries<string>(labels).map(([value, textKey]) => ({ value, textKey }));
}

const AFTER_UPLOAD = optionsOf<AfterUpload>({
  link: 'main.settings.afterUploadLink',
  image: 'main.settings.afterUploadImage',
  both: 'main.settings.afterUploadBoth',
});
const LINK_FORMAT = optionsOf<LinkFormat>({
  url: 'main.settings.linkUrl',
  markdown: 'main.settings.linkMarkdown',
  bbcode: 'main.settings.linkBbcode',
});
const QUALITY = optionsOf<Quality>({
  png: 'main.settings.qualityPng',
  jpg: 'main.settings.qualityJpg',
});

type Props = {
  status: AuthStatus | null;
  failedHotkey: string | null;
  binding?: DesktopBinding | null;
  onBindingChange?: (binding: DesktopBinding | null) => void;
  onChange: () => void;
};

function Row({ label, htmlFor, children }: { label: string; htmlFor?: string; children: ReactNode }) {
  return (
    <div className="grid grid-cols-[160px_1fr] items-center gap-3">
      <label htmlFor={htmlFor} className="text-sm text-muted">
        {label}
      </label>
      <div className="flex min-w-0 items-center gap-2">{children}</div>
    </div>
  );
}

function Choice({ id, value, options, onPick }: { id: string; value: string; options: Option[]; onPick: (v: string) => void }) {
  // A stored value outside the list stays selectable as itself; otherwise the browser would show
  // the first option while the form keeps the old value, and picking that option would do nothing.
  const known = options.some((option) => option.value === value);
  return (
    <select id={id} value={value} onChange={(e) => onPick(e.target.value)} className="rounded border border-border bg-card px-2 py-1">
      {!known && <option value={value}>{value}</option>}
      {options.map((option) => (
        <option key={option.value} value={option.value}>
          {translate(option.textKey)}
        </option>
      ))}
    </select>
  );
}

export function SettingsTab({ status, failedHotkey, binding = null, onBindingChange = () => {}, onChange }: Props) {
  const [form, setForm] = useState<Settings | null>(null);
  const [launchAtLogin, setLaunchAtLogin] = useState(false);
  // Off the desktops that have keyboard-shortcut settings, the banner offers only the fallback.
  const [keyboardSettings, setKeyboardSettings] = useState(false);
  const [saveMessage, setSaveMessage] = useState<string | null>(null);
  // The check's answer, and on a failure the platform's own text as its tooltip.
  const [updateMessage, setUpdateMessage] = useState<{ text: string; detail?: string } | null>(null);
  const updateLine = useRef<HTMLSpanElement>(null);
  const id = useId();

  // The footer lies below the fold of a small window; its answer is brought into view.
  useEffect(() => {
    updateLine.current?.scrollIntoView?.({ block: 'nearest' });
  }, [updateMessage]);

  useEffect(() => {
    commands.getSettings().then(setForm, () => {});
    isLaunchAtLogin().then((enabled) => setLaunchAtLogin(enabled === true), () => {});
    canOpenExternal(KEYBOARD_SETTINGS).then((available) => setKeyboardSettings(available === true), () => {});
  }, []);

  // A hotkey registered outside the form (the start-up notice's button) shows here at once.
  useNativeEvent('hotkey-changed', (hotkey) => {
    if (typeof hotkey !== 'string') return;
    setForm((current) => (current === null ? current : { ...current, hotkey }));
  });

  if (form === null) return null;

  // "Kaydedildi" speaks of the form as saved: an edit after it takes it back.
  function edit<K extends keyof Settings>(field: K, value: Settings[K]) {
    setForm((current) => (current === null ? current : { ...current, [field]: value }));
    setSaveMessage(null);
  }

  // Failures of the banner buttons, the folder dialog and the autostart switch reject out of
  // these handlers into the page's rejection hook.
  async function applyFallbackHotkey() {
    const hotkey = await commands.useFallbackHotkey();
    edit('hotkey', hotkey);
    onChange();
  }

  // The dialog opens on the folder in use; without one the platform starts in Pictures.
  async function chooseFolder() {
    const answer = await askFolderPath({ defaultPath: form?.localCopyDir ?? undefined });
    edit('localCopyDir', typeof answer === 'string' ? answer : null);
  }

  async function switchLaunchAtLogin(enabled: boolean) {
    if (enabled) await enableLaunchAtLogin();
    else await disableLaunchAtLogin();
    setLaunchAtLogin(enabled);
  }

  async function save(settings: Settings) {
    try {
      await commands.setSettings(settings);
    } catch (failure) {
      setSaveMessage(errorText(failure));
      // A refused hotkey leaves the previous one registered and stored; the form and the
      // header show that one again.
      commands.getSettings().then(
        (stored) => setForm((current) => (current === null ? current : { ...current, hotkey: stored.hotkey })),
        () => {},
      );
      onChange();
      return;
    }
    setSaveMessage(translate('main.settings.saved'));
    onChange();
  }

  async function updateProgram() {
    let update;
    try {
      update = await checkForUpdate();
    } catch (failure) {
      setUpdateMessage({ text: translate('main.settings.updateCheckFailed'), detail: errorText(failure) });
      return;
    }
    if (update === null || update === undefined) {
      setUpdateMessage({ text: translate('main.settings.upToDate') });
      return;
    }
    setUpdateMessage({ text: translate('main.settings.updateAvailable', { v: update.version }) });
    try {
      await downloadAndInstallUpdate();
      await restartApp();
    } catch (failure) {
      setUpdateMessage({ text: translate('main.settings.updateInstallFailed'), detail: errorText(failure) });
    }
  }

  const input = 'min-w-0 flex-1 rounded border border-border bg-card px-2 py-1';

  return (
    <div className="mx-auto flex w-full max-w-[32rem] flex-col gap-4 p-6">
      {failedHotkey !== null && (
        <div className="flex flex-col gap-2 rounded-md border border-amber-400 bg-amber-400/10 p-3" data-testid="hotkey-banner">
          <p className="text-sm">{hotkeyFailedText(failedHotkey)}</p>
          <div className="flex gap-2">
            {keyboardSettings && (
              <button
                type="button"
                className="rounded border border-border px-3 py-1 text-sm hover:bg-border"
                onClick={() => void openExternal(KEYBOARD_SETTINGS)}
              >
                {translate('main.settings.openWindowsSetting')}
              </button>
            )}
            <button type="button" className="rounded bg-primary px-3 py-1 text-sm text-white" onClick={() => void applyFallbackHotkey()}>
              {translate('main.settings.useFallback')}
            </button>
          </div>
        </div>
      )}

      {failedHotkey === null && binding !== null && (
        <BindingBanner binding={binding} keyboardSettings={keyboardSettings} onBindingChange={onBindingChange} />
      )}

      <div className="flex flex-col gap-3">
        <Row label={translate('main.settings.hotkey')} htmlFor={id + 'hotkey'}>
          <input
            id={id + 'hotkey'}
            className={input}
            value={form.hotkey}
            placeholder={translate('main.settings.hotkeyHint')}
            onChange={(e) => edit('hotkey', e.target.value)}
          />
        </Row>
        <Row label={translate('main.settings.afterUpload')} htmlFor={id + 'after'}>
          <Choice id={id + 'after'} value={form.afterUpload} options={AFTER_UPLOAD} onPick={(v) => edit('afterUpload', v)} />
        </Row>
        <Row label={translate('main.settings.linkFormat')} htmlFor={id + 'format'}>
          <Choice id={id + 'format'} value={form.linkFormat} options={LINK_FORMAT} onPick={(v) => edit('linkFormat', v)} />
        </Row>
        <Row label={translate('main.settings.sound')} htmlFor={id + 'sound'}>
          <input
            id={id + 'sound'}
            type="checkbox"
            checked={form.sound}
            onChange={(e) => edit('sound', e.target.checked)}
          />
        </Row>
        <Row label={translate('main.settings.quality')} htmlFor={id + 'quality'}>
          <Choice id={id + 'quality'} value={form.quality} options={QUALITY} onPick={(v) => edit('quality', v)} />
        </Row>
        <Row label={translate('main.settings.autostart')} htmlFor={id + 'autostart'}>
          <input
            id={id + 'autostart'}
            type="checkbox"
            checked={launchAtLogin}
            onChange={(e) => void switchLaunchAtLogin(e.target.checked)}
          />
        </Row>
        <Row label={translate('main.settings.localCopy')}>
          <span className="min-w-0 truncate text-sm" data-testid="local-copy-dir">
            {form.localCopyDir ?? translate('main.settings.noFolder')}
          </span>
          {form.localCopyDir !== null && (
            <button type="button" className="text-sm underline" onClick={() => edit('localCopyDir', null)}>
              ×
            </button>
          )}
          <button
            type="button"
            className="shrink-0 rounded border border-border px-2 py-0.5 text-sm hover:bg-border"
            onClick={() => void chooseFolder()}
          >
            {translate('main.settings.chooseFolder')}
          </button>
        </Row>
        <Row label={translate('main.settings.apiUrl')} htmlFor={id + 'api'}>
          <input id={id + 'api'} className={input} value={form.apiUrl} onChange={(e) => edit('apiUrl', e.target.value)} />
        </Row>
      </div>

      <div className="flex items-center gap-3">
        <button type="button" className="rounded bg-primary px-4 py-1.5 text-white" onClick={() => void save(form)}>
          {translate('main.settings.save')}
        </button>
        {saveMessage !== null && (
          <span className="text-sm text-muted" data-testid="save-message">
            {saveMessage}
          </span>
        )}
      </div>

      <p className="text-xs text-muted">{translate('main.settings.retentionNote')}</p>

      <footer className="flex flex-wrap items-center gap-3 border-t border-border pt-3 text-xs text-muted">
        <span data-testid="version">{`${translate('main.settings.version')}: ${status?.version ?? ''}`}</span>
        <button type="button" className="underline" onClick={() => void updateProgram()}>
          {translate('main.settings.checkUpdate')}
        </button>
        {updateMessage !== null && (
          <span ref={updateLine} data-testid="update-message" title={updateMessage.detail}>
            {updateMessage.text}
          </span>
        )}
      </footer>
    </div>
  );
}
