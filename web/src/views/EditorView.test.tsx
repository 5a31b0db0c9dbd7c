import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { EditorView } from './EditorView';
import { deferred, fakeNative, restoreNative, settle } from '../testing/fakeNative';
import { contextOf, decodeText, fakeImage, gradient, installFakeCanvas } from '../testing/fakeCanvas';
import type { Rect } from '../annotations';

// happy-dom's window is 1024 x 768 CSS pixels.
const background = () => fakeImage(gradient(1024, 768));

function setup(opts: { selection?: Rect; scale?: number; quality?: string; screen?: HTMLImageElement } = {}) {
  const shell = fakeNative();
  shell.on('get_settings', () => ({ quality: opts.quality ?? 'png' }));
  const actions = {
    onUpload: vi.fn(async (_e: unknown) => ({})),
    onCopy: vi.fn(async (_png: Uint8Array | null) => {}),
    onSave: vi.fn(async (_e: unknown) => {}),
    onCancel: vi.fn(async () => null),
  };
  render(<EditorView background={opts.screen ?? background()} selection={opts.selection ?? { x: 100, y: 100, w: 200, h: 100 }} scale={opts.scale ?? 1} {...actions} />);
  return { shell, actions };
}

type Viewport = { width: number; height: number };
const setViewport = (v: Viewport) => (window as unknown as { happyDOM: { setViewport(v: Viewport): void } }).happyDOM.setViewport(v);

const preview = () => screen.getByTestId('preview') as HTMLCanvasElement;

// The calls that drew the latest preview frame (the canvas renderFinal returned); none once the
// preview was cleared after it.
function lastFrame() {
  const calls = contextOf(preview()).calls;
  const last = calls.findLastIndex((c) => c.op === 'drawImage');
  if (last < 0 || calls.slice(last).some((c) => c.op === 'clearRect')) return [];
  return contextOf(calls[last]!.args[0] as HTMLCanvasElement).calls;
}

const markerNumbers = () => lastFrame().filter((c) => c.op === 'fillText').map((c) => c.args);

function click(x: number, y: number) {
  fireEvent.mouseDown(preview(), { clientX: x, clientY: y });
  fireEvent.mouseUp(preview(), { clientX: x, clientY: y });
}

const button = (name: string) => screen.getByRole('button', { name }) as HTMLButtonElement;

beforeEach(() => {
  installFakeCanvas();
  vi.stubGlobal('alert', vi.fn());
  vi.stubGlobal('prompt', vi.fn(() => null));
});

afterEach(() => {
  cleanup();
  restoreNative();
});

