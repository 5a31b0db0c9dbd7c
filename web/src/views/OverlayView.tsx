import { useEffect, useMemo, useState } from 'react';
import { commands, type LogLevel } from '../commands';
import { errorText } from '../errors';
import type { Rect } from '../annotations';
import type { OverlayInfo } from '../records';
import { ownWindow, subscribeEvent } from '../shell/bridge';
import { EditorView } from './EditorView';
import { editorActions, type EditorActions } from './overlay/actions';
import { SelectionLayer } from './overlay/SelectionLayer';

function log(level: LogLevel, message: string): void {
  commands.jsLog(level, message).catch(() => {});
}

function scaleOf(info: OverlayInfo | null): number {
  const s = info?.scaleFactor;
  return typeof s === 'number' && s > 0 ? s : 1;
}

function useEscapeCancels(): void {
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') void commands.overlayCancel();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);
}

function afterPaint(then: () => void): void {
  const frame = typeof requestAnimationFrame === 'function' ? requestAnimationFrame : (f: () => void) => setTimeout(f, 16);
  frame(() => frame(then));
}

// The window and this page live on between captures. A capture number, or null between
// captures: each "capture-start" begins a new one, "capture-end" ends it. A page built while a
// capture is open missed its start; a record that answers tells it so.
function useCaptureSession(index: number): number | null {
  const [session, setSession] = useState<number | null>(null);
  useEffect(() => {
    let live = true;
    let next = 0;
    const stops: Array<() => void> = [];
    const keep = (stop: () => void) => (live ? stops.push(stop) : stop());
    subscribeEvent('capture-start', () => live && setSession(++next)).then(keep, () => {});
    subscribeEvent('capture-end', () => live && setSession(null)).then(keep, () => {});
    commands.overlayInfo(index).then(
      () => live && setSession((s) => s ?? ++next),
      () => {},
    );
    return () => {
      live = false;
      stops.forEach((stop) => stop());
    };
  }, [index]);
  return session;
}

// This capture's record. The native side shows the window with the frozen picture; once the
// page has painted its own dim over it, the page shows the window too, which hands the dim over.
function useCaptureRecord(index: number, session: number | null) {
  const [info, setInfo] = useState<OverlayInfo | null>(null);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    setInfo(null);
    setError(null);
    if (session === null) return;
    let live = true;
    const win = ownWindow();
    const show = () => win.show().catch(() => {});
    commands.overlayInfo(index).then(
      (record) => {
        if (!live) return;
        setInfo(record);
        afterPaint(async () => {
          if (!live) return;
          await show();
          log(
            'info',
            `overlay ${index}: görsel ${record.width}x${record.height}, ` +
              `pencere ${window.innerWidth}x${window.innerHeight}, dpr ${window.devicePixelRatio}`,
          );
          // Only the primary monitor's overlay takes the keyboard.
          if (record.isPrimary && live) await win.setFocus().catch(() => {});
        });
      },
      (failure: unknown) => {
        if (!live) return;
        const text = errorText(failure);
        setError(text);
        void show();
        log('error', `overlay ${index}: ${text}`);
      },
    );
    return () => {
      live = false;
    };
  }, [index, session]);

  return { info, error, setError };
}

// The native side holds the pointer until a region is chosen and draws the drag itself, from
// its first motion, also before this page is ready; the region arrives here once the page has
// shown itself. The native side keeps the region on screen, and the keys typed meanwhile, until
// the editor is painted (useShowWhenEditing).
function useNativeSelection(session: number | null, onSelect: (selection: Rect) => void) {
  useEffect(() => {
    if (session === null) return;
    let live = true;
    let stop: (() => void) | null = null;
    subscribeEvent<Rect>('overlay-selection', (selection) => {
      if (live) onSelect(selection);
    }).then(
      (s) => (live ? (stop = s) : s()),
      () => {},
    );
    return () => {
      live = false;
      stop?.();
    };
  }, [session, onSelect]);
}

// Showing the window once the editor is painted tells the native side that the editor listens:
// it hands over the picture and the keys held since the release.
function useShowWhenEditing(editing: boolean) {
  useEffect(() => {
    if (!editing) return;
    let live = true;
    afterPaint(() => {
      if (live) ownWindow().show().catch(() => {});
    });
    return () => {
      live = false;
    };
  }, [editing]);
}

