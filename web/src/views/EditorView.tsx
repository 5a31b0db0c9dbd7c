import { useCallback, useEffect, useLayoutEffect, useReducer, useRef, useState, type MouseEvent } from 'react';
import { canvasToBytes, renderFinal, type Point, type Rect } from '../annotations';
import { commands } from '../commands';
import { toText } from '../errors';
import { translate } from '../texts';
import type { EditorActions } from './overlay/actions';
import { editorReducer, initialEditorState } from './overlay/editorState';
import { Toolbar, toolbarMaxWidth, toolbarPlacement, type Size } from './overlay/Toolbar';

export type EditorProps = EditorActions & {
  // Null until the screenshot has decoded: the editor opens over the native picture without it.
  background: HTMLImageElement | null;
  // Null while the region is still being chosen: the editor is made ahead, unseen, so the
  // release only places the region and the toolbar.
  selection: Rect | null;
  scale: number;
};

function context2d(canvas: HTMLCanvasElement): CanvasRenderingContext2D {
  const ctx = canvas.getContext('2d');
  if (!ctx) throw new Error('2D canvas is not available');
  return ctx;
}

// A canvas keeps its pixels until the collector runs, which a page that stays loaded between
// captures may not do for a long while; a canvas sized to nothing lets them go at once.
function release(canvas: HTMLCanvasElement) {
  canvas.width = 0;
  canvas.height = 0;
}

// The selected rectangle of the screenshot, pixel for pixel.
function cropOf(background: HTMLImageElement, sel: Rect): HTMLCanvasElement {
  const crop = document.createElement('canvas');
  crop.width = sel.w;
  crop.height = sel.h;
  context2d(crop).drawImage(background, sel.x, sel.y, sel.w, sel.h, 0, 0, sel.w, sel.h);
  return crop;
}

function failureMessage(failure: unknown): string {
  if (typeof failure === 'object' && failure !== null && 'message' in failure && failure.message != null) {
    return toText(failure.message);
  }
  return toText(failure);
}

function fromInputField(target: EventTarget | null): boolean {
  return (
    target instanceof HTMLInputElement ||
    target instanceof HTMLTextAreaElement ||
    target instanceof HTMLSelectElement ||
    (target instanceof HTMLElement && target.isContentEditable)
  );
}

// The region's pixels, made when first needed (the first annotation, an action): an editor
// with nothing drawn shows the native picture through its clear canvas, so the release paints
// no copy of the region and need not wait for the screenshot's decode. `now` answers null until
// both the region and the decoded screenshot are there; `whenReady` waits for the screenshot.
// Released with the region or the editor.
function useCrop(background: HTMLImageElement | null, selection: Rect | null) {
  const source = useRef(background);
  const waiting = useRef<Array<() => void>>([]);
  const made = useRef<{ from: HTMLImageElement; canvas: HTMLCanvasElement } | null>(null);
  useLayoutEffect(() => {
    source.current = background;
    if (!background) return;
    waiting.current.forEach((wake) => wake());
    waiting.current = [];
  }, [background]);
  useLayoutEffect(
    () => () => {
      if (made.current) release(made.current.canvas);
      made.current = null;
    },
    [background, selection],
  );
  const now = useCallback((): HTMLCanvasElement | null => {
    const from = source.current;
    if (!selection || !from) return null;
    if (made.current?.from !== from) made.current = { from, canvas: cropOf(from, selection) };
    return made.current.canvas;
  }, [selection]);
  const whenReady = useCallback(async (): Promise<HTMLCanvasElement> => {
    while (!source.current) await new Promise<void>((wake) => waiting.current.push(wake));
    const region = now();
    if (!region) throw new Error('no region is chosen yet');
    return region;
  }, [now]);
  return { now, whenReady };
}

