import { StrictMode } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, getDefaultNormalizer, render, screen } from '@testing-library/react';
import { MainView } from './MainView';
import { fail, fakeNative, restoreNative, settle, advance } from '../testing/fakeNative';
import type { AuthStatus, DesktopBinding, Settings } from '../records';
import { sampleAuthStatus, sampleDeviceAuthStart, sampleImageDto, sampleSettings } from '../testing/samples';

afterEach(() => {
  cleanup();
  restoreNative();
  vi.useRealTimers();
});

const STORED: Settings = sampleSettings();

function status(over: Partial<AuthStatus> = {}): AuthStatus {
  return sampleAuthStatus({ hasDevice: true, version: '0.1.5', hotkeyRegistered: true, hotkey: 'PrintScreen', ...over });
}

async function mount(native: ReturnType<typeof fakeNative>, node = <MainView />) {
  native.onUnlessSet('auth_status', () => status());
  native.onUnlessSet('auth_poll', () => ({ status: 'pending' }));
  native.onUnlessSet('get_settings', () => STORED);
  native.onUnlessSet('recent_uploads', () => ({ items: [], nextCursor: null }));
  native.onUnlessSet('queue_list', () => []);
  render(node);
  await settle();
}

function selectedTab(): string {
  return screen.getByRole('button', { pressed: true }).textContent ?? '';
}

