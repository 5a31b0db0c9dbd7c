import { useEffect, useMemo, useState } from 'react';
import { commands, type LogLevel } from '../commands';
import { errorText } from '../errors';
import type { Rect } from '../annotations';
import type { OverlayInfo } from '../records';
import { ownWindow } from '../shell/bridge';
import { EditorView } from './EditorView';
import { editorActions } from './overlay/actions';
import { SelectionLayer } from './overlay/SelectionLayer';

type Loaded = { info: OverlayInfo; image: HTMLImageElement };

function log(level: LogLevel, message: string): void {
  commands.jsLog(level, message).catch(() => {});
}

function scaleOf(info: OverlayInfo): number {
  const s = info.scaleFactor;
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

// Loads this monitor's record and screenshot, then shows the window; the native side created it
// hidden so nothing half-drawn ever covers the screen.
function useCapture(index: number) {
  const [loaded, setLoaded] = useState<Loaded | null>(null);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    let live = true;
    let url: string | null = null;
    const win = ownWindow();
    const show = () => win.show().catch(() => {});

    const fail = (text: string, logLine: string) => {
      setError(text);
      void show();
      log('error', logLine);
    };

    Promise.all([commands.overlayInfo(index), commands.overlayImage(index)]).then(
      async ([info, bytes]) => {
        if (!live) return;
        url = URL.createObjectURL(new Blob([bytes as Uint8Array<ArrayBuffer>], { type: 'image/png' }));
        const image = new Image();
        image.src = url;
        try {
          await image.decode();
        } catch {
          if (live) fail('Ekran görüntüsü çözülemedi', `overlay ${index}: PNG decode başarısız (${bytes.length} B)`);
          return;
        }
        if (!live) return;
        log(
          'info',
          `overlay ${index}: görsel ${image.naturalWidth}x${image.naturalHeight}, ` +
            `pencere ${window.innerWidth}x${window.innerHeight}, dpr ${window.devicePixelRatio}`,
        );
        setLoaded({ info, image });
        await show();
        // Only the primary monitor's overlay takes the keyboard.
        if (info.isPrimary) await win.setFocus().catch(() => {});
      },
      (failure: unknown) => {
        if (!live) return;
        const text = errorText(failure);
        fail(text, `overlay ${index}: ${text}`);
      },
    );

    return () => {
      live = false;
      if (url) URL.revokeObjectURL(url);
    };
  }, [index]);

  return { loaded, error };
}

export function OverlayView({ index }: { index: number }) {
  useEscapeCancels();
  const { loaded, error } = useCapture(index);
  const [selection, setSelection] = useState<Rect | null>(null);
  const actions = useMemo(() => editorActions(), []);

  let content;
  if (error !== null) {
    content = <div className="absolute inset-0 flex items-center justify-center bg-black/70 text-white">{error}</div>;
  } else if (!loaded) {
    content = <div className="absolute inset-0 bg-black/40" />;
  } else if (selection) {
    content = <EditorView background={loaded.image} selection={selection} scale={scaleOf(loaded.info)} {...actions} />;
  } else {
    content = <SelectionLayer src={loaded.image.src} scale={scaleOf(loaded.info)} onSelect={setSelection} />;
  }

  return (
    <div data-testid="overlay-view" data-index={index} className="fixed inset-0 overflow-hidden select-none">
      {content}
    </div>
  );
}
