import { useEffect, useRef, useState } from 'react';
import { commands } from '../commands';
import type { AfterUpload, ToastPayload } from '../records';
import { ownWindow, subscribeEvent } from '../shell/bridge';
import { openExternal, putClipboardText } from '../shell/plugins';
import { translate } from '../texts';
import { playBeep } from './toast/beep';

const COPIED_HIDE_MS = 400;

// The title says what the after-upload setting put on the clipboard, and claims nothing while
// the settings are not known or name a value this page does not know.
const UPLOADED_TITLE: Record<AfterUpload, string> = {
  link: 'toast.uploaded',
  image: 'toast.uploadedImage',
  both: 'toast.uploaded',
};
function uploadedTitleKey(afterUpload: string | undefined, copyFailed: boolean): string {
  if (copyFailed) return 'toast.copyFailed';
  return (afterUpload !== undefined && Object.hasOwn(UPLOADED_TITLE, afterUpload))
    ? UPLOADED_TITLE[afterUpload as AfterUpload]
    : 'toast.uploadedOnly';
}
const IDLE_HIDE_MS = 8000;
// A shown toast goes away by itself, so it neither stays for ever nor lands in the next capture.
const SHOWN_HIDE_MS = 8000;

function hide(): void {
  ownWindow()
    .hide()
    .catch(() => {});
}

