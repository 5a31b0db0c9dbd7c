import { describe, expect, it } from 'vitest';
import { editorReducer, initialEditorState, type EditorAction, type EditorState, type Tool } from './editorState';

function run(tool: Tool, actions: EditorAction[], from: EditorState = initialEditorState): EditorState {
  return actions.reduce(editorReducer, { ...from, tool });
}

const at = (x: number, y: number) => ({ x, y });
const press = (x: number, y: number): EditorAction => ({ kind: 'press', at: at(x, y) });
const move = (x: number, y: number): EditorAction => ({ kind: 'move', at: at(x, y) });
const release: EditorAction = { kind: 'release' };

describe('editor state', () => {
  it.each<[Tool, EditorAction[], number]>([
    ['rect', [press(10, 10), move(12, 12), release], 0],
    ['arrow', [press(10, 10), move(8, 12), release], 0],
    ['pixelate', [press(10, 10), move(12, 8), release], 0],
    ['blur', [press(10, 10), release], 0],
    ['rect', [press(10, 10), move(13, 10), release], 1],
    ['blur', [press(10, 10), move(10, 7), release], 1],
    ['pen', [press(5, 5), release], 0],
    ['pen', [press(5, 5), move(5, 6), release], 1],
  ])('%s with %j keeps %i annotation(s)', (tool, actions, kept) => {
    const end = run(tool, actions);
    expect(end.committed).toHaveLength(kept);
    expect(end.progress).toBeNull();
  });

  it('records effects with the fixed strengths and shapes with the colour of their start', () => {
    const blurred = run('blur', [press(1, 1), move(20, 30), release]);
    expect(blurred.committed).toEqual([{ type: 'blur', from: at(1, 1), to: at(20, 30), radius: 8 }]);
    const pixelated = run('pixelate', [press(1, 1), move(20, 30), release]);
    expect(pixelated.committed).toEqual([{ type: 'pixelate', from: at(1, 1), to: at(20, 30), block: 12 }]);
    const drawn = run('pen', [press(0, 0), { kind: 'color', color: '#30a46c' }, move(4, 4), move(9, 2), release]);
    expect(drawn.committed).toEqual([{ type: 'pen', points: [at(0, 0), at(4, 4), at(9, 2)], color: '#e5484d' }]);
  });

  it('numbers markers by the markers still committed', () => {
    const three = run('marker', [press(1, 1), press(2, 2), press(3, 3)]);
    expect(three.committed.map((a) => (a.type === 'marker' ? a.n : 0))).toEqual([1, 2, 3]);
    const again = run('marker', [{ kind: 'undo' }, press(9, 9)], three);
    expect(again.committed).toEqual([
      { type: 'marker', at: at(1, 1), n: 1, color: '#e5484d' },
      { type: 'marker', at: at(2, 2), n: 2, color: '#e5484d' },
      { type: 'marker', at: at(9, 9), n: 3, color: '#e5484d' },
    ]);
  });

  it('undo on an empty list changes nothing', () => {
    expect(editorReducer(initialEditorState, { kind: 'undo' })).toBe(initialEditorState);
  });
});