export function EditorView({ background, selection, scale, onUpload, onCopy, onSave, onCancel }: EditorProps) {
  const crop = useCrop(background, selection);
  const [state, dispatch] = useReducer(editorReducer, initialEditorState);
  const [busy, setBusy] = useState<string | null>(null);
  const busyRef = useRef(false);
  const [quality, setQuality] = useState('png');
  const preview = useRef<HTMLCanvasElement>(null);
  const bar = useRef<HTMLDivElement>(null);
  const [barSize, setBarSize] = useState<Size>({ width: 0, height: 0 });
  const { committed, progress } = state;

  useEffect(() => {
    commands.getSettings().then(
      (s) => setQuality(s.quality),
      () => {},
    );
  }, []);

  // The preview's pixels go with the capture.
  useEffect(() => {
    const canvas = preview.current;
    return () => {
      if (canvas) release(canvas);
    };
  }, []);

  useLayoutEffect(() => {
    const canvas = preview.current;
    if (!canvas || !selection) return;
    const drawn = progress ? [...committed, progress] : committed;
    // With nothing drawn it stays clear: the native picture under it is the region itself, and
    // no pixels are made. Sized only when the size changes, as sizing makes its pixels afresh.
    if (canvas.width !== selection.w || canvas.height !== selection.h) {
      canvas.width = selection.w;
      canvas.height = selection.h;
    } else if (drawn.length === 0) {
      context2d(canvas).clearRect(0, 0, canvas.width, canvas.height);
    }
    const region = drawn.length === 0 ? null : crop.now();
    if (!region) return;
    const frame = renderFinal(region, drawn, scale);
    context2d(canvas).drawImage(frame, 0, 0);
    release(frame);
  }, [crop, background, selection, committed, progress, scale]);

  const encodeFinal = async (as: Parameters<typeof canvasToBytes>[1]) => {
    const final = renderFinal(await crop.whenReady(), committed, scale);
    try {
      return await canvasToBytes(final, as);
    } finally {
      release(final);
    }
  };

  // The bar's size is known only once laid out (its labels, its rows when wrapped); measured before
  // the paint, so it never shows at a place it does not fit.
  useLayoutEffect(() => {
    const el = bar.current;
    if (!el) return;
    const width = el.offsetWidth;
    const height = el.offsetHeight;
    if (width !== barSize.width || height !== barSize.height) setBarSize({ width, height });
  });

  const upload = async () => {
    if (busyRef.current) return;
    busyRef.current = true;
    setBusy(translate('overlay.uploading'));
    try {
      await onUpload(await encodeFinal(quality));
      // On success the native side closes this window; the busy text stays until then.
    } catch (failure) {
      busyRef.current = false;
      setBusy(null);
      alert(failureMessage(failure));
    }
  };

  // An encoder that yields nothing still ends the copy, with nothing on the clipboard.
  const copy = async () => {
    const png = await encodeFinal('png').then(
      (e) => e.bytes,
      () => null,
    );
    await onCopy(png);
  };

  const save = async () => {
    await onSave(await encodeFinal(quality));
  };

  const latest = useRef({ upload, copy, save, open: selection !== null });
  useLayoutEffect(() => {
    latest.current = { upload, copy, save, open: selection !== null };
  });

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (!latest.current.open) return;
      const withCtrl = e.ctrlKey || e.metaKey;
      const letter = e.key.toLowerCase();
      if (e.key === 'Enter' && !fromInputField(e.target)) {
        // Otherwise Enter would also click whichever toolbar button has the focus.
        e.preventDefault();
        void latest.current.upload();
      } else if (withCtrl && letter === 'z') {
        e.preventDefault();
        dispatch({ kind: 'undo' });
      } else if (withCtrl && !e.altKey && (letter === 'c' || letter === 's')) {
        // The copy and save buttons; a held key does it once, not once per repeat.
        e.preventDefault();
        if (e.repeat) return;
        void (letter === 'c' ? latest.current.copy() : latest.current.save());
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  const cropPoint = (e: MouseEvent<HTMLCanvasElement>): Point => {
    const box = e.currentTarget.getBoundingClientRect();
    return { x: Math.round((e.clientX - box.left) * scale), y: Math.round((e.clientY - box.top) * scale) };
  };

  const press = (e: MouseEvent<HTMLCanvasElement>) => {
    const at = cropPoint(e);
    dispatch({ kind: 'press', at });
    if (state.tool !== 'text') return;
    const text = prompt(translate('overlay.textPrompt'));
    if (text) dispatch({ kind: 'add', annotation: { type: 'text', at, text, color: state.color, size: 20 } });
  };

  const chosen = selection ?? { x: 0, y: 0, w: 0, h: 0 };
  const region = { left: chosen.x / scale, top: chosen.y / scale, width: chosen.w / scale, height: chosen.h / scale };
  const win = { width: window.innerWidth, height: window.innerHeight };
  const place = toolbarPlacement(region, barSize, win);

  return (
    <div
      className={`absolute inset-0 overflow-hidden select-none ${selection ? '' : 'invisible pointer-events-none'}`}
      data-testid={selection ? 'editor-view' : 'editor-ahead'}
    >
      {/* The frozen picture, its dim, the region's second darkening outside and its white
          edge are painted natively under this page, as during the drag, so nothing changes
          when the editor opens and its first frame paints only the toolbar. */}
      <canvas
        ref={preview}
        data-testid="preview"
        className="absolute cursor-crosshair"
        style={region}
        onMouseDown={press}
        onMouseMove={(e) => progress && dispatch({ kind: 'move', at: cropPoint(e) })}
        onMouseUp={() => dispatch({ kind: 'release' })}
      />
      <Toolbar
        left={place.left}
        top={place.top}
        maxWidth={toolbarMaxWidth(win.width)}
        barRef={bar}
        state={state}
        busy={busy}
        dispatch={dispatch}
        onUpload={() => void upload()}
        onCopy={() => void copy()}
        onSave={() => void save()}
        onCancel={() => void onCancel()}
      />
    </div>
  );
}
