import { useState } from 'react';
import { OverlayView } from './views/OverlayView';
import { ToastView } from './views/ToastView';
import { MainView } from './views/MainView';

export type Route = { view: 'overlay'; index: number } | { view: 'toast' } | { view: 'main' };

export function routeFromHash(hash: string): Route {
  const fragment = hash.startsWith('#') ? hash.slice(1) : hash;
  if (fragment.startsWith('overlay/')) {
    return { view: 'overlay', index: Number(fragment.split('/')[1] ?? '') };
  }
  if (fragment === 'toast') return { view: 'toast' };
  return { view: 'main' };
}

// The view is chosen once per page load; the main window switches tabs by event, not by hash.
export function Router() {
  const [route] = useState(() => {
    const chosen = routeFromHash(window.location.hash);
    // Overlay and toast windows are transparent; only the main page paints a background.
    if (chosen.view === 'main') document.body.classList.add('opaque');
    return chosen;
  });
  switch (route.view) {
    case 'overlay':
      return <OverlayView index={route.index} />;
    case 'toast':
      return <ToastView />;
    case 'main':
      return <MainView />;
  }
}
