import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { clipboardKey, installClipboardKeys } from './clipboardKeys';
import { fail, fakeNative, restoreNative, settle } from '../testing/fakeNative';

describe('clipboardKey', () => {
  it.each<[KeyboardEventInit, string | null]>([
    [{ key: 'c', ctrlKey: true }, 'copy'],
    [{ key: 'C', ctrlKey: true, shiftKey: true }, 'copy'],
    [{ key: 'c', metaKey: true }, 'copy'],
    [{ key: 'Insert', ctrlKey: true }, 'copy'],
    [{ key: 'x', ctrlKey: true }, 'cut'],
    [{ key: 'Delete', shiftKey: true }, 'cut'],
    [{ key: 'c' }, null],
    [{ key: 'c', ctrlKey: true, altKey: true }, null],
    [{ key: 'v', ctrlKey: true }, null],
    [{ key: 'Insert', shiftKey: true }, null],
    [{ key: 'Delete' }, null],
  ])('%o is %s', (init, kind) => {
    expect(clipboardKey(new KeyboardEvent('keydown', init))).toBe(kind);
  });
});

describe('installClipboardKeys', () => {
  let native: ReturnType<typeof fakeNative>;
  beforeEach(() => {
    native = fakeNative();
  });
  afterEach(() => {
    document.body.innerHTML = '';
    window.getSelection()?.removeAllRanges();
    restoreNative();
  });
  installClipboardKeys(window);

  function press(target: EventTarget, init: KeyboardEventInit) {
    const e = new KeyboardEvent('keydown', { ...init, bubbles: true, cancelable: true });
    target.dispatchEvent(e);
    return e;
  }

  const writes = () => native.callsTo('plugin:clipboard|write_text').map((c) => c.body);

  it('keeps the copy and cut keys from the engine and writes nothing when nothing is selected', async () => {
    for (const init of [{ key: 'c', ctrlKey: true }, { key: 'x', ctrlKey: true }, { key: 'Delete', shiftKey: true }]) {
      expect(press(document.body, init).defaultPrevented).toBe(true);
    }
    expect(press(window, { key: 'v', ctrlKey: true }).defaultPrevented).toBe(false);
    await settle();
    expect(writes()).toEqual([]);
  });

  it('copies selected page text as plain text', async () => {
    const p = document.body.appendChild(document.createElement('p'));
    p.textContent = 'WXYZ-1234 bekleniyor';
    const range = document.createRange();
    range.setStart(p.firstChild!, 0);
    range.setEnd(p.firstChild!, 9);
    window.getSelection()!.addRange(range);
    press(p, { key: 'c', ctrlKey: true });
    await settle();
    expect(writes()).toEqual([{ text: 'WXYZ-1234' }]);
  });

  it('copies the selection of a text field, and a cut takes it out of the field once it is on the clipboard', async () => {
    const input = document.body.appendChild(document.createElement('input'));
    input.value = 'http://127.0.0.1:8080/api/v1';
    input.focus();
    input.setSelectionRange(7, 16);
    press(input, { key: 'Insert', ctrlKey: true });
    await settle();
    expect(writes()).toEqual([{ text: '127.0.0.1' }]);

    const deleted: string[] = [];
    const execCommand = document.execCommand;
    document.execCommand = (name: string) => {
      deleted.push(name);
      return true;
    };
    try {
      press(input, { key: 'x', ctrlKey: true });
      await settle();
    } finally {
      document.execCommand = execCommand;
    }
    expect(writes()).toEqual([{ text: '127.0.0.1' }, { text: '127.0.0.1' }]);
    expect(deleted).toEqual(['delete']);
  });

  it('a refused clipboard write is logged and leaves a cut field as it was', async () => {
    native.on('plugin:clipboard|write_text', () => fail('no clipboard'));
    const input = document.body.appendChild(document.createElement('input'));
    input.value = 'abc';
    input.setSelectionRange(0, 3);
    const deleted: string[] = [];
    const execCommand = document.execCommand;
    document.execCommand = (name: string) => {
      deleted.push(name);
      return true;
    };
    try {
      press(input, { key: 'x', ctrlKey: true });
      await settle();
    } finally {
      document.execCommand = execCommand;
    }
    expect(deleted).toEqual([]);
    expect(native.callsTo('js_log').map((c) => c.body)).toEqual([{ level: 'error', message: 'clipboard: no clipboard' }]);
  });
});
