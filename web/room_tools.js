// The tools in the editor's open room: the pointer's strokes (paint, erase, line, rectangle,
// frame), a fill, a pick, and a selection of cells dragged to move or copy. A stroke is drawn
// as it goes and becomes one change when the button is let go; it changes only cells of the
// room it began in, and nothing past the room's edge. Its look (the shape to come, the
// selection, the cell under the pointer) is drawn by draw().
import { floodCells, lineCells, movedCells, rectangleCells } from './editor_tools.js';

const ROWS = 9, COLUMNS = 12, CELLS = ROWS * COLUMNS, CELL = 50;
const SHAPES = { line: true, rect: true, frame: true };
const WORDS = { rect: 'rectangle', frame: 'frame', line: 'line', erase: 'erasing', paint: 'painting' };

const shapeCells = (tool, a, b) => (tool === 'line' ? lineCells(a, b) : rectangleCells(a, b, tool === 'frame'));

export class RoomTools {
  // page: { room(), codes(), tile(), tool(), drawRoom(r), redraw(), commit(changes, what) ->
  // changed, hold(), release(), pick(code), drawn() }
  constructor(overlay, canvas, page) {
    this.overlay = overlay;
    this.canvas = canvas;
    this.page = page;
    this.stroke = null;     // { tool, room, start, end, changes: Map index -> code, before: Map, copy }
    this.hover = null;      // the cell under the pointer, [row, column]
    this.selection = null;  // { room, a: [row, column], b: [row, column] }
    this.listen();
  }

  // The room's cell under the pointer, or null past the room's edge.
  cellAt(event) {
    const box = this.canvas.getBoundingClientRect();
    const row = Math.floor((event.clientY - box.top) * ROWS / box.height);
    const column = Math.floor((event.clientX - box.left) * COLUMNS / box.width);
    return row >= 0 && row < ROWS && column >= 0 && column < COLUMNS ? [row, column] : null;
  }

  index(room, [row, column]) { return (room - 1) * CELLS + row * COLUMNS + column; }

  // The selection in the open room, or null.
  selected() {
    const s = this.selection;
    return s && s.room === this.page.room() ? s : null;
  }

  inSelection(cell) {
    const s = this.selected();
    return Boolean(s && cell && cell[0] >= Math.min(s.a[0], s.b[0]) && cell[0] <= Math.max(s.a[0], s.b[0]) &&
      cell[1] >= Math.min(s.a[1], s.b[1]) && cell[1] <= Math.max(s.a[1], s.b[1]));
  }

  strokeTo(cell) {
    const stroke = this.stroke;
    if (!cell) return;  // past the room's edge: nothing is painted there
    if (SHAPES[stroke.tool] || stroke.tool === 'select' || stroke.tool === 'moving') {
      stroke.end = cell;
      if (SHAPES[stroke.tool]) {
        stroke.changes.clear();
        for (const at of shapeCells(stroke.tool, stroke.start, cell)) stroke.changes.set(this.index(stroke.room, at), this.page.tile());
      }
      this.page.redraw();
      return;
    }
    const codes = this.page.codes();
    const index = this.index(stroke.room, cell);
    const code = stroke.tool === 'erase' ? 0 : this.page.tile();
    if (!stroke.before.has(index)) stroke.before.set(index, codes[index]);
    if (codes[index] === code) return;
    codes[index] = code;
    stroke.changes.set(index, code);
    this.page.drawRoom(stroke.room);
    this.page.drawn();
  }