describe('EditorView layout', () => {
  it.each([
    ['below the region', { x: 100, y: 100, w: 200, h: 200 }, 1, 308],
    ['below, just fitting', { x: 100, y: 100, w: 200, h: 616 }, 1, 724],
    ['above when the bottom is within 52 of the window bottom', { x: 100, y: 500, w: 200, h: 217 }, 1, 452],
    ['at 4 from the top when the region also starts near it', { x: 100, y: 10, w: 200, h: 740 }, 1, 4],
    ['in CSS pixels at scale 2', { x: 200, y: 200, w: 400, h: 400 }, 2, 308],
  ])('places the toolbar %s', (_what, selection, scale, top) => {
    setup({ selection, scale });
    const bar = screen.getByTestId('toolbar');
    expect([bar.style.left, bar.style.top]).toEqual([`${selection.x / scale}px`, `${top}px`]);
    const p = preview();
    expect([p.style.left, p.style.top, p.style.width, p.style.height]).toEqual(
      [selection.x, selection.y, selection.w, selection.h].map((v) => `${v / scale}px`),
    );
    expect([p.width, p.height]).toEqual([selection.w, selection.h]);
  });

  // A stand-in for layout: the bar is 1075 x 44 CSS pixels on one row (its size on this machine)
  // and wraps onto two rows of up to its max-width when the window is narrower.
  function layOutToolbar() {
    const natural = { width: 1075, height: 44 };
    const size = (el: HTMLElement) => {
      if (el.dataset.testid !== 'toolbar') return { width: 0, height: 0 };
      const max = parseFloat(el.style.maxWidth);
      return max < natural.width ? { width: max, height: 2 * natural.height } : natural;
    };
    vi.spyOn(HTMLElement.prototype, 'offsetWidth', 'get').mockImplementation(function (this: HTMLElement) {
      return size(this).width;
    });
    vi.spyOn(HTMLElement.prototype, 'offsetHeight', 'get').mockImplementation(function (this: HTMLElement) {
      return size(this).height;
    });
    return size;
  }

  // Selections in physical pixels of a 1920 x 1080 monitor; the window is 1920 / s x 1080 / s CSS.
  it.each([1, 2])('keeps the whole toolbar inside the window at scale %i', (scale) => {
    const size = layOutToolbar();
    const win = { width: 1920 / scale, height: 1080 / scale };
    setViewport(win);
    const cases: [string, Rect, 'below' | 'above' | 'top'][] = [
      ['left edge', { x: 0, y: 300, w: 200, h: 200 }, 'below'],
      ['middle', { x: 860, y: 300, w: 200, h: 200 }, 'below'],
      ['right of x = 845', { x: 1200, y: 300, w: 300, h: 200 }, 'below'],
      ['right edge', { x: 1900, y: 300, w: 20, h: 200 }, 'below'],
      ['near the top', { x: 1700, y: 0, w: 200, h: 100 }, 'below'],
      ['near the bottom', { x: 1500, y: 900, w: 400, h: 170 }, 'above'],
      ['the whole height', { x: 1600, y: 0, w: 320, h: 1080 }, 'top'],
    ];
    try {
      for (const [what, selection, where] of cases) {
        setup({ selection, scale });
        const el = screen.getByTestId('toolbar');
        const left = parseFloat(el.style.left);
        const top = parseFloat(el.style.top);
        const bar = size(el);
        const region = { top: selection.y / scale, bottom: (selection.y + selection.h) / scale };
        const at = { left, top, right: left + bar.width, bottom: top + bar.height };
        expect({ what, inside: at.left >= 4 && at.right <= win.width - 4 && at.top >= 4 && at.bottom <= win.height }).toEqual({
          what,
          inside: true,
        });
        const expectedTop = { below: region.bottom + 8, above: region.top - bar.height - 4, top: 4 }[where];
        expect({ what, top }).toEqual({ what, top: expectedTop });
        // Never further left than it must be: at the region's edge whenever the bar fits there.
        expect({ what, left }).toEqual({ what, left: Math.max(4, Math.min(selection.x / scale, win.width - 4 - bar.width)) });
        cleanup();
      }
    } finally {
      setViewport({ width: 1024, height: 768 });
      vi.restoreAllMocks();
    }
  });

  // Layout as the engine does it for an absolutely placed bar: without a width of its own it
  // shrinks to what is left right of its left edge, and wraps. Placed from that size, a bar near
  // the right edge moved and wrapped again without end (React's "maximum update depth").
  function shrinkToFitLayout(win: { width: number; height: number }) {
    const natural = { width: 1075, height: 44 };
    let measured = 0;
    const size = (el: HTMLElement) => {
      if (el.dataset.testid !== 'toolbar') return { width: 0, height: 0 };
      measured += 1;
      const max = parseFloat(el.style.maxWidth);
      // A width of its own (a length or an intrinsic keyword) does not depend on the room left.
      const own = el.style.width;
      const shrinks = own === '' || own === 'auto' || own.endsWith('%');
      const left = win.width - parseFloat(el.style.left || '0');
      const room = shrinks ? Math.min(max, left) : own.endsWith('px') ? Math.min(max, parseFloat(own)) : max;
      const width = Math.min(natural.width, room);
      return { width, height: natural.height * Math.ceil(natural.width / Math.max(width, 1)) };
    };
    const spies = [
      vi.spyOn(HTMLElement.prototype, 'offsetWidth', 'get').mockImplementation(function (this: HTMLElement) {
        return size(this).width;
      }),
      vi.spyOn(HTMLElement.prototype, 'offsetHeight', 'get').mockImplementation(function (this: HTMLElement) {
        return size(this).height;
      }),
    ];
    return { measurements: () => measured, size, restore: () => spies.forEach((spy) => spy.mockRestore()) };
  }

  // Regions ending at every edge and corner, windows from 800 x 600 to 7680 x 4320, scales 1
  // and 2, bars on one row and wrapped: the bar settles after one measurement and stays inside.
  it('settles the toolbar in one pass wherever the region ends', () => {
    const windows: [number, number][] = [
      [800, 600],
      [1920, 1080],
      [3840, 2160],
      [7680, 4320],
    ];
    // One screen for the 72 editors: the editor only reads it.
    const screen1 = background();
    try {
      for (const [pw, ph] of windows) {
        for (const scale of [1, 2]) {
          const win = { width: pw / scale, height: ph / scale };
          setViewport(win);
          const w = Math.min(300, pw / 4);
          const h = Math.min(200, ph / 4);
          const xs = [0, (pw - w) / 2, pw - w];
          const ys = [0, (ph - h) / 2, ph - h];
          for (const x of xs) {
            for (const y of ys) {
              const layout = shrinkToFitLayout(win);
              const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
              const selection = { x: Math.round(x), y: Math.round(y), w: Math.round(w), h: Math.round(h) };
              setup({ selection, scale, screen: screen1 });
              const el = screen.getByTestId('toolbar');
              const left = parseFloat(el.style.left);
              const top = parseFloat(el.style.top);
              const bar = layout.size(el);
              const what = `${pw}x${ph} @${scale} region ${JSON.stringify(selection)}`;
              expect({ what, errors: errors.mock.calls.length }).toEqual({ what, errors: 0 });
              // The first layout measures once and the size it gives places the bar for good.
              expect({ what, few: layout.measurements() <= 8 }).toEqual({ what, few: true });
              expect({ what, inside: left >= 4 && left + bar.width <= win.width - 4 + 0.001 && top >= 4 }).toEqual({
                what,
                inside: true,
              });
              cleanup();
              errors.mockRestore();
              layout.restore();
            }
          }
        }
      }
    } finally {
      setViewport({ width: 1024, height: 768 });
    }
  });

  it('opens clear over the native picture, and copies the region at full resolution once something is drawn', () => {
    setup({ selection: { x: 10, y: 20, w: 30, h: 40 } });
    // Nothing is painted at the release: the region under the clear preview is the picture itself.
    expect([preview().width, preview().height]).toEqual([30, 40]);
    expect(contextOf(preview()).calls).toEqual([]);
    fireEvent.click(button('Numaralı işaret'));
    click(5, 5);
    const crop = lastFrame().find((c) => c.op === 'drawImage')!.args[0] as HTMLCanvasElement;
    expect(contextOf(crop).calls[0]!.args.slice(1)).toEqual([10, 20, 30, 40, 0, 0, 30, 40]);
  });
});

