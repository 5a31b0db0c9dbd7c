import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { AccountTab } from './AccountTab';
import { deferred, fail, fakeNative, restoreNative, settle, advance } from '../../testing/fakeNative';
import { pollPeriodMs, verificationAddress } from './login';
import { sampleDeviceAuthStart } from '../../testing/samples';

afterEach(() => {
  cleanup();
  restoreNative();
  vi.useRealTimers();
});

const START = sampleDeviceAuthStart({ userCode: 'WXYZ-1234', verificationUrl: 'https://web.test/device', expiresIn: 600, interval: 5 });

type Native = ReturnType<typeof fakeNative>;

// The mount poll answers `mountAnswer`; every later poll takes the next of `ticks` (the last repeats).
function scriptPolls(native: Native, mountAnswer: unknown, ticks: Array<() => unknown>) {
  let n = 0;
  native.on('auth_poll', () => {
    if (n++ === 0) return mountAnswer;
    return ticks[Math.min(n - 2, ticks.length - 1)]!();
  });
}

async function mount(native: Native, onChange = vi.fn()) {
  native.onUnlessSet('auth_poll', () => ({ status: 'pending' }));
  native.onUnlessSet('auth_start', () => START);
  render(<AccountTab onChange={onChange} />);
  await settle();
  return onChange;
}

async function startLogin() {
  fireEvent.click(screen.getByRole('button', { name: 'Tarayıcıda giriş yap' }));
  await settle();
}

async function tick(ms: number) {
  await advance(ms);
  await settle();
}

describe('verification address and poll period', () => {
  it.each([
    ['ABCD1234', 'https://web.test/device?code=ABCD1234'],
    ['AB CD', 'https://web.test/device?code=AB%20CD'],
    ["a-_.!~*'()z", "https://web.test/device?code=a-_.!~*'()z"],
    ['Ç&=?#', 'https://web.test/device?code=%C3%87%26%3D%3F%23'],
  ])('encodes the code %j as a URI component', (code, address) => {
    expect(verificationAddress('https://web.test/device', code)).toBe(address);
  });

  it.each([
    [5, 5000],
    [1.5, 1500],
    [0, 1000],
    [0.2, 1000],
    [-3, 1000],
    [undefined, 1000],
    [null, 1000],
    ['5', 1000],
    [Number.NaN, 1000],
  ])('interval %j polls every %i ms', (interval, ms) => {
    expect(pollPeriodMs(interval)).toBe(ms);
  });
});