describe('MainView tabs', () => {
  it('starts on the recent tab; navigate selects a tab by name and ignores any other route', async () => {
    const native = fakeNative();
    await mount(native);
    expect(selectedTab()).toBe('Son yüklemelerim');

    await native.emit('navigate', 'account');
    expect(selectedTab()).toBe('Hesabım');
    expect(screen.getByText('Tarayıcıda giriş yap')).toBeTruthy();

    for (const route of ['main', '', 'overlay/0', null]) {
      await native.emit('navigate', route);
      expect(selectedTab()).toBe('Hesabım');
    }

    await native.emit('navigate', 'settings');
    expect(selectedTab()).toBe('Ayarlar');
  });

  it('hotkey-failed selects settings and the banner names the hotkey', async () => {
    const native = fakeNative();
    native.on('auth_status', () => status());
    await mount(native);

    await native.emit('hotkey-failed', 'PrintScreen');

    expect(selectedTab()).toBe('Ayarlar');
    expect(screen.getByTestId('hotkey-banner').textContent).toContain('PrintScreen kaydedilemedi.');

    // The notice's button took the fallback natively: banner gone, form and header follow.
    native.on('auth_status', () => status({ hotkey: 'Ctrl+Shift+S' }));
    await native.emit('hotkey-changed', 'Ctrl+Shift+S');
    expect(screen.queryByTestId('hotkey-banner')).toBeNull();
    expect((screen.getByLabelText('Kısayol') as HTMLInputElement).value).toBe('Ctrl+Shift+S');
    expect(screen.getByTestId('capture-button').textContent).toBe('Ekran görüntüsü al (Ctrl+Shift+S)');
  });

  it('a status with hotkeyRegistered false raises the banner without changing the tab', async () => {
    const native = fakeNative();
    native.on('auth_status', () => status({ hotkeyRegistered: false, hotkey: 'Alt+S' }));
    await mount(native);
    expect(selectedTab()).toBe('Son yüklemelerim');

    fireEvent.click(screen.getByRole('button', { name: 'Ayarlar' }));
    await settle();
    expect(screen.getByTestId('hotkey-banner').textContent).toMatch(/^Alt\+S kaydedilemedi\./);
  });

  it('the fallback button fills the hotkey field, drops the banner and refreshes the status', async () => {
    const native = fakeNative();
    let registered = false;
    native.on('auth_status', () => status({ hotkeyRegistered: registered, hotkey: registered ? 'Ctrl+Shift+S' : 'PrintScreen' }));
    native.on('use_fallback_hotkey', () => {
      registered = true;
      return 'Ctrl+Shift+S';
    });
    await mount(native);
    fireEvent.click(screen.getByRole('button', { name: 'Ayarlar' }));
    await settle();
    fireEvent.change(screen.getByLabelText('Sunucu adresi'), { target: { value: 'https://edited.test' } });

    fireEvent.click(screen.getByRole('button', { name: 'Ctrl+Shift+S kullan' }));
    await settle();

    expect((screen.getByLabelText('Kısayol') as HTMLInputElement).value).toBe('Ctrl+Shift+S');
    expect((screen.getByLabelText('Sunucu adresi') as HTMLInputElement).value).toBe('https://edited.test');
    expect(screen.queryByTestId('hotkey-banner')).toBeNull();
    expect(native.callsTo('auth_status')).toHaveLength(2);
    expect(native.callsTo('set_settings')).toHaveLength(0);
    expect(screen.getByTestId('capture-button').textContent).toBe('Ekran görüntüsü al (Ctrl+Shift+S)');
  });

  it('leaving the settings tab drops unsaved edits', async () => {
    const native = fakeNative();
    await mount(native);
    fireEvent.click(screen.getByRole('button', { name: 'Ayarlar' }));
    await settle();
    fireEvent.change(screen.getByLabelText('Sunucu adresi'), { target: { value: 'https://edited.test' } });

    fireEvent.click(screen.getByRole('button', { name: 'Son yüklemelerim' }));
    fireEvent.click(screen.getByRole('button', { name: 'Ayarlar' }));
    await settle();

    expect((screen.getByLabelText('Sunucu adresi') as HTMLInputElement).value).toBe(STORED.apiUrl);
    expect(native.callsTo('set_settings')).toHaveLength(0);
  });

  it('switching away from the account tab stops a running login poll', async () => {
    vi.useFakeTimers();
    const native = fakeNative();
    native.on('auth_poll', () => ({ status: 'pending' }));
    native.on('auth_start', () => sampleDeviceAuthStart({ userCode: 'ABCD', verificationUrl: 'https://x.test/v', interval: 2 }));
    await mount(native);
    fireEvent.click(screen.getByRole('button', { name: 'Hesabım' }));
    await settle();
    fireEvent.click(screen.getByRole('button', { name: 'Tarayıcıda giriş yap' }));
    await settle();
    await advance(4000);
    await settle();
    const polls = native.callsTo('auth_poll').length;
    expect(polls).toBe(3); // the mount poll and two ticks

    fireEvent.click(screen.getByRole('button', { name: 'Son yüklemelerim' }));
    await advance(10000);
    await settle();
    expect(native.callsTo('auth_poll')).toHaveLength(polls);
  });
});

describe('MainView in a hidden window', () => {
  it('asks nothing on queue-changed while hidden, and loads the lists when shown', async () => {
    const seen = (state: 'visible' | 'hidden') => {
      Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => state });
      document.dispatchEvent(new Event('visibilitychange'));
    };
    const native = fakeNative();
    let uploaded = false;
    native.on('recent_uploads', () => ({
      items: uploaded ? [sampleImageDto({ id: 'n', thumb: 't/n.png', createdAt: '2024-03-15T12:00:00Z' })] : [],
      nextCursor: null,
    }));
    try {
      // The main window is built hidden at start-up and stays so until the tray shows it.
      seen('hidden');
      await mount(native);
      const atStart = native.names().length;
      uploaded = true;
      for (let minute = 0; minute < 5; ++minute) await native.emit('queue-changed');
      expect(native.names().slice(atStart)).toEqual([]);

      seen('visible');
      await settle();
      expect(native.names().slice(atStart).sort()).toEqual(['queue_list', 'recent_uploads']);
      expect(screen.getAllByTestId('image-card')).toHaveLength(1);
    } finally {
      delete (document as { visibilityState?: unknown }).visibilityState;
    }
  });
});

