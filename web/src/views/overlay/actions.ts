import { commands } from '../../commands';
import { screenshotFilename, type Encoded } from '../../annotations';
import { ownWindow, type OwnWindow } from '../../shell/bridge';
import { askSavePath, putClipboardImage, showNotification, writeBytesToFile } from '../../shell/plugins';
import { translate } from '../../texts';

// The overlay closes at once, so the user learns from the system that the copy or the save
// happened; asked before the overlays close, not awaited. One that cannot be shown fails nothing.
function confirmDone(key: string, vars: Record<string, unknown> = {}): void {
  showNotification(translate('overlay.done.title'), translate(key, vars)).catch(() => {});
}

// What the editor's buttons reach outside the page. Every promise passes its failure on:
// the editor decides whether it is shown (upload) or left to the rejection hook (copy, save).
export type EditorActions = {
  onUpload(encoded: Encoded): Promise<unknown>;
  onCopy(png: Uint8Array | null): Promise<void>;
  onSave(encoded: Encoded): Promise<void>;
  onCancel(): Promise<unknown>;
};

export function editorActions(win: OwnWindow = ownWindow()): EditorActions {
  return {
    onUpload: (encoded) => commands.uploadBytes(encoded.bytes, screenshotFilename(encoded.ext), encoded.mime),

    // Hidden first so the frozen screen is gone before the other overlays close.
    async onCopy(png) {
      if (png) await putClipboardImage(png);
      await win.hide();
      if (png) confirmDone('overlay.done.copied');
      await commands.overlayCancel();
    },

    // A cancelled dialog ends the capture too, just without a file.
    async onSave(encoded) {
      const path = await askSavePath({
        defaultPath: screenshotFilename(encoded.ext),
        filters: [{ name: 'Görsel', extensions: [encoded.ext] }],
      });
      if (path) {
        await writeBytesToFile(path, encoded.bytes);
        confirmDone('overlay.done.saved', { path });
      }
      await commands.overlayCancel();
    },

    onCancel: () => commands.overlayCancel(),
  };
}
