import { afterEach, beforeEach, describe, expect, it, vi, type Mock } from 'vitest';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { OverlayView } from './OverlayView';
import { deferred, fail, fakeNative, restoreNative, settle } from '../testing/fakeNative';
import { contextOf, installFakeCanvas } from '../testing/fakeCanvas';
import type { OverlayInfo } from '../records';
import { sampleOverlayInfo } from '../testing/samples';

const info = (over: Partial<OverlayInfo> = {}): OverlayInfo =>
  sampleOverlayInfo({ name: 'DP-1', x: 0, y: 0, width: 1920, height: 1080, isPrimary: true, ...over });

let decode: Mock<() => Promise<void>>;

beforeEach(() => {
  installFakeCanvas();
  decode = vi.fn<() => Promise<void>>(async () => {});
  vi.spyOn(HTMLImageElement.prototype, 'decode').mockImplementation(decode);
  vi.spyOn(HTMLImageElement.prototype, 'naturalWidth', 'get').mockReturnValue(1920);
  vi.spyOn(HTMLImageElement.prototype, 'naturalHeight', 'get').mockReturnValue(1080);
});

afterEach(() => {
  cleanup();
  restoreNative();
});

async function open(record: OverlayInfo = info(), index = 1) {
  const shell = fakeNative();
  shell.on('overlay_info', () => record);
  shell.on('overlay_image', () => new Uint8Array([1, 2, 3]));
  shell.on('get_settings', () => ({ quality: 'png' }));
  render(<OverlayView index={index} />);
  await frames();
  return shell;
}

// The page shows its window only after it has painted, two animation frames on.
async function frames() {
  await settle();
  await act(() => new Promise((resolve) => setTimeout(resolve, 60)));
  await settle();
}

const layer = () => screen.getByTestId('selection-layer');

async function drag(from: [number, number], to: [number, number], release = true) {
  fireEvent.mouseDown(layer(), { clientX: from[0], clientY: from[1] });
  fireEvent.mouseMove(layer(), { clientX: to[0], clientY: to[1] });
  if (release) fireEvent.mouseUp(layer(), { clientX: to[0], clientY: to[1] });
  await settle();
}

// The editor's crop is drawn from the screenshot at the selection, so its source rectangle is the
// selection. It is made with the first frame that draws something: a stroke begun on the preview.
function cropSelection() {
  const preview = screen.getByTestId('preview') as HTMLCanvasElement;
  fireEvent.mouseDown(preview, { clientX: 1, clientY: 1 });
  fireEvent.mouseMove(preview, { clientX: 4, clientY: 4 });
  const frame = contextOf(preview).calls.find((c) => c.op === 'drawImage')!.args[0] as HTMLCanvasElement;
  const fromScreenshot = contextOf(frame).calls.find((c) => c.op === 'drawImage')!.args[0] as HTMLCanvasElement;
  const [sx, sy, sw, sh] = contextOf(fromScreenshot).calls.find((c) => c.op === 'drawImage')!.args.slice(1) as number[];
  return { x: sx, y: sy, w: sw, h: sh };
}

const HINT = 'Alanı seçmek için sürükle · Esc iptal';

describe('OverlayView between captures', () => {
  it('waits without drawing or showing while no capture is open, and begins with capture-start', async () => {
    const shell = fakeNative();
    shell.on('get_settings', () => ({ quality: 'png' }));
    let open = false;
    shell.on('overlay_info', () => (open ? info() : fail({ code: 'CAPTURE', message: 'Yakalama yok' })));
    render(<OverlayView index={1} />);
    await frames();
    expect(screen.getByTestId('overlay-view').childElementCount).toBe(0);
    expect(shell.names().filter((n) => n.startsWith('plugin:window') || n === 'js_log')).toEqual([]);
    open = true;
    await shell.emit('capture-start');
    await frames();
    expect(screen.getByText(HINT)).toBeTruthy();
    expect(shell.names()).toContain('plugin:window|show');
  });

  it('ends with capture-end, letting the screenshot go, and the next capture starts afresh', async () => {
    const revoke = vi.spyOn(URL, 'revokeObjectURL');
    const shell = await open();
    await drag([10, 10], [60, 60]);
    expect(screen.getByTestId('editor-view')).toBeTruthy();
    await shell.emit('capture-end');
    expect(revoke).toHaveBeenCalledTimes(1);
    expect(screen.getByTestId('overlay-view').childElementCount).toBe(0);
    await shell.emit('capture-start');
    await frames();
    expect(screen.queryByTestId('editor-view')).toBeNull();
    expect(screen.getByText(HINT)).toBeTruthy();
    // The new capture's own screenshot, fetched as it opens.
    expect(shell.callsTo('overlay_image')).toHaveLength(2);
  });
});

