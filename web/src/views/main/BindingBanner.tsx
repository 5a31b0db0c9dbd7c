import { useState } from 'react';
import { commands } from '../../commands';
import { errorText } from '../../errors';
import type { DesktopBinding } from '../../records';
import { openExternal } from '../../shell/plugins';
import { translate } from '../../texts';

export const KEYBOARD_SETTINGS = 'ms-settings:keyboard';

const HOW_TO_BIND: Record<string, string> = {
  gnome: 'main.settings.bindingGnome',
  sway: 'main.settings.bindingSway',
  other: 'main.settings.bindingOther',
};

type Props = {
  binding: DesktopBinding;
  keyboardSettings: boolean;
  onBindingChange: (binding: DesktopBinding | null) => void;
};

// Where the desktop holds the key: the exact line to add, until the key is known to work.
export function BindingBanner({ binding, keyboardSettings, onBindingChange }: Props) {
  // Adding a binding to the user's desktop settings is asked first.
  const [asking, setAsking] = useState(false);
  const [message, setMessage] = useState<string | null>(null);

  async function add() {
    setAsking(false);
    try {
      const next = await commands.addHotkeyBinding();
      setMessage(translate('main.settings.bindingAdded', { hotkey: binding.hotkey }));
      onBindingChange(next ?? null);
    } catch (failure) {
      setMessage(errorText(failure));
    }
  }

  if (binding.bound === true) {
    return message === null ? null : (
      <p className="text-sm text-muted" data-testid="binding-message">
        {message}
      </p>
    );
  }
  const button = 'rounded border border-border px-3 py-1 text-sm hover:bg-border';
  return (
    <div className="flex flex-col gap-2 rounded-md border border-amber-400 bg-amber-400/10 p-3" data-testid="binding-banner">
      <p className="text-sm">{translate(HOW_TO_BIND[binding.desktop] ?? 'main.settings.bindingOther', { hotkey: binding.hotkey })}</p>
      <code className="select-all break-all rounded bg-card px-2 py-1 text-xs" data-testid="binding-line">
        {binding.line}
      </code>
      {asking ? (
        <div className="flex flex-wrap items-center gap-2">
          <span className="text-sm">{translate('main.settings.addBindingAsk', { hotkey: binding.hotkey })}</span>
          <button type="button" className="rounded bg-primary px-3 py-1 text-sm text-white" onClick={() => void add()}>
            {translate('main.settings.addBindingYes')}
          </button>
          <button type="button" className={button} onClick={() => setAsking(false)}>
            {translate('main.settings.addBindingNo')}
          </button>
        </div>
      ) : (
        <div className="flex flex-wrap gap-2">
          {keyboardSettings && (
            <button type="button" className={button} onClick={() => void openExternal(KEYBOARD_SETTINGS)}>
              {translate('main.settings.openKeyboardSettings')}
            </button>
          )}
          {binding.canAdd && (
            <button type="button" className="rounded bg-primary px-3 py-1 text-sm text-white" onClick={() => setAsking(true)}>
              {translate('main.settings.addBinding')}
            </button>
          )}
        </div>
      )}
      {message !== null && (
        <p className="text-sm" data-testid="binding-message">
          {message}
        </p>
      )}
    </div>
  );
}
