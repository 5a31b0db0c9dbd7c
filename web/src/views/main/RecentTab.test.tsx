import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { DELETE_UNDO_MS, RecentTab } from './RecentTab';
import { deferred, fail, fakeNative, restoreNative, settle, advance } from '../../testing/fakeNative';
import type { ImageDto, QueueItem } from '../../records';
import { sampleImageDto, sampleQueueItem } from '../../testing/samples';

afterEach(() => {
  cleanup();
  restoreNative();
  vi.useRealTimers();
});

function image(id: string, over: Partial<ImageDto> = {}): ImageDto {
  return sampleImageDto({
    id,
    url: `https://img.test/${id}`,
    direct: `https://i.img.test/${id}.png`,
    thumb: `https://i.img.test/${id}.th.png`,
    createdAt: '2024-03-15T12:00:00Z',
    viewCount: 0,
    ...over,
  });
}

function queued(id: string, failed: boolean): QueueItem {
  return sampleQueueItem({ id, filename: `${id}.png`, mime: 'image/png', attempts: failed ? 3 : 0, failed });
}

function cardIds(): string[] {
  return screen.queryAllByTestId('image-card').map((card) => card.querySelector('img')!.getAttribute('src')!.split('/').pop()!.split('.')[0]!);
}

async function mount(native: ReturnType<typeof fakeNative>, hotkey = 'PrintScreen') {
  native.onUnlessSet('queue_list', () => []);
  native.onUnlessSet('recent_uploads', () => ({ items: [], nextCursor: null }));
  render(<RecentTab hotkey={hotkey} />);
  await settle();
}