describe('OverlayView loading', () => {
  it.each([
    [true, ['plugin:window|show', 'plugin:window|set_focus']],
    [false, ['plugin:window|show']],
  ])('primary %s: reads the record, shows the window once painted, logs the sizes', async (isPrimary, windowCalls) => {
    const shell = await open(info({ isPrimary }));
    expect(shell.callsTo('overlay_info').map((c) => c.body)).toEqual([{ index: 1 }, { index: 1 }]);
    expect(shell.callsTo('js_log').map((c) => c.body)).toEqual([
      { level: 'info', message: `overlay 1: görsel 1920x1080, pencere ${innerWidth}x${innerHeight}, dpr ${devicePixelRatio}` },
    ]);
    expect(shell.names().filter((n) => n.startsWith('plugin:window'))).toEqual(windowCalls);
    expect(screen.getByText(HINT)).toBeTruthy();
  });

  it('fetches the screenshot as the capture opens, so the editor has it at the release', async () => {
    const shell = await open();
    expect(shell.callsTo('overlay_image').map((c) => c.body)).toEqual([{ index: 1 }]);
    expect(decode).toHaveBeenCalledTimes(1);
    await drag([10, 10], [60, 60]);
    expect(shell.callsTo('overlay_image')).toHaveLength(1);
    expect(screen.getByTestId('editor-view')).toBeTruthy();
  });

  it('opens the editor and hands over before its pixels come; Enter then waits for them and uploads that region', async () => {
    const shell = fakeNative();
    const image = deferred<Uint8Array>();
    shell.on('overlay_info', () => info());
    shell.on('overlay_image', () => image.promise);
    shell.on('get_settings', () => ({ quality: 'png' }));
    shell.on('upload_bytes', () => ({ link: 'x' }));
    render(<OverlayView index={1} />);
    await frames();
    const shown = shell.callsTo('plugin:window|show').length;
    await shell.emit('overlay-selection', { x: 50, y: 40, w: 100, h: 50 });
    await frames();
    // The native picture is under the clear region: the editor listens without the screenshot.
    expect(screen.getByTestId('editor-view')).toBeTruthy();
    expect(shell.callsTo('plugin:window|show')).toHaveLength(shown + 1);
    fireEvent.keyDown(window, { key: 'Enter' });
    await settle();
    expect(shell.callsTo('upload_bytes')).toHaveLength(0);
    image.resolve(new Uint8Array([1]));
    await frames();
    expect(shell.callsTo('upload_bytes')).toHaveLength(1);
    expect(cropSelection()).toEqual({ x: 50, y: 40, w: 100, h: 50 });
  });

  it('shows a refused record as the error, logs it and still cancels on Escape', async () => {
    const shell = fakeNative();
    shell.on('get_settings', () => ({ quality: 'png' }));
    let calls = 0;
    // The first answer is the page's look at start-up; the capture's own comes after capture-start.
    shell.on('overlay_info', () => (calls++ === 0 ? info() : fail({ code: 'CAPTURE', message: 'Yakalama yok' })));
    render(<OverlayView index={4} />);
    await frames();
    expect(screen.getByText('Yakalama yok')).toBeTruthy();
    expect(shell.callsTo('js_log').map((c) => c.body)).toEqual([{ level: 'error', message: 'overlay 4: Yakalama yok' }]);
    expect(shell.names()).toContain('plugin:window|show');
    fireEvent.keyDown(window, { key: 'Escape' });
    await settle();
    expect(shell.callsTo('overlay_cancel')).toHaveLength(1);
  });

  it('shows an undecodable screenshot as an error with the byte count in the log', async () => {
    decode.mockRejectedValue(new Error('EncodingError'));
    const shell = await open();
    expect(screen.getByText('Ekran görüntüsü çözülemedi')).toBeTruthy();
    expect(shell.callsTo('js_log').map((c) => c.body)).toContainEqual({
      level: 'error',
      message: 'overlay 1: PNG decode başarısız (3 B)',
    });
  });

  it('cancels on Escape while still loading, and after leaving ignores the late answers', async () => {
    const shell = fakeNative();
    shell.on('get_settings', () => ({ quality: 'png' }));
    const record = deferred<OverlayInfo>();
    let calls = 0;
    shell.on('overlay_info', () => (calls++ === 0 ? info() : record.promise));
    const view = render(<OverlayView index={1} />);
    await settle();
    fireEvent.keyDown(window, { key: 'Escape' });
    await settle();
    expect(shell.callsTo('overlay_cancel')).toHaveLength(1);
    view.unmount();
    record.resolve(info());
    await frames();
    expect(shell.names()).not.toContain('plugin:window|show');
  });
});