export function ToastView() {
  const [payload, setPayload] = useState<ToastPayload | null>(null);
  const shownRef = useRef<ToastPayload | null>(null);
  const [copied, setCopied] = useState(false);
  const [openFailed, setOpenFailed] = useState(false);
  const [afterUpload, setAfterUpload] = useState<string | undefined>(undefined);
  const hideTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  // Counted from the moment the window is shown (the user's 8 s, however long the show took);
  // paused while the pointer is over the toast, and started anew when the pointer leaves.
  const autoHide = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const hovered = useRef(false);
  const startAutoHide = () => {
    clearTimeout(autoHide.current);
    if (!hovered.current) autoHide.current = setTimeout(hide, SHOWN_HIDE_MS);
  };

  useEffect(() => {
    let live = true;
    let unsubscribe: (() => void) | null = null;
    // Runs only until the first payload, while the window is hidden anyway.
    hideTimer.current = setTimeout(hide, IDLE_HIDE_MS);

    const receive = (p: ToastPayload) => {
      if (!live) return;
      // The same upload again: what the clipboard got is now known. Its toast says so (shown
      // again if it went away meanwhile), without a second beep.
      const prev = shownRef.current;
      shownRef.current = p;
      if (
        p.kind === 'uploaded' &&
        prev?.kind === 'uploaded' &&
        prev.image.id === p.image.id &&
        prev.link === p.link
      ) {
        setPayload(p);
        clearTimeout(autoHide.current);
        ownWindow().show().then(() => live && startAutoHide(), () => {});
        return;
      }
      // A new toast must not be hidden by the previous one's copy timer.
      clearTimeout(hideTimer.current);
      clearTimeout(autoHide.current);
      setPayload(p);
      setCopied(false);
      setOpenFailed(false);
      // A picture kept only in memory waits for the user: that toast stays until acted on.
      const shown = () => {
        if (live && p.kind !== 'unsaved') startAutoHide();
      };
      ownWindow().show().then(shown, shown);
      if (p.kind === 'uploaded') {
        commands.getSettings().then(
          (s) => {
            setAfterUpload(s.afterUpload);
            if (s.sound) playBeep();
          },
          () => {},
        );
      }
    };

    subscribeEvent<ToastPayload>('toast', receive).then(
      (stop) => (live ? (unsubscribe = stop) : stop()),
      () => {},
    );
    // The event for the payload that created this window went out before the page listened.
    commands.toastPayload().then(
      (p) => {
        if (p) receive(p);
      },
      () => {},
    );

    return () => {
      live = false;
      clearTimeout(hideTimer.current);
      clearTimeout(autoHide.current);
      unsubscribe?.();
    };
  }, []);

  const copy = async (link: string) => {
    await putClipboardText(link).catch(() => {});
    setCopied(true);
    clearTimeout(hideTimer.current);
    hideTimer.current = setTimeout(hide, COPIED_HIDE_MS);
  };

  // Where nothing opens the address the toast stays and says so, instead of just going away.
  const open = async (url: string) => {
    try {
      await openExternal(url);
    } catch {
      setOpenFailed(true);
      return;
    }
    hide();
  };

  // What comes of the retry (uploaded, queued, or kept again) arrives as the next toast.
  const retry = () => {
    hide();
    commands.retryUnsaved().catch(() => {});
  };

  return (
    <div
      data-testid="toast-view"
      className="h-full overflow-hidden"
      onMouseEnter={() => {
        hovered.current = true;
        clearTimeout(autoHide.current);
      }}
      onMouseLeave={() => {
        hovered.current = false;
        if (payload && payload.kind !== 'unsaved') startAutoHide();
      }}
    >
      {payload && (
        <div className="m-2 flex h-[104px] items-center gap-3 rounded-lg border border-border bg-card p-3 text-sm shadow-lg">
          {payload.kind === 'uploaded' ? (
            <>
              <img src={payload.image.thumb} alt="" className="h-16 w-16 shrink-0 rounded object-cover" />
              <div className="flex min-w-0 flex-1 flex-col">
                <div className="font-medium">{translate(uploadedTitleKey(afterUpload, payload.copyFailed === true))}</div>
                {openFailed ? (
                  <div className="truncate text-xs text-red-600" data-testid="open-failed">
                    {translate('toast.openFailed')}
                  </div>
                ) : (
                  <div className="truncate font-mono text-xs text-muted">{payload.link}</div>
                )}
                {payload.image.expiresAt && (
                  <div className="truncate text-[11px] text-muted">{translate('toast.retention')}</div>
                )}
                <div className="mt-1 flex gap-2 whitespace-nowrap text-xs">
                  <button type="button" className="rounded bg-primary px-2 py-0.5 text-white" onClick={() => void copy(payload.link)}>
                    {translate(copied ? 'toast.copied' : 'toast.copy')}
                  </button>
                  <button type="button" className="rounded border border-current px-2 py-0.5" onClick={() => void open(payload.image.url)}>
                    {translate('toast.open')}
                  </button>
                  <button type="button" className="rounded border border-current px-2 py-0.5" onClick={hide}>
                    {translate('toast.close')}
                  </button>
                </div>
              </div>
            </>
          ) : payload.kind === 'unsaved' ? (
            <div className="flex min-w-0 flex-col">
              <div className="font-medium">{translate('toast.unsaved')}</div>
              <div className="truncate text-xs text-muted">{payload.filename}</div>
              <div className="truncate text-[11px] text-muted" title={payload.reason}>
                {payload.reason}
              </div>
              <div className="mt-1 flex gap-2 text-xs">
                <button type="button" className="rounded bg-primary px-2 py-0.5 text-white" onClick={retry}>
                  {translate('toast.retry')}
                </button>
                <button type="button" className="rounded border border-current px-2 py-0.5" onClick={hide}>
                  {translate('toast.close')}
                </button>
              </div>
            </div>
          ) : (
            <div className="flex min-w-0 flex-col">
              <div className="font-medium">{translate(payload.reason === 'storage' ? 'main.queueTitle' : 'toast.queued')}</div>
              <div className="truncate text-xs text-muted">{payload.item.filename}</div>
              <div className="mt-1">
                <button type="button" className="rounded border border-current px-2 py-0.5 text-xs" onClick={hide}>
                  {translate('toast.close')}
                </button>
              </div>
            </div>
          )}
        </div>
      )}
    </div>
  );
}