describe('MainView header', () => {
  it('the capture button shows the hotkey only once a status is loaded, and a click captures', async () => {
    const native = fakeNative();
    native.on('auth_status', () => fail({ code: 'NETWORK', message: 'offline' }));
    await mount(native);
    expect(screen.getByTestId('capture-button').textContent).toBe('Ekran görüntüsü al ');
    expect(
      screen.getByText('Henüz yükleme yok.  ile ekran görüntüsü al.', {
        normalizer: getDefaultNormalizer({ collapseWhitespace: false }),
      }),
    ).toBeTruthy();

    fireEvent.click(screen.getByTestId('capture-button'));
    await settle();
    expect(native.callsTo('capture_now')).toHaveLength(1);
  });

  it('the capture button says the hotkey is not working instead of naming it', async () => {
    const native = fakeNative();
    native.on('auth_status', () => status({ hotkeyRegistered: false, hotkey: 'PrintScreen' }));
    await mount(native);
    expect(screen.getByTestId('capture-button').textContent).toBe('Ekran görüntüsü al (kısayol çalışmıyor)');
    cleanup();

    // The event may come before any status: the button says so at once.
    const early = fakeNative();
    early.on('auth_status', () => fail({ code: 'OTHER', message: 'not yet' }));
    await mount(early);
    await early.emit('hotkey-failed', 'PrintScreen');
    expect(screen.getByTestId('capture-button').textContent).toBe('Ekran görüntüsü al (kısayol çalışmıyor)');
  });

  it('passes the status hotkey to the recent tab', async () => {
    const native = fakeNative();
    native.on('auth_status', () => status({ hotkey: 'Ctrl+Shift+S' }));
    await mount(native);
    expect(screen.getByTestId('capture-button').textContent).toBe('Ekran görüntüsü al (Ctrl+Shift+S)');
    expect(screen.getByText('Henüz yükleme yok. Ctrl+Shift+S ile ekran görüntüsü al.')).toBeTruthy();
  });

  it('keeps exactly one subscription per event under strict mode and none after unmount', async () => {
    const native = fakeNative();
    await mount(
      native,
      <StrictMode>
        <MainView />
      </StrictMode>,
    );
    expect([native.listening('navigate'), native.listening('hotkey-failed'), native.listening('queue-changed')]).toEqual([1, 1, 1]);

    cleanup();
    await settle();
    expect([native.listening('navigate'), native.listening('hotkey-failed'), native.listening('queue-changed')]).toEqual([0, 0, 0]);
  });

  it('a refused subscription is logged, and the view still works', async () => {
    const native = fakeNative();
    native.on('plugin:event|listen', ({ event }) => (event === 'navigate' ? fail('event.listen not allowed') : null));
    await mount(native);

    expect(native.callsTo('js_log').map((c) => c.body)).toEqual([
      { level: 'error', message: 'subscribe navigate: event.listen not allowed' },
    ]);
    await native.emit('hotkey-failed', 'PrintScreen');
    expect(selectedTab()).toBe('Ayarlar');
  });
});