describe('OverlayView selection', () => {
  it.each([
    ['3 wide', [100, 100], [103, 200]],
    ['3 high', [100, 100], [300, 97]],
  ] as const)('drops a drag %s and brings the hint back', async (_what, from, to) => {
    await open();
    await drag([...from], [...to]);
    expect(screen.queryByTestId('editor-view')).toBeNull();
    expect(screen.getByText('Alanı seçmek için sürükle · Esc iptal')).toBeTruthy();
  });

  it.each([
    ['4 x 4', [100, 100], [104, 104], { x: 100, y: 100, w: 4, h: 4 }],
    ['backwards', [300, 250], [100, 50], { x: 100, y: 50, w: 200, h: 200 }],
  ] as const)('opens the editor for a %s drag', async (_what, from, to, want) => {
    await open();
    await drag([...from], [...to]);
    expect(screen.getByTestId('editor-view')).toBeTruthy();
    expect(cropSelection()).toEqual(want);
  });

  it('at scale 1.5 labels 8 x 8 during the drag but selects corners 2 and 9', async () => {
    await open(info({ scaleFactor: 1.5 }));
    await drag([1, 1], [6, 6], false);
    expect(screen.getByTestId('size-label').textContent).toBe('8 × 8');
    expect(screen.queryByText('Alanı seçmek için sürükle · Esc iptal')).toBeNull();
    fireEvent.mouseUp(layer(), { clientX: 6, clientY: 6 });
    await settle();
    expect(cropSelection()).toEqual({ x: 2, y: 2, w: 7, h: 7 });
  });

  it('maps one to one when the record has no scale factor', async () => {
    await open(info({ scaleFactor: null }));
    await drag([10, 10], [20, 30]);
    expect(cropSelection()).toEqual({ x: 10, y: 10, w: 10, h: 20 });
  });

  it.each([
    [20, '4px'],
    [28, '4px'],
    [100, '76px'],
  ])('a box at top %i has its size label at %s', async (top, labelTop) => {
    await open();
    await drag([50, top], [150, top + 50], false);
    const box = screen.getByTestId('live-box');
    expect([box.style.left, box.style.top, box.style.width, box.style.height]).toEqual(['49px', `${top - 1}px`, '102px', '52px']);
    // Clear inside, over the native picture; outside the dim and a second darkening.
    expect(box.style.background).toBe('');
    expect(box.style.boxShadow.match(/9999px/g)).toHaveLength(2);
    expect(screen.getByTestId('size-label').style.top).toBe(labelTop);
  });

  it('keeps Escape cancelling under the editor', async () => {
    const shell = await open();
    await drag([10, 10], [60, 60]);
    fireEvent.keyDown(window, { key: 'Escape' });
    await settle();
    expect(shell.callsTo('overlay_cancel')).toHaveLength(1);
  });
});

