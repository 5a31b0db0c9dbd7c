import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { ToastView } from './ToastView';
import { fakeNative, Refusal, restoreNative, settle, advance } from '../testing/fakeNative';
import type { ImageDto, ToastPayload, UploadedToast } from '../records';
import { sampleImageDto, sampleQueueItem } from '../testing/samples';

const image = (over: Partial<ImageDto> = {}): ImageDto =>
  sampleImageDto({
    id: 'a1',
    url: 'https://img.example/a1',
    direct: 'https://i.img.example/a1.png',
    thumb: 'https://i.img.example/a1_t.png',
    mime: 'image/png',
    ...over,
  });

const uploaded = (link = 'https://img.example/a1', over: Partial<ImageDto> = {}): UploadedToast => ({
  kind: 'uploaded',
  image: image(over),
  link,
  copyFailed: null,
});

const queued: ToastPayload = {
  kind: 'queued',
  item: sampleQueueItem({ id: 'q1', filename: 'ekran-20240102-030405.png', mime: 'image/png', attempts: 0 }),
  reason: null,
};

let beeps = 0;

class FakeAudioContext {
  currentTime = 0;
  destination = {};
  constructor() {
    beeps++;
  }
  createOscillator() {
    return { frequency: {}, connect() {}, start() {}, stop() {} };
  }
  createGain() {
    return { gain: { setValueAtTime() {}, exponentialRampToValueAtTime() {} }, connect() {} };
  }
  close() {
    return Promise.resolve();
  }
}

beforeEach(() => {
  beeps = 0;
  vi.stubGlobal('AudioContext', FakeAudioContext);
});

afterEach(() => {
  cleanup();
  restoreNative();
  vi.useRealTimers();
});

async function start(first: ToastPayload | null, sound = true, afterUpload = 'link') {
  const shell = fakeNative();
  shell.on('toast_payload', () => first);
  shell.on('get_settings', () => ({ sound, afterUpload }));
  const view = render(<ToastView />);
  await settle();
  return { shell, view };
}

const hides = (shell: ReturnType<typeof fakeNative>) => shell.callsTo('plugin:window|hide').length;
const retention = 'Üyeliksiz yükleme: son görüntülenmeden 90 gün sonra silinir. Giriş yaparsan kalıcı olur.';