// The screenshot's pixels, fetched and decoded as the capture opens, for the editor's drawing and
// output; the editor opens without waiting for them.
function useScreenshot(index: number, wanted: boolean, onError: (text: string) => void) {
  const [image, setImage] = useState<HTMLImageElement | null>(null);

  useEffect(() => {
    setImage(null);
    if (!wanted) return;
    let live = true;
    let url: string | null = null;
    let element: HTMLImageElement | null = null;
    commands.overlayImage(index).then(
      async (bytes) => {
        if (!live) return;
        url = URL.createObjectURL(new Blob([bytes as Uint8Array<ArrayBuffer>], { type: 'image/png' }));
        element = new Image();
        element.src = url;
        try {
          await element.decode();
        } catch {
          if (live) {
            onError('Ekran görüntüsü çözülemedi');
            log('error', `overlay ${index}: PNG decode başarısız (${bytes.length} B)`);
          }
          return;
        }
        if (live) setImage(element);
      },
      (failure: unknown) => {
        if (!live) return;
        const text = errorText(failure);
        onError(text);
        log('error', `overlay ${index}: ${text}`);
      },
    );
    return () => {
      live = false;
      if (url) URL.revokeObjectURL(url);
      // Lets the decoded pixels go now rather than at the next garbage collection.
      if (element) element.src = '';
    };
  }, [index, wanted, onError]);

  return image;
}

// A fresh page has never painted, and its first capture paid for it: the engine's first frame
// at full screen, the editor's code run for the first time, its toolbar's first paint. So the
// native side maps the window of a page just loaded once, off the screen, and asks it to
// rehearse: the hint, then the editor on a region, then nothing again, each painted. It
// answers true when done; a capture that starts meanwhile takes precedence.
const REHEARSAL_REGION: Rect = { x: 120, y: 120, w: 320, h: 200 };
type Rehearsal = 'hint' | 'editor' | null;
type RehearsalHook = { __ZEVRIK_REHEARSE__?: () => Promise<boolean> };

const NEXT_STAGE: Record<'hint' | 'editor', Rehearsal> = { hint: 'editor', editor: null };

function useRehearsal(): Rehearsal {
  const [run, setRun] = useState<{ stage: Rehearsal; done: (ok: boolean) => void } | null>(null);
  useEffect(() => {
    const hook = window as unknown as RehearsalHook;
    hook.__ZEVRIK_REHEARSE__ = () => new Promise<boolean>((done) => setRun({ stage: 'hint', done }));
    return () => {
      delete hook.__ZEVRIK_REHEARSE__;
    };
  }, []);
  // Each stage is on the page before its frames are waited for; the last one, nothing, too.
  useEffect(() => {
    if (!run) return;
    let live = true;
    afterPaint(() => {
      if (!live) return;
      if (run.stage === null) {
        setRun(null);
        run.done(true);
      } else {
        setRun({ stage: NEXT_STAGE[run.stage], done: run.done });
      }
    });
    return () => {
      live = false;
    };
  }, [run]);
  return run?.stage ?? null;
}

const rehearsalActions: EditorActions = {
  onUpload: () => Promise.resolve(),
  onCopy: () => Promise.resolve(),
  onSave: () => Promise.resolve(),
  onCancel: () => Promise.resolve(),
};

export function OverlayView({ index }: { index: number }) {
  useEscapeCancels();
  const session = useCaptureSession(index);
  const { info, error, setError } = useCaptureRecord(index, session);
  const [selection, setSelection] = useState<Rect | null>(null);
  const actions = useMemo(() => editorActions(), []);
  const image = useScreenshot(index, session !== null, setError);
  const scale = scaleOf(info);

  useEffect(() => setSelection(null), [session]);
  useNativeSelection(session, setSelection);
  useShowWhenEditing(session !== null && error === null && selection !== null);

  const rehearsal = useRehearsal();

  let content = null;
  if (session === null) {
    content =
      rehearsal === null ? null : (
        <>
          <EditorView
            background={null}
            selection={rehearsal === 'editor' ? REHEARSAL_REGION : null}
            scale={1}
            {...rehearsalActions}
          />
          {rehearsal === 'hint' ? <SelectionLayer scale={1} onSelect={() => {}} /> : null}
        </>
      );
  } else if (error !== null) {
    content = <div className="absolute inset-0 flex items-center justify-center bg-black/70 text-white">{error}</div>;
  } else {
    // Made as the capture opens, unseen until the region comes; the screenshot's pixels join it
    // when decoded (the native picture is under it meanwhile).
    content = (
      <>
        <EditorView background={image} selection={selection} scale={scale} {...actions} />
        {selection ? null : <SelectionLayer scale={scale} onSelect={setSelection} />}
      </>
    );
  }

  return (
    <div data-testid="overlay-view" data-index={index} className="fixed inset-0 overflow-hidden select-none">
      {content}
    </div>
  );
}