describe('EditorView annotating', () => {
  it('numbers markers 1, 2, 3 and reuses 3 after an undo', () => {
    setup();
    fireEvent.click(button('Numaralı işaret'));
    expect(button('↶').disabled).toBe(true);
    click(10, 10);
    click(20, 20);
    click(30, 30);
    expect(markerNumbers()).toEqual([['1', 10, 11], ['2', 20, 21], ['3', 30, 31]]);
    fireEvent.click(button('↶'));
    click(40, 40);
    expect(markerNumbers()).toEqual([['1', 10, 11], ['2', 20, 21], ['3', 40, 41]]);
  });

  it.each([
    { ctrlKey: true, key: 'z' },
    { metaKey: true, key: 'Z' },
  ])('undoes with %o and does nothing more on an empty list', (keys) => {
    setup();
    fireEvent.click(button('Numaralı işaret'));
    click(10, 10);
    fireEvent.keyDown(window, keys);
    expect(markerNumbers()).toEqual([]);
    fireEvent.keyDown(window, keys);
    expect(markerNumbers()).toEqual([]);
    expect(button('↶').disabled).toBe(true);
  });

  it('maps the pointer to crop pixels by the scale and draws with the chosen colour', () => {
    setup({ scale: 1.5 });
    fireEvent.click(button('Dikdörtgen'));
    fireEvent.click(screen.getByRole('button', { name: '#30a46c' }));
    fireEvent.mouseDown(preview(), { clientX: 3, clientY: 5 });
    fireEvent.mouseMove(preview(), { clientX: 13, clientY: 9 });
    // Shown live, before the release.
    expect(lastFrame().find((c) => c.op === 'strokeRect')).toMatchObject({ args: [5, 8, 15, 6], strokeStyle: '#30a46c', lineWidth: 4.5 });
    fireEvent.mouseUp(preview(), { clientX: 13, clientY: 9 });
    expect(button('↶').disabled).toBe(false);
  });

  it('shows a blur in progress live', () => {
    setup();
    fireEvent.click(button('Bulanıklaştır'));
    fireEvent.mouseDown(preview(), { clientX: 5, clientY: 5 });
    fireEvent.mouseMove(preview(), { clientX: 50, clientY: 50 });
    expect(lastFrame().map((c) => c.op)).toContain('putImageData');
  });

  it.each([
    ['Merhaba', [['Merhaba', 7, 9]]],
    ['', []],
    [null, []],
  ])('the text tool with the answer %j adds %j', (answer, texts) => {
    setup();
    vi.mocked(prompt).mockReturnValue(answer);
    fireEvent.click(button('Metin'));
    click(7, 9);
    expect(prompt).toHaveBeenCalledWith('Metin');
    expect(lastFrame().filter((c) => c.op === 'fillText').map((c) => c.args)).toEqual(texts);
  });
});