describe('ToastView receiving', () => {
  it('shows nothing and stays hidden without a payload', async () => {
    const { shell } = await start(null);
    expect(screen.getByTestId('toast-view').textContent).toBe('');
    expect(shell.names()).not.toContain('plugin:window|show');
    expect(shell.listening('toast')).toBe(1);
  });

  it.each([
    [null, false],
    ['2024-04-01T00:00:00Z', true],
  ])('takes the payload that went out before it listened (expiresAt %j: note %s)', async (expiresAt, note) => {
    const { shell } = await start(uploaded('[img]https://x[/img]', { expiresAt }));
    expect(screen.getByText('Yüklendi, link panoda')).toBeTruthy();
    expect(screen.getByText('[img]https://x[/img]')).toBeTruthy();
    expect(screen.queryByText(retention) !== null).toBe(note);
    expect(shell.names()).toContain('plugin:window|show');
    expect(beeps).toBe(1);
  });

  it.each([
    ['link', 'Yüklendi, link panoda'],
    ['both', 'Yüklendi, link panoda'],
    ['image', 'Yüklendi, görsel panoda'],
    ['Link', 'Yüklendi'],
  ])('with afterUpload %j the title says %j', async (afterUpload, title) => {
    await start(uploaded(), false, afterUpload);
    expect(screen.getByText(title)).toBeTruthy();
  });

  it('replaces a shown toast at once and beeps again for each upload', async () => {
    const { shell } = await start(uploaded('https://img.example/first'));
    await shell.emit('toast', uploaded('https://img.example/second'));
    expect(screen.queryByText('https://img.example/first')).toBeNull();
    expect(screen.getByText('https://img.example/second')).toBeTruthy();
    expect(shell.callsTo('plugin:window|show')).toHaveLength(2);
    expect(beeps).toBe(2);
  });

  // The clipboard's outcome of the same upload comes as its payload again, also after the
  // toast went away: the title follows it, and the upload beeps once.
  it('says when the copy could not be made, and takes it back once it is', async () => {
    const { shell } = await start({ ...uploaded(), copyFailed: true });
    expect(screen.getByText('Yüklendi, panoya kopyalanamadı')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Kapat' }));
    await shell.emit('toast', uploaded());
    expect(screen.getByText('Yüklendi, link panoda')).toBeTruthy();
    await shell.emit('toast', { ...uploaded(), copyFailed: true });
    expect(screen.getByText('Yüklendi, panoya kopyalanamadı')).toBeTruthy();
    expect(shell.callsTo('plugin:window|show')).toHaveLength(3);
    expect(beeps).toBe(1);
  });

  it('beeps for no upload when the sound is off, and never for a queued image', async () => {
    const { shell } = await start(uploaded(), false);
    expect(beeps).toBe(0);
    const settingsCalls = shell.callsTo('get_settings').length;
    await shell.emit('toast', queued);
    expect(shell.callsTo('get_settings')).toHaveLength(settingsCalls);
    expect(beeps).toBe(0);
  });

  // Queued for a lost connection, or because the credential store was out of reach: the
  // second is no lost connection, and the toast words it as the queue does.
  it.each([
    ['a lost connection', queued, 'Bağlantı yok, kuyruğa alındı'],
    ['the credential store', { ...queued, reason: 'storage' } as ToastPayload, 'Bekleyen yüklemeler'],
  ])('shows an image queued for %s with its file name and only a close button', async (_why, payload, title) => {
    const { shell } = await start(payload);
    expect(screen.getByText(title).className).toContain('font-medium');
    expect(screen.queryAllByText(/Bağlantı yok/)).toHaveLength(title === 'Bekleyen yüklemeler' ? 0 : 1);
    expect(screen.getByText('ekran-20240102-030405.png')).toBeTruthy();
    expect(screen.getAllByRole('button').map((b) => b.textContent)).toEqual(['Kapat']);
    fireEvent.click(screen.getByRole('button', { name: 'Kapat' }));
    await settle();
    expect(hides(shell)).toBe(1);
  });

  it('stops listening when it goes away', async () => {
    const { shell, view } = await start(null);
    view.unmount();
    expect(shell.listening('toast')).toBe(0);
  });
});

describe('ToastView for a picture kept in memory', () => {
  const unsaved: ToastPayload = {
    kind: 'unsaved',
    filename: 'ekran-20240102-030405.png',
    reason: 'No space left on device (os error 28)',
  };

  it('says why, stays shown until acted on, and its retry sends the picture again', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const { shell } = await start(uploaded());
    shell.on('retry_unsaved', () => 1);
    await shell.emit('toast', unsaved);
    expect(screen.getByText('Kaydedilemedi, görüntü bellekte')).toBeTruthy();
    expect(screen.getByText('ekran-20240102-030405.png')).toBeTruthy();
    expect(screen.getByText('No space left on device (os error 28)')).toBeTruthy();
    // Not even the earlier upload's timer takes it away.
    await advance(60_000);
    expect(hides(shell)).toBe(0);
    expect(screen.getAllByRole('button').map((b) => b.textContent)).toEqual(['Tekrar dene', 'Kapat']);
    fireEvent.click(screen.getByRole('button', { name: 'Tekrar dene' }));
    await settle();
    expect(shell.callsTo('retry_unsaved')).toHaveLength(1);
    expect(hides(shell)).toBe(1);
    expect(beeps).toBe(1);
  });

  it('a failed retry shows nothing of its own', async () => {
    const { shell } = await start(unsaved);
    shell.on('retry_unsaved', () => {
      throw new Refusal({ code: 'OTHER', message: 'x' });
    });
    fireEvent.click(screen.getByRole('button', { name: 'Tekrar dene' }));
    await settle();
    expect(hides(shell)).toBe(1);
    expect(screen.getByText('Kaydedilemedi, görüntü bellekte')).toBeTruthy();
  });
});

