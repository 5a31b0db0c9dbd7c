import { BLUR_RADIUS, COLORS, normRect, PIXELATE_BLOCK, type Annotation, type Point } from '../../annotations';

export const TOOLS = ['arrow', 'rect', 'pen', 'text', 'marker', 'pixelate', 'blur'] as const;
export type Tool = (typeof TOOLS)[number];

export type EditorState = {
  tool: Tool;
  color: string;
  committed: Annotation[];
  progress: Annotation | null;
};

export type EditorAction =
  | { kind: 'tool'; tool: Tool }
  | { kind: 'color'; color: string }
  | { kind: 'add'; annotation: Annotation }
  | { kind: 'press'; at: Point }
  | { kind: 'move'; at: Point }
  | { kind: 'release' }
  | { kind: 'undo' };

export const initialEditorState: EditorState = { tool: 'arrow', color: COLORS[0], committed: [], progress: null };

export function markerCount(list: readonly Annotation[]): number {
  return list.filter((a) => a.type === 'marker').length;
}

// The text tool is not handled here: it needs the prompt's answer first and arrives as 'add'.
function startShape(s: EditorState, at: Point): EditorState {
  const { color } = s;
  switch (s.tool) {
    case 'marker':
      return {
        ...s,
        committed: [...s.committed, { type: 'marker', at, n: markerCount(s.committed) + 1, color }],
        progress: null,
      };
    case 'pen':
      return { ...s, progress: { type: 'pen', points: [at], color } };
    case 'pixelate':
      return { ...s, progress: { type: 'pixelate', from: at, to: at, block: PIXELATE_BLOCK } };
    case 'blur':
      return { ...s, progress: { type: 'blur', from: at, to: at, radius: BLUR_RADIUS } };
    case 'arrow':
    case 'rect':
      return { ...s, progress: { type: s.tool, from: at, to: at, color } };
    case 'text':
      return { ...s, progress: null };
  }
}

// A click without a real drag would leave an invisible dot or a zero-size effect.
function worthKeeping(a: Annotation): boolean {
  if (a.type === 'pen') return a.points.length > 1;
  if ('from' in a) {
    const r = normRect(a.from, a.to);
    return r.w > 2 || r.h > 2;
  }
  return true;
}

export function editorReducer(s: EditorState, action: EditorAction): EditorState {
  switch (action.kind) {
    case 'tool':
      return { ...s, tool: action.tool };
    case 'color':
      return { ...s, color: action.color };
    case 'add':
      return { ...s, committed: [...s.committed, action.annotation], progress: null };
    case 'press':
      return startShape(s, action.at);
    case 'move': {
      const p = s.progress;
      if (!p) return s;
      if (p.type === 'pen') return { ...s, progress: { ...p, points: [...p.points, action.at] } };
      if ('to' in p) return { ...s, progress: { ...p, to: action.at } };
      return s;
    }
    case 'release': {
      const p = s.progress;
      if (!p) return s;
      return { ...s, progress: null, committed: worthKeeping(p) ? [...s.committed, p] : s.committed };
    }
    case 'undo':
      return s.committed.length === 0 ? s : { ...s, committed: s.committed.slice(0, -1) };
  }
}
