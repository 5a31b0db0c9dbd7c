import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { SettingsTab } from './SettingsTab';
import { fail, fakeNative, restoreNative, settle } from '../../testing/fakeNative';
import type { AuthStatus, Settings } from '../../records';
import { sampleAuthStatus, sampleSettings } from '../../testing/samples';

afterEach(() => {
  cleanup();
  restoreNative();
  vi.restoreAllMocks();
});

const STORED: Settings = sampleSettings({ apiUrl: 'https://api.example.test', webUrl: 'https://example.test' });

const STATUS: AuthStatus = sampleAuthStatus({ hasDevice: true, version: '0.1.5', hotkeyRegistered: true, hotkey: 'PrintScreen' });

type Native = ReturnType<typeof fakeNative>;

async function mount(
  native: Native,
  props: { status?: AuthStatus | null; failedHotkey?: string | null; stored?: Partial<Settings> } = {},
) {
  native.onUnlessSet('get_settings', () => ({ ...STORED, ...props.stored }));
  native.onUnlessSet('plugin:autostart|is_enabled', () => false);
  const onChange = vi.fn();
  render(<SettingsTab status={props.status ?? null} failedHotkey={props.failedHotkey ?? null} onChange={onChange} />);
  await settle();
  return onChange;
}

function field(label: string) {
  return screen.getByLabelText(label) as HTMLInputElement & HTMLSelectElement;
}

async function click(name: string) {
  fireEvent.click(screen.getByRole('button', { name }));
  await settle();
}

