import { commands, type LogLevel } from './commands';
import { toText } from './errors';

// A failed log call is dropped here, so logging can never feed the rejection hook.
export function log(level: LogLevel, message: string): void {
  commands.jsLog(level, message).catch(() => {});
}

export function installErrorHooks(target: Window = window): void {
  target.addEventListener('error', (event: ErrorEvent) => {
    log('error', `${event.message} @ ${event.filename}:${event.lineno}`);
  });
  target.addEventListener('unhandledrejection', (event: PromiseRejectionEvent) => {
    log('error', 'unhandledrejection: ' + toText(event.reason));
  });
}

export function logPageLoaded(hash: string): void {
  log('info', 'pencere yüklendi: ' + (hash === '' ? '#main' : hash));
}
