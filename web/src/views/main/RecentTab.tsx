import { useCallback, useEffect, useRef, useState } from 'react';
import { commands } from '../../commands';
import { errorText } from '../../errors';
import type { ImageDto, QueueItem } from '../../records';
import { openExternal, putClipboardText } from '../../shell/plugins';
import { translate } from '../../texts';
import { useNativeEvent } from './useNativeEvent';

const COPIED_MARK_MS = 1200;
// How long a deleted card waits, with its undo button, before the request goes out.
export const DELETE_UNDO_MS = 5000;
// attempts is set to 3 and then counted when the service refuses an item, so only a refusal
// gets past 3.
const REFUSED_ATTEMPTS = 3;

function queueFailedKey(item: QueueItem): string {
  return item.attempts > REFUSED_ATTEMPTS ? 'main.queueRefused' : 'main.queueFailed';
}

export function formatImageLine(image: Pick<ImageDto, 'createdAt' | 'viewCount'>): string {
  const when = new Date(image.createdAt).toLocaleString('tr-TR');
  return `${when} · ${String(image.viewCount)} ${translate('main.views')}`;
}

// A narrow card breaks the line between the date and the view count, never inside either.
function ImageLine({ image }: { image: ImageDto }) {
  const [when, views] = formatImageLine(image).split(' · ');
  return (
    <span className="flex flex-wrap gap-x-1 text-xs text-muted" data-testid="image-line">
      <span className="whitespace-nowrap">{`${when} `}</span>
      <span className="whitespace-nowrap">{`· ${views}`}</span>
    </span>
  );
}

