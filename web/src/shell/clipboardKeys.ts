import { errorText } from '../errors';
import { log } from '../startup';
import { putClipboardText } from './plugins';

export type ClipboardKey = 'copy' | 'cut';

// The keys with which the web engine would copy or cut on its own: Ctrl (or Meta) with C or X,
// Ctrl+Insert and Shift+Delete.
export function clipboardKey(e: KeyboardEvent): ClipboardKey | null {
  if (e.altKey) return null;
  const key = e.key.toLowerCase();
  if (e.ctrlKey || e.metaKey) {
    if (key === 'c' || key === 'insert') return 'copy';
    if (key === 'x') return 'cut';
  }
  if (e.shiftKey && key === 'delete') return 'cut';
  return null;
}

function textField(target: EventTarget | null): HTMLInputElement | HTMLTextAreaElement | null {
  if (target instanceof HTMLTextAreaElement) return target;
  // Inputs without a text selection (check boxes, buttons) answer null here.
  if (target instanceof HTMLInputElement && target.selectionStart !== null) return target;
  return null;
}

function selectedText(target: EventTarget | null): string {
  const field = textField(target);
  if (field) return field.value.slice(field.selectionStart ?? 0, field.selectionEnd ?? 0);
  return window.getSelection()?.toString() ?? '';
}

// The engine's own copy puts its private record on the clipboard, and with nothing selected only
// that: the user's clipboard would be wiped. Its copy and cut keys are stopped in every page; a
// selected text goes to the clipboard through the clipboard plugin instead, as plain text.
export function installClipboardKeys(target: Window = window): void {
  target.addEventListener(
    'keydown',
    (e: KeyboardEvent) => {
      const kind = clipboardKey(e);
      if (kind === null) return;
      e.preventDefault();
      const text = selectedText(e.target);
      if (text === '') return;
      const field = textField(e.target);
      putClipboardText(text).then(
        () => {
          // Deleting through the editing command keeps the field's undo and its input event.
          if (kind === 'cut' && field && !field.readOnly && !field.disabled) document.execCommand('delete');
        },
        // A cut whose text did not reach the clipboard leaves the field as it was.
        (failure: unknown) => log('error', 'clipboard: ' + errorText(failure)),
      );
    },
    true,
  );
}
