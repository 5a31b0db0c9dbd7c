import { afterEach, expect, it } from 'vitest';
import { act } from 'react';
import { screen } from '@testing-library/react';
import { fakeNative, restoreNative } from './testing/fakeNative';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

afterEach(restoreNative);

// Importing the whole page module takes seconds on a busy machine.
it('installs the hooks, logs the first line and mounts the routed view into #root', { timeout: 30_000 }, async () => {
  const channel = fakeNative();
  document.body.innerHTML = '<div id="root"></div>';
  history.replaceState(null, '', '/index.html#toast');

  await act(async () => {
    await import('./main');
  });

  expect(document.getElementById('root')!.contains(screen.getByTestId('toast-view'))).toBe(true);
  window.dispatchEvent(Object.assign(new Event('error'), { message: 'boom', filename: 'x.js', lineno: 3 }));
  await new Promise((resolve) => setTimeout(resolve, 0));
  // The mounted view makes its own calls; only the log lines matter here.
  expect(channel.calls.filter((c) => c.name === 'js_log').map((c) => [c.name, c.body])).toEqual([
    ['js_log', { level: 'info', message: 'pencere yüklendi: #toast' }],
    ['js_log', { level: 'error', message: 'boom @ x.js:3' }],
  ]);
});