describe('AccountTab login', () => {
  it('opens the verification page with the encoded code and shows the code card', async () => {
    vi.useFakeTimers();
    const native = fakeNative();
    native.on('auth_start', () => ({ ...START, userCode: 'AB CD' }));
    await mount(native);
    await startLogin();

    expect(native.callsTo('plugin:opener|open_url').map((c) => c.body)).toEqual([{ url: 'https://web.test/device?code=AB%20CD' }]);
    expect(screen.getByTestId('user-code').textContent).toBe('AB CD');
    expect(screen.getByText('Onay bekleniyor…')).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Tarayıcıda giriş yap' })).toBeNull();

    fireEvent.click(screen.getByRole('button', { name: 'https://web.test/device?code=AB%20CD' }));
    await settle();
    expect(native.callsTo('plugin:opener|open_url')).toHaveLength(2);
  });

  it.each([
    ['without claimed', { status: 'approved', user: { displayName: 'Ayşe' } }, 'Bu cihaz hesabına bağlı.'],
    ['with claimed 3 and a name', { status: 'approved', user: { displayName: 'Ayşe' }, claimed: 3 }, 'Hoş geldin Ayşe — 3 ekran görüntün hesabına aktarıldı.'],
    ['with claimed 0 and no user', { status: 'approved', claimed: 0 }, 'Hoş geldin  — 0 ekran görüntün hesabına aktarıldı.'],
  ])('an approving poll %s links the tab and reports the change', async (_what, answer, text) => {
    vi.useFakeTimers();
    const native = fakeNative();
    scriptPolls(native, { status: 'pending' }, [() => answer]);
    const onChange = await mount(native);
    await startLogin();

    await tick(5000);

    expect(screen.getByText(text, { normalizer: (s) => s }).className).toContain('font-medium');
    expect(screen.getByRole('button', { name: 'Çıkış yap' })).toBeTruthy();
    expect(onChange).toHaveBeenCalledTimes(1);
    await tick(20000);
    expect(native.callsTo('auth_poll')).toHaveLength(2);
  });

  it('any other status keeps the code card and the timer running', async () => {
    vi.useFakeTimers();
    const native = fakeNative();
    scriptPolls(native, null, [() => ({ status: 'pending' }), () => ({}), () => 'odd', () => null]);
    await mount(native);
    await startLogin();

    await tick(4999);
    expect(native.callsTo('auth_poll')).toHaveLength(1);
    await tick(1);
    await tick(15000);

    expect(native.callsTo('auth_poll')).toHaveLength(5);
    expect(screen.getByTestId('user-code').textContent).toBe('WXYZ-1234');
  });

  it('expired stops polling and offers the login again', async () => {
    vi.useFakeTimers();
    const native = fakeNative();
    scriptPolls(native, null, [() => ({ status: 'expired' })]);
    await mount(native);
    await startLogin();
    await tick(5000);

    expect(screen.getByText('Kodun süresi doldu, tekrar dene.')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Tarayıcıda giriş yap' })).toBeTruthy();
    await tick(20000);
    expect(native.callsTo('auth_poll')).toHaveLength(2);
  });

  it('a failed poll shows its message in red, stops polling and brings the login button back', async () => {
    vi.useFakeTimers();
    const native = fakeNative();
    scriptPolls(native, null, [() => ({ status: 'pending' }), () => fail({ code: 'NETWORK', message: 'Sunucuya ulaşılamadı' })]);
    await mount(native);
    await startLogin();
    await tick(10000);

    expect(screen.getByText('Sunucuya ulaşılamadı').className).toContain('text-red');
    expect(screen.getByRole('button', { name: 'Tarayıcıda giriş yap' })).toBeTruthy();
    expect(screen.queryByTestId('user-code')).toBeNull();
    await tick(20000);
    expect(native.callsTo('auth_poll')).toHaveLength(3);
  });

  it('an interval of 0 polls once a second, not as fast as the timer allows', async () => {
    vi.useFakeTimers();
    const native = fakeNative();
    native.on('auth_start', () => ({ ...START, interval: 0 }));
    await mount(native);
    await startLogin();
    await tick(3000);
    expect(native.callsTo('auth_poll')).toHaveLength(1 + 3);
  });

  it('a failed start shows its text and starts no polling', async () => {
    vi.useFakeTimers();
    const native = fakeNative();
    native.on('auth_start', () => fail('Service Unavailable'));
    await mount(native);
    await startLogin();

    expect(screen.getByText('Service Unavailable').className).toContain('text-red');
    expect(screen.getByRole('button', { name: 'Tarayıcıda giriş yap' })).toBeTruthy();
    await tick(30000);
    expect(native.callsTo('auth_poll')).toHaveLength(1);
  });

  it('a browser that cannot be opened leaves the code and address shown with a note, and polling goes on', async () => {
    vi.useFakeTimers();
    const native = fakeNative();
    native.on('plugin:opener|open_url', () => fail('Operation not supported'));
    scriptPolls(native, { status: 'pending' }, [() => ({ status: 'pending' }), () => ({ status: 'approved' })]);
    const onChange = await mount(native);
    await startLogin();

    expect(screen.getByTestId('user-code').textContent).toBe('WXYZ-1234');
    expect(screen.getByRole('button', { name: 'https://web.test/device?code=WXYZ-1234' })).toBeTruthy();
    expect(screen.getByTestId('browser-failed').textContent).toBe('Tarayıcı açılamadı; adresi başka bir cihazda açıp kodu gir.');
    expect(screen.queryByText('Operation not supported')).toBeNull();
    expect(native.callsTo('js_log').map((c) => c.body)).toContainEqual({
      level: 'error',
      message: 'login: tarayıcı açılamadı: Operation not supported',
    });

    await tick(5000);
    expect(screen.getByTestId('user-code')).toBeTruthy();
    await tick(5000);
    expect(screen.getByText('Bu cihaz hesabına bağlı.')).toBeTruthy();
    expect(onChange).toHaveBeenCalledTimes(1);
  });

  it('a poll that has not answered holds the next one back, however slow the service', async () => {
    vi.useFakeTimers();
    const native = fakeNative();
    const slow = deferred<unknown>();
    scriptPolls(native, null, [() => slow.promise, () => ({ status: 'pending' })]);
    await mount(native);
    await startLogin();

    await tick(60000);
    expect(native.callsTo('auth_poll')).toHaveLength(2);
    slow.resolve({ status: 'pending' });
    await settle();
    await tick(4999);
    expect(native.callsTo('auth_poll')).toHaveLength(2);
    await tick(1);
    expect(native.callsTo('auth_poll')).toHaveLength(3);
    expect(screen.getByTestId('user-code').textContent).toBe('WXYZ-1234');
  });

  it('polls still out when the user logs out never link the tab again', async () => {
    vi.useFakeTimers();
    const native = fakeNative();
    const answers = [deferred<unknown>(), deferred<unknown>(), deferred<unknown>()];
    let polls = 0;
    native.on('auth_poll', () => (polls++ === 0 ? { status: 'pending' } : answers[Math.min(polls - 2, 2)]!.promise));
    native.on('auth_logout', () => null);
    await mount(native);
    await startLogin();
    await tick(15000);
    const approved = { status: 'approved', user: { displayName: 'Ayşe' }, claimed: 2 };
    answers[0]!.resolve(approved);
    await settle();
    fireEvent.click(screen.getByRole('button', { name: 'Çıkış yap' }));
    await settle();
    expect(screen.getByRole('button', { name: 'Tarayıcıda giriş yap' })).toBeTruthy();

    for (const late of answers.slice(1)) late.resolve(approved);
    await tick(30000);
    expect(screen.queryByText(/Hoş geldin/)).toBeNull();
    expect(screen.getByRole('button', { name: 'Tarayıcıda giriş yap' })).toBeTruthy();
  });

  it('a mount poll that answers after a login began is left to the login', async () => {
    vi.useFakeTimers();
    const native = fakeNative();
    const mountPoll = deferred<unknown>();
    scriptPolls(native, mountPoll.promise, [() => ({ status: 'pending' })]);
    await mount(native);
    await startLogin();
    mountPoll.resolve({ status: 'approved', user: { displayName: 'Eski' } });
    await settle();
    expect(screen.getByTestId('user-code').textContent).toBe('WXYZ-1234');
  });

  it('a tab that goes away while the login starts never starts a timer', async () => {
    vi.useFakeTimers();
    const native = fakeNative();
    const start = deferred<unknown>();
    native.on('auth_start', () => start.promise);
    await mount(native);
    await startLogin();

    cleanup();
    start.resolve(START);
    await tick(30000);
    expect(native.callsTo('plugin:opener|open_url')).toHaveLength(0);
    expect(native.callsTo('auth_poll')).toHaveLength(1);
  });
});

describe('AccountTab mount poll and logout', () => {
  it.each([
    [{ status: 'approved', user: { displayName: 'Ayşe' }, claimed: 7 }, 'Bu cihaz hesabına bağlı.'],
    [{ status: 'pending' }, 'Giriş yap'],
    [{ status: 'expired' }, 'Giriş yap'],
  ])('the mount poll answer %j shows %j', async (answer, text) => {
    const native = fakeNative();
    native.on('auth_poll', () => answer);
    await mount(native);
    expect(screen.getByText(text)).toBeTruthy();
    expect(screen.queryByText('Kodun süresi doldu, tekrar dene.')).toBeNull();
  });

  it('a failed mount poll leaves the tab idle', async () => {
    const native = fakeNative();
    native.on('auth_poll', () => fail({ code: 'NETWORK', message: 'offline' }));
    await mount(native);
    expect(screen.getByRole('button', { name: 'Tarayıcıda giriş yap' })).toBeTruthy();
    expect(screen.queryByText('offline')).toBeNull();
    expect(screen.getByText('Anonim mod: yüklemeler bu cihaza bağlı.')).toBeTruthy();
  });

  it.each([
    ['answered', () => null],
    ['failing offline', () => fail({ code: 'NETWORK', message: 'offline' })],
  ])('logout %s returns to idle and reports the change', async (_what, answer) => {
    const native = fakeNative();
    native.on('auth_poll', () => ({ status: 'approved' }));
    native.on('auth_logout', answer);
    const onChange = await mount(native);

    fireEvent.click(screen.getByRole('button', { name: 'Çıkış yap' }));
    await settle();

    expect(native.callsTo('auth_logout')).toHaveLength(1);
    expect(screen.getByRole('button', { name: 'Tarayıcıda giriş yap' })).toBeTruthy();
    expect(screen.queryByText('offline')).toBeNull();
    expect(onChange).toHaveBeenCalledTimes(1);
  });
});