describe('EditorView output', () => {
  it('uploads once on Enter with the quality setting and shows the busy text', async () => {
    const { actions } = setup({ quality: 'jpg', selection: { x: 0, y: 0, w: 40, h: 30 } });
    await settle();
    const pending = deferred<object>();
    actions.onUpload.mockReturnValue(pending.promise);
    fireEvent.keyDown(window, { key: 'Enter' });
    await settle();
    fireEvent.keyDown(window, { key: 'Enter' });
    fireEvent.click(button('Yükleniyor…'));
    await settle();
    expect(actions.onUpload).toHaveBeenCalledTimes(1);
    expect(actions.onUpload.mock.calls[0]![0]).toMatchObject({ mime: 'image/jpeg', ext: 'jpg' });
    expect(button('Yükleniyor…').disabled).toBe(true);

    // Copy ignores the quality: the clipboard always gets a PNG.
    fireEvent.click(button('Panoya kopyala'));
    await settle();
    expect(decodeText(actions.onCopy.mock.calls[0]![0]!)).toBe('image/png 40x30');
  });

  it.each([
    [{ code: 'OTHER', message: 'raw body expected' }, 'raw body expected'],
    [new Error('Görüntü kodlanamadı'), 'Görüntü kodlanamadı'],
    ['plain refusal', 'plain refusal'],
  ])('a failed upload alerts %j, clears the busy text and can be tried again', async (failure, shown) => {
    const { actions } = setup();
    actions.onUpload.mockRejectedValueOnce(failure);
    fireEvent.click(button('Yükle (Enter)'));
    await settle();
    expect(alert).toHaveBeenCalledWith(shown);
    expect(button('Yükle (Enter)').disabled).toBe(false);
    fireEvent.keyDown(window, { key: 'Enter' });
    await settle();
    expect(actions.onUpload).toHaveBeenCalledTimes(2);
  });

  it('lets the pixels of every canvas it made go: frames and exports at once, the crop and preview when it ends', async () => {
    const made: HTMLCanvasElement[] = [];
    const create = document.createElement.bind(document);
    const spy = vi.spyOn(document, 'createElement').mockImplementation((tag: string, options?: ElementCreationOptions) => {
      const element = create(tag, options);
      if (element instanceof HTMLCanvasElement) made.push(element);
      return element;
    });
    try {
      const { actions } = setup({ selection: { x: 10, y: 10, w: 40, h: 30 } });
      await settle();
      fireEvent.mouseDown(preview(), { clientX: 15, clientY: 15 });
      fireEvent.mouseMove(preview(), { clientX: 40, clientY: 30 });
      fireEvent.mouseUp(preview(), { clientX: 40, clientY: 30 });
      fireEvent.keyDown(window, { key: 'Enter' });
      await settle();
      expect(actions.onUpload.mock.calls[0]![0]).toMatchObject({ mime: 'image/png' });
      const shown = preview();
      const held = made.filter((c) => c !== shown && c.width > 0);
      // Only the crop is left besides the preview while the editor is open.
      expect(held).toHaveLength(1);
      expect([held[0]!.width, held[0]!.height]).toEqual([40, 30]);

      cleanup();
      expect(made.filter((c) => c.width !== 0 || c.height !== 0)).toEqual([]);
    } finally {
      spy.mockRestore();
    }
  });

  it('ignores Enter typed into an input field', async () => {
    const { actions } = setup();
    const input = document.body.appendChild(document.createElement('input'));
    fireEvent.keyDown(input, { key: 'Enter' });
    await settle();
    expect(actions.onUpload).not.toHaveBeenCalled();
    input.remove();
  });

  it('saves with the quality setting and cancels on the cancel button', async () => {
    const { actions } = setup({ quality: 'jpg' });
    await settle();
    fireEvent.click(button('Dosyaya kaydet'));
    await settle();
    expect(actions.onSave.mock.calls[0]![0]).toMatchObject({ mime: 'image/jpeg', ext: 'jpg' });
    fireEvent.click(button('İptal'));
    expect(actions.onCancel).toHaveBeenCalledTimes(1);
  });

  it('Ctrl+C copies and Ctrl+S saves as the buttons do, the engine getting neither key', async () => {
    const { actions } = setup({ quality: 'jpg', selection: { x: 0, y: 0, w: 40, h: 30 } });
    await settle();
    const copyKey = new KeyboardEvent('keydown', { key: 'c', ctrlKey: true, cancelable: true });
    window.dispatchEvent(copyKey);
    await settle();
    expect(copyKey.defaultPrevented).toBe(true);
    expect(actions.onCopy).toHaveBeenCalledTimes(1);
    expect(decodeText(actions.onCopy.mock.calls[0]![0]!)).toBe('image/png 40x30');

    const saveKey = new KeyboardEvent('keydown', { key: 'S', ctrlKey: true, shiftKey: true, cancelable: true });
    window.dispatchEvent(saveKey);
    await settle();
    expect(saveKey.defaultPrevented).toBe(true);
    expect(actions.onSave).toHaveBeenCalledTimes(1);
    expect(actions.onSave.mock.calls[0]![0]).toMatchObject({ mime: 'image/jpeg', ext: 'jpg' });

    // A held key acts once; with Alt the keys are someone else's.
    fireEvent.keyDown(window, { key: 'c', ctrlKey: true, repeat: true });
    fireEvent.keyDown(window, { key: 's', metaKey: true, repeat: true });
    fireEvent.keyDown(window, { key: 'c', ctrlKey: true, altKey: true });
    fireEvent.keyDown(window, { key: 'c' });
    await settle();
    expect(actions.onCopy).toHaveBeenCalledTimes(1);
    expect(actions.onSave).toHaveBeenCalledTimes(1);
    expect(actions.onUpload).not.toHaveBeenCalled();
  });

  it('copies with nothing when the encoder produces nothing', async () => {
    installFakeCanvas({ encoderFails: true });
    const { actions } = setup();
    fireEvent.click(button('Panoya kopyala'));
    await settle();
    expect(actions.onCopy).toHaveBeenCalledWith(null);
  });
});