export function RecentTab({ hotkey }: { hotkey: string }) {
  const [images, setImages] = useState<ImageDto[]>([]);
  const [nextCursor, setNextCursor] = useState<string | null>(null);
  const [queue, setQueue] = useState<QueueItem[]>([]);
  const [error, setError] = useState<string | null>(null);
  const [copiedId, setCopiedId] = useState<string | null>(null);
  const timers = useRef(new Set<ReturnType<typeof setTimeout>>());
  // Cards deleted but not yet sent: the card keeps its place, so the next one never slides
  // under the pointer, and offers "Geri al" until its timer sends the request.
  const [deleting, setDeleting] = useState<ReadonlySet<string>>(new Set());
  const pendingDeletes = useRef(new Map<string, ReturnType<typeof setTimeout>>());

  // Answers apply in the order they arrive; a late first page replaces appended ones.
  const loadPage = useCallback((cursor: string | null) => {
    commands.recentUploads(cursor).then(
      (reply) => {
        setImages((shown) => (cursor ? [...shown, ...reply.items] : reply.items));
        setNextCursor(reply.nextCursor);
        setError(null);
      },
      (failure: unknown) => setError(errorText(failure)),
    );
  }, []);

  const loadQueue = useCallback(() => {
    commands.queueList().then(setQueue, () => {});
  }, []);

  useEffect(() => {
    loadPage(null);
    loadQueue();
  }, [loadPage, loadQueue]);

  useEffect(() => {
    const pending = timers.current;
    const deletes = pendingDeletes.current;
    return () => {
      for (const timer of pending) clearTimeout(timer);
      pending.clear();
      // Leaving the tab does not take back a delete: what waits goes out now.
      for (const [id, timer] of deletes) {
        clearTimeout(timer);
        commands.deleteUpload(id).catch(() => {});
      }
      deletes.clear();
    };
  }, []);

  // The page outlives the hidden window and an upload sends no event, so both lists are
  // fetched again whenever the window comes back into view.
  const [shown, setShown] = useState(() => document.visibilityState !== 'hidden');
  useEffect(() => {
    const onVisibility = () => {
      setShown(document.visibilityState !== 'hidden');
      if (document.visibilityState !== 'visible') return;
      loadQueue();
      loadPage(null);
    };
    document.addEventListener('visibilitychange', onVisibility);
    return () => document.removeEventListener('visibilitychange', onVisibility);
  }, [loadPage, loadQueue]);

  // The queue pass sends this every minute, all day: a hidden window does not listen (the
  // native side then wakes no page for it) and leaves it to the next showing, which reloads
  // both lists, instead of asking the service for a list nobody sees.
  useNativeEvent(
    'queue-changed',
    () => {
      loadQueue();
      loadPage(null);
    },
    shown,
  );

  // A failed clipboard write rejects out of here and reaches the rejection hook.
  async function copy(image: ImageDto) {
    await putClipboardText(image.direct);
    setCopiedId(image.id);
    const timer = setTimeout(() => {
      timers.current.delete(timer);
      setCopiedId(null);
    }, COPIED_MARK_MS);
    timers.current.add(timer);
  }

  function markDeleting(id: string, on: boolean) {
    setDeleting((shown) => {
      const next = new Set(shown);
      if (on) next.add(id);
      else next.delete(id);
      return next;
    });
  }

  // A second press on a card that already waits changes nothing.
  function askDelete(id: string) {
    if (pendingDeletes.current.has(id)) return;
    pendingDeletes.current.set(
      id,
      setTimeout(() => {
        pendingDeletes.current.delete(id);
        void remove(id);
      }, DELETE_UNDO_MS),
    );
    markDeleting(id, true);
  }

  function undoDelete(id: string) {
    clearTimeout(pendingDeletes.current.get(id));
    pendingDeletes.current.delete(id);
    markDeleting(id, false);
  }

  // The card goes either way; a failed delete comes back with the next first-page load.
  async function remove(id: string) {
    try {
      await commands.deleteUpload(id);
    } catch (failure) {
      setError(errorText(failure));
    }
    setImages((shown) => shown.filter((image) => image.id !== id));
    markDeleting(id, false);
  }

  return (
    <div className="flex flex-col gap-4 p-4">
      {queue.length > 0 && (
        <section className="rounded-md border border-amber-400 bg-amber-400/10 p-3" data-testid="queue-box">
          <div className="flex items-center justify-between gap-2">
            <h2 className="font-medium">{`${translate('main.queueTitle')} (${queue.length})`}</h2>
            <button
              type="button"
              className="rounded px-2 py-1 text-sm hover:bg-border"
              onClick={() => void commands.queueRetry().then(loadQueue)}
            >
              {translate('main.queueRetry')}
            </button>
          </div>
          <ul className="mt-2 flex flex-col gap-1">
            {queue.map((item) => (
              <li key={item.id} className="flex items-center gap-2 text-sm">
                <span className="min-w-0 flex-1 truncate">{item.filename}</span>
                {item.failed && (
                  <span className="text-red-600" title={item.lastError ?? undefined}>
                    {translate(queueFailedKey(item))}
                  </span>
                )}
                <button type="button" className="underline" onClick={() => void commands.queueRemove(item.id)}>
                  {translate('main.queueRemove')}
                </button>
              </li>
            ))}
          </ul>
        </section>
      )}

      {error !== null && <p className="text-red-600">{error}</p>}

      {images.length === 0 && error === null && (
        <p className="text-muted">{translate('main.recentEmpty', { hotkey })}</p>
      )}

      {images.length > 0 && (
        <ul className="grid grid-cols-2 gap-3 sm:grid-cols-3 md:grid-cols-4" data-testid="image-grid">
          {images.map((image) => (
            <li key={image.id} className="overflow-hidden rounded-md border border-border bg-card" data-testid="image-card">
              <button
                type="button"
                className={`block w-full ${deleting.has(image.id) ? 'opacity-30' : ''}`}
                onClick={() => void openExternal(image.url)}
              >
                <img src={image.thumb} alt="" className="aspect-square w-full object-cover" />
              </button>
              <div className="flex flex-col gap-1 p-2">
                <ImageLine image={image} />
                {deleting.has(image.id) ? (
                  // Undo sits where "Kopyala" was: a second press on "Sil" meets only the text.
                  <div className="flex gap-2 text-sm">
                    <button type="button" className="rounded px-2 py-0.5 underline hover:bg-border" onClick={() => undoDelete(image.id)}>
                      {translate('main.undoDelete')}
                    </button>
                    <span className="px-2 py-0.5 text-muted">{translate('main.deleting')}</span>
                  </div>
                ) : (
                  <div className="flex gap-2 text-sm">
                    <button type="button" className="rounded px-2 py-0.5 hover:bg-border" onClick={() => void copy(image)}>
                      {translate(copiedId === image.id ? 'main.copied' : 'main.copy')}
                    </button>
                    <button
                      type="button"
                      className="rounded px-2 py-0.5 text-red-600 hover:bg-border"
                      onClick={() => askDelete(image.id)}
                    >
                      {translate('main.delete')}
                    </button>
                  </div>
                )}
              </div>
            </li>
          ))}
        </ul>
      )}

      {typeof nextCursor === 'string' && nextCursor !== '' && (
        <button
          type="button"
          className="self-center rounded border border-border px-3 py-1 hover:bg-border"
          onClick={() => loadPage(nextCursor)}
        >
          {translate('main.loadMore')}
        </button>
      )}

      <p className="text-xs text-muted">{translate('main.retention')}</p>
    </div>
  );
}
