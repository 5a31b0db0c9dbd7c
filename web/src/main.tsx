import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { Router } from './Router';
import { installClipboardKeys } from './shell/clipboardKeys';
import { installErrorHooks, logPageLoaded } from './startup';
import './styles.css';

installErrorHooks();
installClipboardKeys();
logPageLoaded(window.location.hash);

const root = document.getElementById('root');
if (!root) throw new Error('index.html has no #root element');
createRoot(root).render(
  <StrictMode>
    <Router />
  </StrictMode>,
);
