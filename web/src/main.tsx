import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { Router } from './Router';
import { installErrorHooks, logPageLoaded } from './startup';
import './styles.css';

installErrorHooks();
logPageLoaded(window.location.hash);

const root = document.getElementById('root');
if (!root) throw new Error('index.html has no #root element');
createRoot(root).render(
  <StrictMode>
    <Router />
  </StrictMode>,
);