describe('OverlayView with a selection made natively', () => {
  it('makes the editor ahead, unseen and deaf to keys, and the region only places it', async () => {
    const shell = await open();
    const ahead = screen.getByTestId('editor-ahead');
    expect(ahead.className).toContain('invisible');
    const bar = screen.getByTestId('toolbar');
    fireEvent.keyDown(window, { key: 'Enter' });
    fireEvent.keyDown(window, { key: 'c', ctrlKey: true });
    await settle();
    // Ctrl+C with no region would have ended the capture with nothing copied.
    const acted = ['upload_bytes', 'overlay_cancel', 'plugin:window|hide'];
    expect(shell.names().filter((n) => acted.includes(n) || n.startsWith('plugin:clipboard'))).toEqual([]);
    await shell.emit('overlay-selection', { x: 300, y: 200, w: 400, h: 300 });
    await frames();
    // The same editor, now seen: nothing was made afresh at the release.
    expect(screen.getByTestId('editor-view')).toBe(ahead);
    expect(screen.getByTestId('toolbar')).toBe(bar);
    expect(ahead.className).not.toContain('invisible');
    expect(screen.queryByTestId('selection-layer')).toBeNull();
  });

  it('opens the editor on the region it is given and shows its window once that is painted', async () => {
    const shell = await open();
    const shownBefore = shell.callsTo('plugin:window|show').length;
    await shell.emit('overlay-selection', { x: 300, y: 200, w: 400, h: 300 });
    await frames();
    expect(screen.getByTestId('editor-view')).toBeTruthy();
    expect(cropSelection()).toEqual({ x: 300, y: 200, w: 400, h: 300 });
    expect(shell.callsTo('plugin:window|show').length).toBe(shownBefore + 1);
  });

  // Regions ending at each edge and corner of the window: the editor and its toolbar render
  // without a React error.
  it.each([
    [1920, 1080],
    [3840, 2160],
  ])('renders regions ending at every edge and corner of %i x %i', async (width, height) => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    const w = 300;
    const h = 200;
    const corners: [number, number][] = [];
    for (const x of [0, (width - w) / 2, width - w]) for (const y of [0, (height - h) / 2, height - h]) corners.push([x, y]);
    for (const [x, y] of corners) {
      const shell = await open(info({ width, height }));
      await shell.emit('overlay-selection', { x, y, w, h });
      await frames();
      expect({ x, y, editor: screen.queryByTestId('toolbar') !== null }).toEqual({ x, y, editor: true });
      cleanup();
      restoreNative();
    }
    expect(errors).not.toHaveBeenCalled();
  });
});

describe('OverlayView rehearsal', () => {
  type Hook = { __ZEVRIK_REHEARSE__?: () => Promise<boolean> };
  const rehearse = () => (window as unknown as Hook).__ZEVRIK_REHEARSE__!();

  // What each DOM change showed: the hint, the editor's region, its toolbar.
  function watchStages() {
    const seen: string[] = [];
    const view = screen.getByTestId('overlay-view');
    const observer = new MutationObserver(() => {
      const stage = [
        view.textContent?.includes(HINT) ? 'hint' : '',
        screen.queryByTestId('editor-view') ? 'editor' : '',
        view.childElementCount === 0 ? 'empty' : '',
      ].join('');
      if (seen[seen.length - 1] !== stage) seen.push(stage);
    });
    observer.observe(view, { childList: true, subtree: true, attributes: true, characterData: true });
    return { seen, stop: () => observer.disconnect() };
  }

  function between() {
    const shell = fakeNative();
    shell.on('get_settings', () => ({ quality: 'png' }));
    let open = false;
    shell.on('overlay_info', () => (open ? info() : fail({ code: 'CAPTURE', message: 'Yakalama yok' })));
    shell.on('overlay_image', () => new Uint8Array([1, 2, 3]));
    render(<OverlayView index={1} />);
    return { shell, opens: () => (open = true) };
  }

  it('paints the hint, then the editor on a region, then nothing, and asks nothing of the program', async () => {
    const { shell } = between();
    await frames();
    const stages = watchStages();
    let answer: boolean | undefined;
    void rehearse().then((done) => (answer = done));
    while (answer === undefined) await frames();
    stages.stop();
    expect(answer).toBe(true);
    expect(stages.seen).toEqual(['hint', 'editor', 'empty']);
    const asked = shell.names().filter((n) => n !== 'js_log' && n !== 'overlay_info' && n !== 'get_settings');
    expect(asked.filter((n) => !n.startsWith('plugin:event'))).toEqual([]);
  });

  it('gives way to a capture that opens meanwhile, whose region and screenshot are its own', async () => {
    const { shell, opens } = between();
    await frames();
    let answer: boolean | undefined;
    void rehearse().then((done) => (answer = done));
    opens();
    await shell.emit('capture-start');
    while (answer === undefined) await frames();
    expect(screen.getByText(HINT)).toBeTruthy();
    expect(screen.queryByTestId('editor-view')).toBeNull();
    expect(shell.names()).toContain('plugin:window|show');
    await shell.emit('overlay-selection', { x: 300, y: 200, w: 400, h: 300 });
    await frames();
    expect(cropSelection()).toEqual({ x: 300, y: 200, w: 400, h: 300 });
  });
});
