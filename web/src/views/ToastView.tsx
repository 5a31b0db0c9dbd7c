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
function uploadedTitleKey(afterUpload: string | undefined): string {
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
  const [copied, setCopied] = useState(false);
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
      // A new toast must not be hidden by the previous one's copy timer.
      clearTimeout(hideTimer.current);
      clearTimeout(autoHide.current);
      setPayload(p);
      setCopied(false);
      const shown = () => {
        if (live) startAutoHide();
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

  const open = (url: string) => {
    void openExternal(url);
    hide();
  };

  return (
    <div
      data-testid="toast-view"
      className="h-full"
      onMouseEnter={() => {
        hovered.current = true;
        clearTimeout(autoHide.current);
      }}
      onMouseLeave={() => {
        hovered.current = false;
        if (payload) startAutoHide();
      }}
    >
      {payload && (
        <div className="m-2 flex h-[104px] items-center gap-3 rounded-lg border border-border bg-card p-3 text-sm shadow-lg">
          {payload.kind === 'uploaded' ? (
            <>
              <img src={payload.image.thumb} alt="" className="h-16 w-16 shrink-0 rounded object-cover" />
              <div className="flex min-w-0 flex-1 flex-col">
                <div className="font-medium">{translate(uploadedTitleKey(afterUpload))}</div>
                <div className="truncate font-mono text-xs text-muted">{payload.link}</div>
                {payload.image.expiresAt && (
                  <div className="truncate text-[11px] text-muted">{translate('toast.retention')}</div>
                )}
                <div className="mt-1 flex gap-2 text-xs">
                  <button type="button" className="rounded bg-primary px-2 py-0.5 text-white" onClick={() => void copy(payload.link)}>
                    {translate(copied ? 'toast.copied' : 'toast.copy')}
                  </button>
                  <button type="button" className="rounded border border-current px-2 py-0.5" onClick={() => open(payload.image.url)}>
                    {translate('toast.open')}
                  </button>
                  <button type="button" className="rounded border border-current px-2 py-0.5" onClick={hide}>
                    {translate('toast.close')}
                  </button>
                </div>
              </div>
            </>
          ) : (
            <div className="flex min-w-0 flex-col">
              <div className="font-medium">{translate('toast.queued')}</div>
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
