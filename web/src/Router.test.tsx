import { afterEach, describe, expect, it } from 'vitest';
import { cleanup, render, screen } from '@testing-library/react';
import { Router } from './Router';

afterEach(() => {
  cleanup();
  document.body.className = '';
  history.replaceState(null, '', '/index.html');
});

function renderAt(hash: string) {
  history.replaceState(null, '', '/index.html' + hash);
  render(<Router />);
}

describe('Router', () => {
  it.each([
    ['#overlay/', '0'],
    ['#overlay/2', '2'],
    ['#overlay/13/extra', '13'],
  ])('shows the overlay view for %s with index %s on a transparent body', (hash, index) => {
    renderAt(hash);
    expect(screen.getByTestId('overlay-view').dataset.index).toBe(index);
    expect(document.body.classList.contains('opaque')).toBe(false);
  });

  it('shows the toast view for #toast on a transparent body', () => {
    renderAt('#toast');
    expect(screen.getByTestId('toast-view')).toBeTruthy();
    expect(document.body.classList.contains('opaque')).toBe(false);
  });

  it.each(['#main', '', '#TOAST', '#toast/', '#overlay', '#recent'])('shows the main view for %j on an opaque body', (hash) => {
    renderAt(hash);
    expect(screen.getByTestId('main-view')).toBeTruthy();
    expect(document.body.classList.contains('opaque')).toBe(true);
  });

  it('keeps its view when the fragment changes later', () => {
    renderAt('#toast');
    history.replaceState(null, '', '/index.html#main');
    window.dispatchEvent(new HashChangeEvent('hashchange'));
    expect(screen.getByTestId('toast-view')).toBeTruthy();
    expect(screen.queryByTestId('main-view')).toBeNull();
  });
});
