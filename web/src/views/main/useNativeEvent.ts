import { useEffect, useLayoutEffect, useRef } from 'react';
import { commands } from '../../commands';
import { errorText } from '../../errors';
import { subscribeEvent } from '../../shell/bridge';

// Subscribes for the life of the component, or while `enabled` holds. The handler may change
// between renders without resubscribing; an event that lands after unmount is dropped.
export function useNativeEvent<T = unknown>(name: string, handler: (payload: T) => void, enabled = true): void {
  const latest = useRef(handler);
  useLayoutEffect(() => {
    latest.current = handler;
  });
  useEffect(() => {
    if (!enabled) return;
    let ended = false;
    let stop: (() => void) | null = null;
    subscribeEvent<T>(name, (payload) => {
      if (!ended) latest.current(payload);
    }).then(
      (unsubscribe) => {
        // The component may have gone while the native listen was still pending.
        if (ended) unsubscribe();
        else stop = unsubscribe;
      },
      (failure: unknown) => {
        commands.jsLog('error', `subscribe ${name}: ${errorText(failure)}`).catch(() => {});
      },
    );
    return () => {
      ended = true;
      stop?.();
    };
  }, [name, enabled]);
}
