import { commands } from '../../commands';
import { screenshotFilename, type Encoded } from '../../annotations';
import { ownWindow, type OwnWindow } from '../../shell/bridge';
import { askSavePath, putClipboardImage, writeBytesToFile } from '../../shell/plugins';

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
      await commands.overlayCancel();
    },

    // A cancelled dialog ends the capture too, just without a file.
    async onSave(encoded) {
      const path = await askSavePath({
        defaultPath: screenshotFilename(encoded.ext),
        filters: [{ name: 'Görsel', extensions: [encoded.ext] }],
      });
      if (path) await writeBytesToFile(path, encoded.bytes);
      await commands.overlayCancel();
    },

    onCancel: () => commands.overlayCancel(),
  };
}