  listen() {
    const overlay = this.overlay, page = this.page;
    overlay.addEventListener('contextmenu', (event) => event.preventDefault());
    overlay.addEventListener('pointerdown', (event) => {
      const cell = this.cellAt(event);
      const room = page.room();
      if (event.button === 2 || (event.button === 0 && event.altKey)) {
        if (cell) page.pick(page.codes()[this.index(room, cell)]);
        return;
      }
      if (event.button !== 0 || !cell) return;
      let tool = page.tool();
      if (tool === 'fill') {
        const codes = page.codes().subarray((room - 1) * CELLS, room * CELLS);
        page.commit(floodCells(codes, cell).map((at) => [this.index(room, at), page.tile()]), 'filling in room ' + room);
        return;
      }
      if (tool === 'select') {
        if (this.inSelection(cell)) tool = 'moving';
        else this.selection = null;
      }
      overlay.setPointerCapture(event.pointerId);
      this.stroke = { tool, room, start: cell, end: cell, changes: new Map(), before: new Map(), copy: event.ctrlKey || event.metaKey };
      page.hold();
      this.strokeTo(cell);
    });
    overlay.addEventListener('pointermove', (event) => {
      this.hover = this.cellAt(event);
      if (this.stroke && this.stroke.room === page.room()) this.strokeTo(this.hover);
      else page.redraw();
    });
    overlay.addEventListener('pointerleave', () => { this.hover = null; page.redraw(); });
    overlay.addEventListener('pointerup', () => this.end());
    overlay.addEventListener('pointercancel', () => this.end());
  }

  end() {
    const done = this.stroke, page = this.page;
    if (!done) return;
    this.stroke = null;
    // Back to before the stroke, then the stroke as one change.
    const codes = page.codes();
    for (const [index, before] of done.before) codes[index] = before;
    let changes = [...done.changes], what = (WORDS[done.tool] || done.tool) + ' in room ' + done.room;
    if (done.tool === 'select') {
      this.selection = { room: done.room, a: done.start, b: done.end };
      changes = [];
    } else if (done.tool === 'moving') {
      const s = this.selection;
      const shift = [done.end[0] - done.start[0], done.end[1] - done.start[1]];
      const room = codes.subarray((done.room - 1) * CELLS, done.room * CELLS);
      changes = movedCells(room, s.a, s.b, shift, done.copy).map(([row, column, code]) => [this.index(done.room, [row, column]), code]);
      what = (done.copy ? 'copying' : 'moving') + ' cells in room ' + done.room;
      this.selection = { room: done.room, a: [s.a[0] + shift[0], s.a[1] + shift[1]], b: [s.b[0] + shift[0], s.b[1] + shift[1]] };
    }
    page.release();
    if (!page.commit(changes, what)) {
      page.drawRoom(done.room);
      page.redraw();
    }
  }

  // The selection, the shape being drawn and the cell under the pointer, on the room's overlay.
  draw(context) {
    const stroke = this.stroke, s = this.selected();
    if (s) {
      const shift = stroke && stroke.tool === 'moving' ? [stroke.end[0] - stroke.start[0], stroke.end[1] - stroke.start[1]] : [0, 0];
      const [r0, c0] = s.a, [r1, c1] = s.b;
      context.strokeStyle = '#5ff';
      context.lineWidth = 2;
      context.setLineDash([6, 3]);
      context.strokeRect((Math.min(c0, c1) + shift[1]) * CELL + 1, (Math.min(r0, r1) + shift[0]) * CELL + 1,
        (Math.abs(c1 - c0) + 1) * CELL - 2, (Math.abs(r1 - r0) + 1) * CELL - 2);
      context.setLineDash([]);
    }
    if (stroke && (SHAPES[stroke.tool] || stroke.tool === 'select') && stroke.end) {
      context.strokeStyle = stroke.tool === 'select' ? '#5ff' : '#ff5';
      context.lineWidth = 2;
      const cells = stroke.tool === 'select' ? rectangleCells(stroke.start, stroke.end, true) : shapeCells(stroke.tool, stroke.start, stroke.end);
      for (const [row, column] of cells) context.strokeRect(column * CELL + 1, row * CELL + 1, CELL - 2, CELL - 2);
    } else if (this.hover) {
      context.strokeStyle = '#fff';
      context.lineWidth = 1;
      context.strokeRect(this.hover[1] * CELL + 0.5, this.hover[0] * CELL + 0.5, CELL - 1, CELL - 1);
    }
  }
}
