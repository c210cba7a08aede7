// The cells a tool of the editor covers in one room, as [row, column] pairs: lines, filled and
// hollow rectangles, a flood fill, and a selection's cells moved or copied.
export const ROWS = 9, COLUMNS = 12;

const inRoom = ([row, column]) => row >= 0 && row < ROWS && column >= 0 && column < COLUMNS;

// The cells of a straight line from a to b, both ends included.
export function lineCells([r0, c0], [r1, c1]) {
  const cells = [];
  const dr = Math.abs(r1 - r0), dc = Math.abs(c1 - c0);
  const sr = r0 < r1 ? 1 : -1, sc = c0 < c1 ? 1 : -1;
  let error = dc - dr, row = r0, column = c0;
  for (;;) {
    cells.push([row, column]);
    if (row === r1 && column === c1) return cells;
    const twice = 2 * error;
    if (twice > -dr) { error -= dr; column += sc; }
    if (twice < dc) { error += dc; row += sr; }
  }
}

// The cells of the rectangle with corners a and b; its outline only when hollow.
export function rectangleCells([r0, c0], [r1, c1], hollow = false) {
  const cells = [];
  const top = Math.min(r0, r1), bottom = Math.max(r0, r1), left = Math.min(c0, c1), right = Math.max(c0, c1);
  for (let row = top; row <= bottom; ++row) {
    for (let column = left; column <= right; ++column) {
      if (!hollow || row === top || row === bottom || column === left || column === right) cells.push([row, column]);
    }
  }
  return cells;
}

// The cells joined to start (side by side, not corner to corner) holding its code; room is
// the room's 108 codes.
export function floodCells(room, start) {
  const code = room[start[0] * COLUMNS + start[1]];
  const seen = new Uint8Array(ROWS * COLUMNS);
  const cells = [];
  const todo = [start];
  while (todo.length) {
    const [row, column] = todo.pop();
    if (!inRoom([row, column])) continue;
    const at = row * COLUMNS + column;
    if (seen[at] || room[at] !== code) continue;
    seen[at] = 1;
    cells.push([row, column]);
    todo.push([row - 1, column], [row + 1, column], [row, column - 1], [row, column + 1]);
  }
  return cells;
}

// A selection (the rectangle from a to b) moved by [dr, dc]: [row, column, code] for every
// cell it changes, the part moved past the room's edge dropped. copy leaves the cells where
// they were; a move leaves Empty behind.
export function movedCells(room, [r0, c0], [r1, c1], [dr, dc], copy) {
  const out = new Map();
  const cells = rectangleCells([r0, c0], [r1, c1]);
  if (!copy) for (const [row, column] of cells) out.set(row * COLUMNS + column, 0);
  for (const [row, column] of cells) {
    const to = [row + dr, column + dc];
    if (inRoom(to)) out.set(to[0] * COLUMNS + to[1], room[row * COLUMNS + column]);
  }
  return [...out].map(([at, code]) => [Math.floor(at / COLUMNS), at % COLUMNS, code]);
}

// The character a key typed means as a tile, Caps Lock undone: a letter's case is the one the
// Shift key gives, as g (a door) and G (a key) are different tiles.
export function tileSymbol(key, shift, capsLock) {
  if (key.length !== 1) return null;
  if (!capsLock || key.toLowerCase() === key.toUpperCase()) return key;
  return shift ? key.toUpperCase() : key.toLowerCase();
}