describe('RecentTab images', () => {
  it('shows the empty text with the hotkey, and the retention note', async () => {
    const native = fakeNative();
    await mount(native, 'Alt+S');
    expect(screen.getByText('Henüz yükleme yok. Alt+S ile ekran görüntüsü al.')).toBeTruthy();
    expect(screen.getByText(/^Üyeliksiz yüklemeler son görüntülenmeden 90 gün/)).toBeTruthy();
    expect(screen.queryByTestId('image-grid')).toBeNull();
  });

  it('"Daha fazla" appends the next page and disappears once no cursor is left', async () => {
    const native = fakeNative();
    native.on('recent_uploads', ({ cursor }) =>
      cursor === null ? { items: [image('a'), image('b')], nextCursor: 'c2' } : { items: [image('c')], nextCursor: '' },
    );
    await mount(native);
    expect(cardIds()).toEqual(['a', 'b']);

    fireEvent.click(screen.getByRole('button', { name: 'Daha fazla' }));
    await settle();

    expect(native.callsTo('recent_uploads').map((c) => c.body)).toEqual([{ cursor: null }, { cursor: 'c2' }]);
    expect(cardIds()).toEqual(['a', 'b', 'c']);
    expect(screen.queryByRole('button', { name: 'Daha fazla' })).toBeNull();
  });

  it('a failed list call shows its text in red and keeps the images', async () => {
    const native = fakeNative();
    let calls = 0;
    native.on('recent_uploads', () =>
      ++calls === 1 ? { items: [image('a')], nextCursor: 'c2' } : fail({ code: 'NETWORK', message: 'Bağlantı kurulamadı' }),
    );
    await mount(native);
    fireEvent.click(screen.getByRole('button', { name: 'Daha fazla' }));
    await settle();

    expect(screen.getByText('Bağlantı kurulamadı').className).toContain('text-red');
    expect(cardIds()).toEqual(['a']);
    expect(screen.getByRole('button', { name: 'Daha fazla' })).toBeTruthy();
  });

  it('a first page answered after an appended one replaces the list', async () => {
    const native = fakeNative();
    const late = deferred<unknown>();
    let first = 0;
    native.on('recent_uploads', ({ cursor }) => {
      if (cursor !== null) return { items: [image('c')], nextCursor: null };
      return ++first === 1 ? { items: [image('a')], nextCursor: 'c2' } : late.promise;
    });
    await mount(native);
    await native.emit('queue-changed');
    fireEvent.click(screen.getByRole('button', { name: 'Daha fazla' }));
    await settle();
    expect(cardIds()).toEqual(['a', 'c']);

    late.resolve({ items: [image('z')], nextCursor: null });
    await settle();
    expect(cardIds()).toEqual(['z']);
  });

  it('shows the tr-TR date with the view count, and the web view text for a bad date', async () => {
    const native = fakeNative();
    native.on('recent_uploads', () => ({
      items: [image('a', { viewCount: 42 }), image('b', { createdAt: 'yesterday', viewCount: 0 })],
      nextCursor: null,
    }));
    await mount(native);
    const [first, second] = screen.getAllByTestId('image-card');
    expect(within(first!).getByTestId('image-line').textContent).toMatch(/^\d\d\.03\.2024 \d\d:\d\d:\d\d · 42 görüntülenme$/);
    expect(within(second!).getByTestId('image-line').textContent).toBe('Invalid Date · 0 görüntülenme');
    // The view count stays whole on a narrow card.
    expect(within(first!).getByText('· 42 görüntülenme').className).toContain('whitespace-nowrap');
  });

  it('the thumbnail opens the image page', async () => {
    const native = fakeNative();
    native.on('recent_uploads', () => ({ items: [image('a')], nextCursor: null }));
    await mount(native);
    fireEvent.click(screen.getByTestId('image-card').querySelector('img')!);
    await settle();
    expect(native.callsTo('plugin:opener|open_url').map((c) => c.body)).toEqual([{ url: 'https://img.test/a' }]);
  });

  it('delete waits with "Geri al" in the card\'s place, then sends; a failed one also shows its message', async () => {
    vi.useFakeTimers();
    const native = fakeNative();
    native.on('recent_uploads', () => ({ items: [image('a'), image('b'), image('c')], nextCursor: null }));
    native.on('delete_upload', ({ id }) => (id === 'b' ? fail({ code: 'API', message: 'Görsel bulunamadı' }) : null));
    await mount(native);
    const [a, b] = screen.getAllByTestId('image-card');

    fireEvent.click(within(a!).getByRole('button', { name: 'Sil' }));
    await settle();
    expect(cardIds()).toEqual(['a', 'b', 'c']);
    expect(within(a!).getByRole('button', { name: 'Geri al' })).toBeTruthy();
    expect(within(a!).queryByRole('button', { name: 'Sil' })).toBeNull();
    expect(native.callsTo('delete_upload')).toEqual([]);

    await advance(DELETE_UNDO_MS);
    expect(cardIds()).toEqual(['b', 'c']);
    expect(screen.queryByText('Görsel bulunamadı')).toBeNull();

    fireEvent.click(within(b!).getByRole('button', { name: 'Sil' }));
    await advance(DELETE_UNDO_MS);
    expect(cardIds()).toEqual(['c']);
    expect(screen.getByText('Görsel bulunamadı').className).toContain('text-red');
    expect(native.callsTo('delete_upload').map((c) => c.body)).toEqual([{ id: 'a' }, { id: 'b' }]);
  });

  it('a double press on "Sil" deletes one image; "Geri al" sends nothing; leaving the tab sends what waits', async () => {
    vi.useFakeTimers();
    const native = fakeNative();
    native.on('recent_uploads', () => ({ items: [image('a'), image('b'), image('c')], nextCursor: null }));
    native.on('delete_upload', () => null);
    await mount(native);
    const [a, b, c] = screen.getAllByTestId('image-card');

    // The second press lands where "Sil" was: on the waiting card, not on the next one.
    const sil = within(a!).getByRole('button', { name: 'Sil' });
    fireEvent.click(sil);
    fireEvent.click(sil);
    await settle();
    const secondSpot = within(a!).getByText('Siliniyor…');
    fireEvent.click(secondSpot);

    fireEvent.click(within(b!).getByRole('button', { name: 'Sil' }));
    await settle();
    fireEvent.click(within(b!).getByRole('button', { name: 'Geri al' }));
    await advance(DELETE_UNDO_MS);
    expect(native.callsTo('delete_upload').map((c) => c.body)).toEqual([{ id: 'a' }]);
    expect(cardIds()).toEqual(['b', 'c']);
    expect(within(b!).getByRole('button', { name: 'Sil' })).toBeTruthy();

    fireEvent.click(within(c!).getByRole('button', { name: 'Sil' }));
    await settle();
    cleanup();
    await settle();
    expect(native.callsTo('delete_upload').map((c) => c.body)).toEqual([{ id: 'a' }, { id: 'c' }]);
  });

  it('copy puts the direct link on the clipboard; each press clears the mark 1,200 ms later', async () => {
    vi.useFakeTimers();
    const native = fakeNative();
    native.on('recent_uploads', () => ({ items: [image('a'), image('b')], nextCursor: null }));
    await mount(native);
    const [a, b] = screen.getAllByTestId('image-card');

    fireEvent.click(within(a!).getByRole('button', { name: 'Kopyala' }));
    await settle();
    expect(within(a!).getByRole('button', { name: 'Kopyalandı' })).toBeTruthy();

    await advance(1000);
    fireEvent.click(within(b!).getByRole('button', { name: 'Kopyala' }));
    await settle();
    expect(within(a!).getByRole('button', { name: 'Kopyala' })).toBeTruthy();
    expect(within(b!).getByRole('button', { name: 'Kopyalandı' })).toBeTruthy();

    // The first press's timer clears the second card's mark.
    await advance(200);
    await settle();
    expect(within(b!).getByRole('button', { name: 'Kopyala' })).toBeTruthy();
    expect(native.callsTo('plugin:clipboard|write_text').map((c) => c.body)).toEqual([
      { text: 'https://i.img.test/a.png' },
      { text: 'https://i.img.test/b.png' },
    ]);
  });
});