describe('SettingsTab form', () => {
  it('shows nothing until the settings arrive, then the eight rows with their options', async () => {
    const native = fakeNative();
    native.on('get_settings', () => new Promise(() => {}));
    await mount(native);
    expect(screen.queryByText('Kısayol')).toBeNull();
    cleanup();

    await mount(fakeNative());
    expect(field('Kısayol').value).toBe('PrintScreen');
    expect(field('Kısayol').placeholder).toBe('Örn. PrintScreen, Ctrl+Shift+S, Alt+S');
    const options = (label: string) => [...field(label).options].map((o) => [o.value, o.textContent]);
    expect(options('Yükleme sonrası')).toEqual([
      ['link', 'Linki kopyala'],
      ['image', 'Görseli kopyala'],
      ['both', 'İkisini de'],
    ]);
    expect(options('Link formatı')).toEqual([
      ['url', 'Düz URL'],
      ['markdown', 'Markdown'],
      ['bbcode', 'BBCode'],
    ]);
    expect(options('Ekran görüntüsü kalitesi')).toEqual([
      ['png', 'PNG (kayıpsız)'],
      ['jpg', 'JPG %90'],
    ]);
    expect(field('Bildirim sesi').checked).toBe(true);
    expect(field('Başlangıçta çalıştır').checked).toBe(false);
    expect(screen.getByTestId('local-copy-dir').textContent).toBe('Kapalı');
    expect(field('Sunucu adresi').value).toBe('https://api.example.test');
    expect(screen.getByText(/^Üyeliksiz yüklemeler son görüntülenmeden 90 gün sonra silinir; Hesabım/)).toBeTruthy();
  });

  it('saves the whole edited record, webUrl and unknown choices unchanged, and reports the change', async () => {
    const native = fakeNative();
    const onChange = await mount(native, { stored: { linkFormat: 'html' } });
    fireEvent.change(field('Kısayol'), { target: { value: 'Alt+S' } });
    fireEvent.change(field('Yükleme sonrası'), { target: { value: 'both' } });
    fireEvent.click(field('Bildirim sesi'));
    fireEvent.change(field('Ekran görüntüsü kalitesi'), { target: { value: 'jpg' } });
    fireEvent.change(field('Sunucu adresi'), { target: { value: 'http://127.0.0.1:9' } });
    expect(native.callsTo('set_settings')).toHaveLength(0);

    await click('Kaydet');

    expect(native.callsTo('set_settings').map((c) => c.body)).toEqual([
      {
        settings: {
          ...STORED,
          hotkey: 'Alt+S',
          afterUpload: 'both',
          linkFormat: 'html',
          sound: false,
          quality: 'jpg',
          apiUrl: 'http://127.0.0.1:9',
        },
      },
    ]);
    expect(screen.getByTestId('save-message').textContent).toBe('Kaydedildi');
    expect(onChange).toHaveBeenCalledTimes(1);

    // The mark speaks of the saved form only: the next edit takes it away.
    fireEvent.change(field('Kısayol'), { target: { value: 'Alt+W' } });
    expect(screen.queryByTestId('save-message')).toBeNull();
  });

  it('a refused save shows the refusal text, the hotkey still registered, and keeps the other edits', async () => {
    const native = fakeNative();
    native.on('set_settings', () => fail('Kısayol kaydedilemedi: Alt+Q'));
    const onChange = await mount(native);
    fireEvent.change(field('Kısayol'), { target: { value: 'Alt+Q' } });
    fireEvent.change(field('Sunucu adresi'), { target: { value: 'https://edited.test' } });

    await click('Kaydet');

    expect(screen.getByTestId('save-message').textContent).toBe('Kısayol kaydedilemedi: Alt+Q');
    expect(field('Kısayol').value).toBe('PrintScreen');
    expect(field('Sunucu adresi').value).toBe('https://edited.test');
    expect(onChange).toHaveBeenCalledTimes(1);
  });

  it('the folder dialog sets the folder; a cancelled one and "×" turn it off', async () => {
    const native = fakeNative();
    const answers: Array<string | null> = ['/home/u/Resimler', null, '/tmp/shots'];
    native.on('plugin:dialog|open', () => answers.shift() ?? null);
    await mount(native);

    await click('Klasör seç');
    expect(screen.getByTestId('local-copy-dir').textContent).toBe('/home/u/Resimler');
    await click('Klasör seç');
    expect(screen.getByTestId('local-copy-dir').textContent).toBe('Kapalı');
    expect(screen.queryByRole('button', { name: '×' })).toBeNull();

    await click('Klasör seç');
    await click('×');
    expect(screen.getByTestId('local-copy-dir').textContent).toBe('Kapalı');
    await click('Kaydet');
    expect(native.callsTo('set_settings')[0]!.body).toEqual({ settings: { ...STORED, localCopyDir: null } });
    const opened = native.callsTo('plugin:dialog|open').map((c) => c.body as { defaultPath?: string });
    expect(opened[0]).toMatchObject({ directory: true, multiple: false });
    // Each dialog opens on the folder the form holds at that moment (none: the platform's own).
    expect(opened.map((o) => o.defaultPath)).toEqual([undefined, '/home/u/Resimler', undefined]);
  });

  it('the launch-at-login box follows the platform and switches it at once', async () => {
    const native = fakeNative();
    native.on('plugin:autostart|is_enabled', () => true);
    await mount(native);
    expect(field('Başlangıçta çalıştır').checked).toBe(true);

    fireEvent.click(field('Başlangıçta çalıştır'));
    await settle();
    expect(field('Başlangıçta çalıştır').checked).toBe(false);
    fireEvent.click(field('Başlangıçta çalıştır'));
    await settle();
    expect(field('Başlangıçta çalıştır').checked).toBe(true);

    expect(native.calls.map((c) => c.name).filter((n) => n.startsWith('plugin:autostart|'))).toEqual([
      'plugin:autostart|is_enabled',
      'plugin:autostart|disable',
      'plugin:autostart|enable',
    ]);
    expect(native.callsTo('set_settings')).toHaveLength(0);
  });
});