describe('MainView where the desktop binds the hotkey', () => {
  const COMMAND = 'gapplication action com.zevrik.desktop capture';
  function binding(over: Partial<DesktopBinding> = {}): DesktopBinding {
    return { desktop: 'gnome', hotkey: 'Ctrl+Shift+S', command: COMMAND, line: COMMAND, bound: false, canAdd: true, ...over };
  }

  async function mountBound(native: ReturnType<typeof fakeNative>, answer: DesktopBinding | null) {
    native.on('auth_status', () => status({ hotkey: 'Ctrl+Shift+S' }));
    native.on('hotkey_binding', () => answer);
    await mount(native);
    fireEvent.click(screen.getByRole('button', { name: 'Ayarlar' }));
    await settle();
  }

  it.each<[string, DesktopBinding | null, string, string | null]>([
    ['GNOME without the binding', binding(), '(kısayol çalışmıyor)', "Özel Kısayollar'a şu komutu ekle." + COMMAND],
    [
      'sway, which the program cannot ask',
      binding({ desktop: 'sway', bound: null, canAdd: false, line: 'bindsym Ctrl+Shift+s exec ' + COMMAND }),
      '(Ctrl+Shift+S)',
      "ve sway'i yeniden yükle.bindsym Ctrl+Shift+s exec " + COMMAND,
    ],
    ['a binding known to work', binding({ bound: true }), '(Ctrl+Shift+S)', null],
    ['a key the program holds itself', null, '(Ctrl+Shift+S)', null],
  ])('%s: the capture button and the banner say what is known', async (_what, answer, button, banner) => {
    const native = fakeNative();
    await mountBound(native, answer);
    expect(screen.getByTestId('capture-button').textContent).toBe('Ekran görüntüsü al ' + button);
    expect(screen.queryByTestId('hotkey-banner')).toBeNull();
    const shown = screen.queryByTestId('binding-banner');
    if (banner === null) return expect(shown).toBeNull();
    expect(shown?.textContent).toContain('Ctrl+Shift+S için');
    expect(shown?.textContent).toContain(banner);
    expect(screen.getByTestId('binding-line').textContent).toBe(answer?.line);
    // Only GNOME's list can be written by the program.
    expect(screen.queryByRole('button', { name: 'Benim için ekle' }) !== null).toBe(answer?.canAdd);
  });

  it('adds the GNOME binding only once the user says yes, then names the hotkey as working', async () => {
    const native = fakeNative();
    native.on('add_hotkey_binding', () => binding({ bound: true }));
    await mountBound(native, binding());

    fireEvent.click(screen.getByRole('button', { name: 'Benim için ekle' }));
    expect(screen.getByTestId('binding-banner').textContent).toContain("GNOME'a Ctrl+Shift+S ile bu komutu çalıştıran");
    fireEvent.click(screen.getByRole('button', { name: 'Vazgeç' }));
    expect(native.callsTo('add_hotkey_binding')).toHaveLength(0);

    fireEvent.click(screen.getByRole('button', { name: 'Benim için ekle' }));
    fireEvent.click(screen.getByRole('button', { name: 'Ekle' }));
    await settle();
    expect(native.callsTo('add_hotkey_binding')).toHaveLength(1);
    expect(screen.queryByTestId('binding-banner')).toBeNull();
    expect(screen.getByTestId('binding-message').textContent).toBe("Kısayol GNOME'a eklendi: Ctrl+Shift+S artık ekran görüntüsü alır.");
    expect(screen.getByTestId('capture-button').textContent).toBe('Ekran görüntüsü al (Ctrl+Shift+S)');
  });

  it('a refused add keeps the banner and says why', async () => {
    const native = fakeNative();
    native.on('add_hotkey_binding', () => fail('Kısayol eklenemedi: dconf yazılamadı'));
    await mountBound(native, binding());
    fireEvent.click(screen.getByRole('button', { name: 'Benim için ekle' }));
    fireEvent.click(screen.getByRole('button', { name: 'Ekle' }));
    await settle();
    expect(screen.getByTestId('binding-banner')).toBeTruthy();
    expect(screen.getByTestId('binding-message').textContent).toBe('Kısayol eklenemedi: dconf yazılamadı');
    expect(screen.getByTestId('capture-button').textContent).toBe('Ekran görüntüsü al (kısayol çalışmıyor)');
  });

  it('a saved hotkey and a return to the window ask the desktop again', async () => {
    const native = fakeNative();
    await mountBound(native, binding());
    native.on('hotkey_binding', () => binding({ bound: true }));
    fireEvent.focus(window);
    await settle();
    expect(screen.queryByTestId('binding-banner')).toBeNull();

    native.on('set_settings', () => status({ hotkey: 'Alt+S' }));
    native.on('hotkey_binding', () => binding({ hotkey: 'Alt+S' }));
    fireEvent.click(screen.getByRole('button', { name: 'Kaydet' }));
    await settle();
    expect(screen.getByTestId('binding-banner').textContent).toContain('Alt+S için');
  });
});