describe('RecentTab queue box', () => {
  it('is hidden while the queue is empty', async () => {
    const native = fakeNative();
    await mount(native);
    expect(screen.queryByTestId('queue-box')).toBeNull();
  });

  it('counts the items in its title and marks failed ones: given up after three tries, or refused', async () => {
    const native = fakeNative();
    // A refusal is counted after attempts was set to 3, so the item holds 4.
    const refused = { ...queued('q3', true), attempts: 4, lastError: 'Dosya çok büyük (TOO_LARGE)' };
    native.on('queue_list', () => [queued('q1', true), queued('q2', false), refused]);
    await mount(native);
    const box = screen.getByTestId('queue-box');
    expect(within(box).getByRole('heading').textContent).toBe('Bekleyen yüklemeler (3)');
    const [first, second, third] = within(box).getAllByRole('listitem');
    expect(first!.textContent).toContain('3 denemede yüklenemedi');
    expect(second!.textContent).not.toContain('yüklenemedi');
    expect(second!.textContent).not.toContain('reddetti');
    expect(third!.textContent).toContain('Sunucu reddetti');
    expect(third!.textContent).not.toContain('3 denemede');
    expect(within(third!).getByText('Sunucu reddetti').title).toBe('Dosya çok büyük (TOO_LARGE)');
  });

  it('retry reloads the queue when answered; remove only asks the native side', async () => {
    const native = fakeNative();
    let items = [queued('q1', true)];
    native.on('queue_list', () => items);
    native.on('queue_retry', () => {
      items = [];
      return 1;
    });
    await mount(native);

    fireEvent.click(screen.getByRole('button', { name: 'Kaldır' }));
    await settle();
    expect(native.callsTo('queue_remove').map((c) => c.body)).toEqual([{ id: 'q1' }]);
    expect(native.callsTo('queue_list')).toHaveLength(1);

    fireEvent.click(screen.getByRole('button', { name: 'Tekrar dene' }));
    await settle();
    expect(native.callsTo('queue_list')).toHaveLength(2);
    expect(screen.queryByTestId('queue-box')).toBeNull();
  });

  it('the window coming into view reloads the queue and the first page; going out of view does not', async () => {
    const native = fakeNative();
    let pass = 0;
    native.on('queue_list', () => (pass === 0 ? [] : [queued('q1', false)]));
    native.on('recent_uploads', () => ({ items: pass === 0 ? [] : [image('n')], nextCursor: null }));
    await mount(native);
    expect(cardIds()).toEqual([]);

    const seen = (state: 'visible' | 'hidden') => {
      Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => state });
      document.dispatchEvent(new Event('visibilitychange'));
    };
    pass = 1;
    seen('hidden');
    await settle();
    expect(native.callsTo('recent_uploads')).toHaveLength(1);

    seen('visible');
    await settle();
    expect(cardIds()).toEqual(['n']);
    expect(screen.getByTestId('queue-box').textContent).toContain('q1.png');
    delete (document as { visibilityState?: unknown }).visibilityState;
  });

  it('a hidden window leaves queue-changed to its next showing, which loads both lists', async () => {
    const native = fakeNative();
    let pass = 0;
    native.on('queue_list', () => (pass === 0 ? [] : [queued('q1', false)]));
    native.on('recent_uploads', () => ({ items: pass === 0 ? [] : [image('n')], nextCursor: null }));
    await mount(native);
    const seen = (state: 'visible' | 'hidden') => {
      Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => state });
      document.dispatchEvent(new Event('visibilitychange'));
    };
    try {
      expect(native.listening('queue-changed')).toBe(1);
      seen('hidden');
      await settle();
      expect(native.listening('queue-changed')).toBe(0);
      pass = 1;
      for (let i = 0; i < 3; ++i) await native.emit('queue-changed');
      await settle();
      expect(native.callsTo('queue_list')).toHaveLength(1);
      expect(native.callsTo('recent_uploads')).toHaveLength(1);
      expect(cardIds()).toEqual([]);

      seen('visible');
      await settle();
      expect(native.listening('queue-changed')).toBe(1);
      expect(native.callsTo('queue_list')).toHaveLength(2);
      expect(native.callsTo('recent_uploads')).toHaveLength(2);
      expect(cardIds()).toEqual(['n']);
      expect(screen.getByTestId('queue-box').textContent).toContain('q1.png');
    } finally {
      delete (document as { visibilityState?: unknown }).visibilityState;
    }
  });

  it('queue-changed reloads the queue and the first page of images', async () => {
    const native = fakeNative();
    let pass = 0;
    native.on('queue_list', () => (pass === 0 ? [queued('q1', false)] : []));
    native.on('recent_uploads', ({ cursor }) =>
      cursor === null ? { items: pass === 0 ? [image('a')] : [image('n'), image('a')], nextCursor: 'c2' } : { items: [image('b')], nextCursor: null },
    );
    await mount(native);
    fireEvent.click(screen.getByRole('button', { name: 'Daha fazla' }));
    await settle();
    expect(cardIds()).toEqual(['a', 'b']);

    pass = 1;
    await native.emit('queue-changed');

    expect(screen.queryByTestId('queue-box')).toBeNull();
    expect(cardIds()).toEqual(['n', 'a']);
  });
});
