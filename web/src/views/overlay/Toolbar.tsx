import type { Dispatch, Ref } from 'react';
import { COLORS } from '../../annotations';
import { translate } from '../../texts';
import { TOOLS, type EditorAction, type EditorState } from './editorState';

const GAP = 8;
const HEIGHT = 44;
const ABOVE = 48;
const EDGE = 4;

export type Box = { left: number; top: number; width: number; height: number };
export type Size = { width: number; height: number };

// The widest the bar may be: narrower windows make it wrap onto more rows.
export function toolbarMaxWidth(windowWidth: number): number {
  return Math.max(0, windowWidth - 2 * EDGE);
}

// Below the region when it fits, else above it, but never off the top of the window; a bar that
// wrapped onto more rows counts with its measured height. Sideways it starts at the region's left
// edge but is pulled back inside the window, so a region near the right edge keeps every control.
// The bar's size is its natural one (see Toolbar's width), which no placement changes, so one
// measurement settles it.
export function toolbarPlacement(region: Box, bar: Size, win: Size): { left: number; top: number } {
  const height = Math.max(HEIGHT, bar.height);
  const bottom = region.top + region.height;
  const top =
    bottom + GAP + height <= win.height ? bottom + GAP : Math.max(EDGE, region.top - (height + ABOVE - HEIGHT));
  const left = Math.max(EDGE, Math.min(region.left, win.width - EDGE - bar.width));
  return { left, top };
}

type Props = {
  left: number;
  top: number;
  maxWidth: number;
  barRef?: Ref<HTMLDivElement>;
  state: EditorState;
  busy: string | null;
  dispatch: Dispatch<EditorAction>;
  onUpload(): void;
  onCopy(): void;
  onSave(): void;
  onCancel(): void;
};

const plain = 'rounded px-2 py-1 hover:bg-border';

function Separator() {
  return <div className="h-5 w-px bg-border" />;
}

export function Toolbar({ left, top, maxWidth, barRef, state, busy, dispatch, onUpload, onCopy, onSave, onCancel }: Props) {
  return (
    <div
      ref={barRef}
      data-testid="toolbar"
      className="absolute flex flex-wrap items-center gap-1 rounded bg-card p-1 text-xs whitespace-nowrap shadow-lg"
      // Its own width, not what is left right of it: placed near the right edge, a shrink-to-fit
      // bar would wrap, move and wrap again without end.
      style={{ left, top, maxWidth, width: 'max-content' }}
    >
      <button
        type="button"
        className="rounded bg-primary px-2 py-1 font-medium text-white disabled:opacity-60"
        disabled={busy !== null}
        onClick={onUpload}
      >
        {busy ?? translate('overlay.actions.upload')}
      </button>
      <Separator />
      {TOOLS.map((tool) => {
        const label = translate(`overlay.tools.${tool}`);
        const current = tool === state.tool;
        return (
          <button
            key={tool}
            type="button"
            title={label}
            aria-pressed={current}
            // Pressed, not filled: a filled button here read as the "Yükle" action beside it.
            className={current ? 'rounded bg-primary/15 px-2 py-1 text-primary ring-1 ring-inset ring-primary' : plain}
            onClick={() => dispatch({ kind: 'tool', tool })}
          >
            {label}
          </button>
        );
      })}
      <Separator />
      {COLORS.map((color) => (
        <button
          key={color}
          type="button"
          aria-label={color}
          aria-pressed={color === state.color}
          className="h-5 w-5 rounded-full border-2"
          style={{ background: color, borderColor: color === state.color ? 'var(--fg)' : 'transparent' }}
          onClick={() => dispatch({ kind: 'color', color })}
        />
      ))}
      <button
        type="button"
        title={translate('overlay.tools.undo')}
        className={`${plain} disabled:opacity-40`}
        disabled={state.committed.length === 0}
        onClick={() => dispatch({ kind: 'undo' })}
      >
        ↶
      </button>
      <button type="button" className={plain} onClick={onCopy}>
        {translate('overlay.actions.copy')}
      </button>
      <button type="button" className={plain} onClick={onSave}>
        {translate('overlay.actions.save')}
      </button>
      <button type="button" className={plain} onClick={onCancel}>
        {translate('overlay.actions.cancel')}
      </button>
    </div>
  );
}