describe('ToastView hiding by itself', () => {
  it('hides a shown toast 8 s after its payload, counted from the latest payload', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const { shell } = await start(uploaded());
    await advance(5_000);
    await shell.emit('toast', queued);
    await advance(7_999);
    expect(hides(shell)).toBe(0);
    await advance(1);
    await settle();
    expect(hides(shell)).toBe(1);
  });

  it('counts its 8 s from the moment the window is shown, not from the payload', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const shell = fakeNative();
    let shown: () => void = () => {};
    shell.on('toast_payload', () => uploaded());
    shell.on('get_settings', () => ({ sound: false, afterUpload: 'link' }));
    shell.on('plugin:window|show', () => new Promise<null>((resolve) => (shown = () => resolve(null))));
    render(<ToastView />);
    await settle();
    // A busy machine takes its time to show the window.
    await advance(9_000);
    expect(hides(shell)).toBe(0);
    shown();
    await settle();
    await advance(7_999);
    expect(hides(shell)).toBe(0);
    await advance(1);
    await settle();
    expect(hides(shell)).toBe(1);
  });

  it('waits while the pointer is over it and gives it 8 s again once the pointer leaves', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const { shell } = await start(uploaded());
    const view = screen.getByTestId('toast-view');
    await advance(7_000);
    fireEvent.mouseEnter(view);
    await advance(60_000);
    expect(hides(shell)).toBe(0);
    fireEvent.mouseLeave(view);
    await advance(7_999);
    expect(hides(shell)).toBe(0);
    await advance(1);
    await settle();
    expect(hides(shell)).toBe(1);
  });
});

describe('ToastView buttons', () => {
  it('copy marks "Kopyalandı" and hides 400 ms later; the next payload reads "Kopyala" again', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const { shell } = await start(uploaded('https://img.example/a1'));
    fireEvent.click(screen.getByRole('button', { name: 'Kopyala' }));
    await settle();
    expect(shell.callsTo('plugin:clipboard|write_text').map((c) => c.body)).toEqual([{ text: 'https://img.example/a1' }]);
    expect(screen.getByRole('button', { name: 'Kopyalandı' })).toBeTruthy();
    await advance(399);
    await settle();
    expect(hides(shell)).toBe(0);
    await advance(1);
    await settle();
    expect(hides(shell)).toBe(1);

    await shell.emit('toast', uploaded('https://img.example/b2'));
    expect(screen.getByRole('button', { name: 'Kopyala' })).toBeTruthy();
  });

  it('a new toast during the 400 ms is not hidden by the old copy', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const { shell } = await start(uploaded());
    fireEvent.click(screen.getByRole('button', { name: 'Kopyala' }));
    await settle();
    await shell.emit('toast', uploaded('https://img.example/b2'));
    // Short of the new toast's own 8 s.
    await advance(7_999);
    await settle();
    expect(hides(shell)).toBe(0);
  });

  it('a failed clipboard write still marks the copy and hides', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const { shell } = await start(uploaded());
    shell.on('plugin:clipboard|write_text', () => {
      throw new Refusal('no clipboard');
    });
    fireEvent.click(screen.getByRole('button', { name: 'Kopyala' }));
    await settle();
    expect(screen.getByRole('button', { name: 'Kopyalandı' })).toBeTruthy();
    await advance(400);
    await settle();
    expect(hides(shell)).toBe(1);
  });

  it('open link opens the page address and hides at once', async () => {
    const { shell } = await start(uploaded('[b]bbcode[/b]'));
    fireEvent.click(screen.getByRole('button', { name: 'Linki aç' }));
    await settle();
    expect(shell.callsTo('plugin:opener|open_url').map((c) => c.body)).toEqual([{ url: 'https://img.example/a1' }]);
    expect(hides(shell)).toBe(1);
  });

  it('an address that nothing opens keeps the toast and says so, until the next payload', async () => {
    const { shell } = await start(uploaded());
    shell.on('plugin:opener|open_url', () => {
      throw new Refusal('Operation not supported');
    });
    fireEvent.click(screen.getByRole('button', { name: 'Linki aç' }));
    await settle();
    expect(hides(shell)).toBe(0);
    expect(screen.getByTestId('open-failed').textContent).toBe('Tarayıcı açılamadı');

    await shell.emit('toast', uploaded('https://img.example/b2', { id: 'b2' }));
    expect(screen.queryByTestId('open-failed')).toBeNull();
  });
});