describe('SettingsTab failed-hotkey banner', () => {
  it('is shown only with a failed hotkey and names it first', async () => {
    await mount(fakeNative());
    expect(screen.queryByTestId('hotkey-banner')).toBeNull();
    cleanup();

    await mount(fakeNative(), { failedHotkey: 'PrintScreen' });
    expect(screen.getByTestId('hotkey-banner').textContent).toMatch(/^PrintScreen kaydedilemedi\. /);
  });

  it.each([
    [
      'Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 Safari/537.36 Edg/120.0',
      "PrintScreen kaydedilemedi. Windows 11'de Print Screen tuşu Ekran Alıntısı Aracı'na bağlı olabilir.",
    ],
    [
      'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/18.0 Safari/605.1.15',
      'PrintScreen kaydedilemedi. Bu tuş masaüstünün klavye kısayolu ayarlarında başka bir programa bağlı olabilir.',
    ],
  ])('under %s the banner reads %j, with the same buttons', async (userAgent, text) => {
    vi.spyOn(navigator, 'userAgent', 'get').mockReturnValue(userAgent);
    const native = fakeNative();
    native.on('plugin:opener|has_handler', () => true);
    await mount(native, { failedHotkey: 'PrintScreen' });
    const banner = screen.getByTestId('hotkey-banner');
    expect(banner.querySelector('p')?.textContent).toBe(text);
    expect([...banner.querySelectorAll('button')].map((b) => b.textContent)).toEqual(['Windows ayarını aç', 'Ctrl+Shift+S kullan']);
  });

  it('"Windows ayarını aç" opens the keyboard settings page where the system has one', async () => {
    const native = fakeNative();
    native.on('plugin:opener|has_handler', () => true);
    await mount(native, { failedHotkey: 'PrintScreen' });
    await click('Windows ayarını aç');
    expect(native.callsTo('plugin:opener|has_handler').map((c) => c.body)).toEqual([{ url: 'ms-settings:keyboard' }]);
    expect(native.callsTo('plugin:opener|open_url').map((c) => c.body)).toEqual([{ url: 'ms-settings:keyboard' }]);
  });

  it.each([
    ['answers no', () => false],
    ['fails', () => fail('no such operation')],
  ])('"Windows ayarını aç" is left out when the system %s', async (_, answer) => {
    const native = fakeNative();
    native.on('plugin:opener|has_handler', answer);
    await mount(native, { failedHotkey: 'PrintScreen' });
    expect(screen.queryByRole('button', { name: 'Windows ayarını aç' })).toBeNull();
    expect(screen.getByRole('button', { name: 'Ctrl+Shift+S kullan' })).toBeTruthy();
  });

  it('"Ctrl+Shift+S kullan" puts the new hotkey into the form unsaved and reports the change', async () => {
    const native = fakeNative();
    native.on('use_fallback_hotkey', () => 'Ctrl+Shift+S');
    const onChange = await mount(native, { failedHotkey: 'PrintScreen' });
    fireEvent.change(field('Sunucu adresi'), { target: { value: 'https://edited.test' } });

    await click('Ctrl+Shift+S kullan');

    expect(field('Kısayol').value).toBe('Ctrl+Shift+S');
    expect(field('Sunucu adresi').value).toBe('https://edited.test');
    expect(onChange).toHaveBeenCalledTimes(1);
    expect(native.callsTo('set_settings')).toHaveLength(0);
  });
});

describe('SettingsTab footer and updates', () => {
  it.each([
    [null, 'Sürüm: '],
    [STATUS, 'Sürüm: 0.1.5'],
  ])('with status %j the footer reads %j', async (status, text) => {
    await mount(fakeNative(), { status });
    expect(screen.getByTestId('version').textContent).toBe(text);
  });

  it.each([
    ['no update', { check: () => null }, 'Güncel', []],
    ['a newer release', { check: () => ({ version: '0.2.0', currentVersion: '0.1.5', notes: null, date: null }) }, 'Yeni sürüm 0.2.0 indiriliyor…', ['download_and_install', 'restart']],
    ['a failed check', { check: () => fail('Could not resolve host: dl.example') }, 'Güncelleme denetlenemedi.', [], 'Could not resolve host: dl.example'],
    [
      'a signature that does not verify',
      { check: () => ({ version: '0.2.0', currentVersion: '0.1.5', notes: null, date: null }), install: () => fail('signature mismatch') },
      'Güncelleme kurulamadı.',
      ['download_and_install'],
      'signature mismatch',
    ],
  ])('%s shows %j', async (_what, script: { check: () => unknown; install?: () => unknown }, message, steps, detail?: string) => {
    const native = fakeNative();
    native.on('plugin:updater|check', script.check);
    if (script.install) native.on('plugin:updater|download_and_install', script.install);
    await mount(native);

    await click('Güncelleme denetle');

    expect(screen.getByTestId('update-message').textContent).toBe(message);
    expect(screen.getByTestId('update-message').title).toBe(detail ?? '');
    const later = native.calls
      .map((c) => c.name)
      .filter((n) => n === 'plugin:updater|download_and_install' || n === 'plugin:process|restart')
      .map((n) => n.split('|')[1]);
    expect(later).toEqual(steps);
  });
});
