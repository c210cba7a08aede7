// The editor's undo history: each step the cells one whole edit changed, as index, before,
// after; kept with the labyrinth's entry, so it is plain data.
export const MAX_UNDO = 1000;
const CELLS = 108;

export class UndoHistory {
  constructor(undo = [], redo = [], most = MAX_UNDO) {
    this.undo = undo;  // { what, cells: Int32Array }
    this.redo = redo;
    this.most = most;
  }

  // The step taking codes to [index, code] changes, or null when nothing would change.
  static step(codes, changes, what) {
    const cells = [];
    for (const [index, code] of changes) {
      if (codes[index] !== code) cells.push(index, codes[index], code);
    }
    return cells.length ? { what, cells: Int32Array.from(cells) } : null;
  }

  // A new edit: the oldest step goes past the limit, and nothing is left to redo.
  record(step) {
    this.undo.push(step);
    if (this.undo.length > this.most) this.undo.shift();
    this.redo.length = 0;
  }

  takeUndo() {
    const step = this.undo.pop();
    if (step) this.redo.push(step);
    return step || null;
  }

  takeRedo() {
    const step = this.redo.pop();
    if (step) this.undo.push(step);
    return step || null;
  }
}

// Sets each cell of a step to its side (1 before, 2 after); returns the rooms it changed.
export function applyStep(codes, step, side) {
  const rooms = new Set();
  const cells = step.cells;
  for (let i = 0; i < cells.length; i += 3) {
    codes[cells[i]] = cells[i + side];
    rooms.add(Math.floor(cells[i] / CELLS) + 1);
  }
  return rooms;
}
