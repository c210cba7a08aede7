// The labyrinth editor: the map and the open room drawn by the game's own room drawing (the
// module editor_module.js), the tools with undo, the files both ways, every labyrinth kept in
// the browser as its own entry (labyrinth_store.js) and shared as a link, and the level check
// run in workers after every whole edit (check_runner.js), its verdict in words
// (verdict_text.js) and marked on the map and the room. window.editor is what the browser
// test reads and drives.
import { CheckRunner } from './check_runner.js';
import { moduleErrorMessage, moduleMessage } from './check_messages.js';
import { LabyrinthStore } from './labyrinth_store.js';
import { UndoHistory, applyStep } from './undo_history.js';
import { playState, savePair } from './save_pair.js';
import { MapView } from './map_view.js';
import { rectangleCells, tileSymbol } from './editor_tools.js';
import { RoomTools } from './room_tools.js';
import { KEY_SETS, cellsOf, plain, verdictText } from './verdict_text.js';

const QmLabyrinthLink = window.QmLabyrinthLink;
const PALETTE = ['000000', '0000AA', '00AA00', '00AAAA', 'AA0000', 'AA00AA', 'AA5500', 'AAAAAA',
  '555555', '5555FF', '55FF55', '55FFFF', 'FF5555', 'FF55FF', 'FFFF55', 'FFFFFF']
  .map((hex) => [parseInt(hex.slice(0, 2), 16), parseInt(hex.slice(2, 4), 16), parseInt(hex.slice(4), 16)]);
const ROWS = 9, COLUMNS = 12, CELLS = ROWS * COLUMNS, ROOMS = 100, START_ROOM = 55;
const CELL = 50;
const ROOM_KEY = 'quellmarsh-editor.room.';

const $ = (id) => document.getElementById(id);
const mapCanvas = $('map'), mapOver = $('map-over');
const roomCanvas = $('room'), roomOver = $('room-over');
const message = $('message');

// Everything the page holds, in one place.
const ed = {
  module: null,           // the editor module's Editor
  layout: null,           // the map's layout: scale, sizes
  legend: [],             // { code, symbol, name }
  shipped: null,          // the shipped labyrinth's codes
  store: null,            // the labyrinths kept in this browser
  entry: null,            // the open entry: { id, name, rev }
  codes: new Int16Array(ROOMS * CELLS),
  room: START_ROOM,
  tile: 1,                // the code painted
  clipboard: null,        // { room: 108 codes } or { cells: [[row, column, code]] }
  history: new UndoHistory(),
  verdict: null,          // the last verdict shown, with the version it is of
  version: 0,             // bumped by every change of the codes
  marks: [],              // { room, cell }: the cells the verdict blames
  seams: [],              // { room, side, cells }: open against wall at the map's seams
  routeStep: -1,          // the route's point the slider shows, or -1
  roomAction: null,       // 'swap' or 'move' while the map's next click picks the other room
  saving: false,
  saveAgain: false,
  keepQueued: false,      // the journal and the marks still to come in this task
};

function say(text, bad) {
  message.textContent = text;
  message.className = bad ? 'bad' : '';
}

// Colour indices onto a canvas, at (x, y), through image when given (of width x height).
function paint(canvas, indices, width, height, x = 0, y = 0, image = new ImageData(width, height)) {
  const rgba = image.data;
  for (let i = 0; i < indices.length; ++i) {
    const [r, g, b] = PALETTE[indices[i] & 15];
    rgba[i * 4] = r; rgba[i * 4 + 1] = g; rgba[i * 4 + 2] = b; rgba[i * 4 + 3] = 255;
  }
  canvas.getContext('2d').putImageData(image, x, y);
}

const roomCodes = (r) => ed.codes.subarray((r - 1) * CELLS, r * CELLS);
const indexOf = (r, row, column) => (r - 1) * CELLS + row * COLUMNS + column;

// One room drawn by the game, and its block of the map.
function drawRoom(r) {
  const failed = ed.module.drawRoom(r, roomCodes(r));
  if (failed) say(failed, true);
  paint(mapCanvas, ed.module.mapBlock(r), ed.layout.roomWidth, ed.layout.roomHeight, ed.module.roomLeft(r), ed.module.roomTop(r));
  if (r === ed.room) paint(roomCanvas, ed.module.playArea(), 600, 450);
}

// The map goes onto its canvas a band of rows at a time through one ImageData: at once it
// left 7 MB of ImageData and 1.7 MB of indices that the page's collector seldom took back.
const MAP_BAND = 64;
function drawAll() {
  const { module, layout } = ed;
  for (let r = 1; r <= ROOMS; ++r) module.drawRoom(r, roomCodes(r));
  const band = new ImageData(layout.width, MAP_BAND);
  for (let top = 0; top < layout.height; top += MAP_BAND) {
    const rows = Math.min(MAP_BAND, layout.height - top);
    paint(mapCanvas, module.mapRows(top, rows), layout.width, rows, 0, top, rows === MAP_BAND ? band : undefined);
  }
  drawRoom(ed.room);
  findSeams();
  drawOverlays();
}

// --- Changes, undo and redo ---------------------------------------------------------------

// changes: [index, code] pairs; one undo step. Returns whether anything changed.
function change(changes, what) {
  const step = UndoHistory.step(ed.codes, changes, what);
  if (!step) return false;
  for (const r of applyStep(ed.codes, step, 2)) drawRoom(r);
  ed.history.record(step);
  say('');
  changed();
  return true;
}

function undo() {
  const step = ed.history.takeUndo();
  if (!step) return;
  for (const r of applyStep(ed.codes, step, 1)) drawRoom(r);
  say('Undone: ' + step.what + '.');
  changed();
}

function redo() {
  const step = ed.history.takeRedo();
  if (!step) return;
  for (const r of applyStep(ed.codes, step, 2)) drawRoom(r);
  say('Redone: ' + step.what + '.');
  changed();
}

// Every whole change of the codes: checked, kept, drawn.
// The check is handed the change first, at the end of this task (the changes of one task
// are one check); the journal and the marks follow in the same task, while it runs.
function changed() {
  ++ed.version;
  ed.marks = [];
  ed.routeStep = -1;
  updateButtons();
  runner.changed(ed.version, () => ed.codes);
  showChecking();
  if (ed.keepQueued) return;
  ed.keepQueued = true;
  queueMicrotask(() => {
    ed.keepQueued = false;
    keep();
    findSeams();
    drawOverlays();
  });
}

function updateButtons() {
  $('undo').disabled = !ed.history.undo.length;
  $('redo').disabled = !ed.history.redo.length;
  $('paste-room').disabled = !ed.clipboard;
  const v = currentVerdict();
  const proven = v && v.status === 'winnable' && v.script;
  $('watch').disabled = !proven;
  $('watch-fast').disabled = !proven;
  const route = v && v.route ? v.route.length : 0;
  $('route-step').disabled = !route;
  $('route-step').max = Math.max(0, route - 1);
}

const currentVerdict = () => (ed.verdict && ed.verdict.version === ed.version ? ed.verdict : null);

// --- Keeping: the open entry written at every whole change --------------------------------

function snapshot() {
  const { id, name, rev } = ed.entry;
  return { id, name, rev, codes: Int16Array.from(ed.codes), room: ed.room, undo: ed.history.undo.slice(), redo: ed.history.redo.slice(),
    deleted: false, changed: Date.now() };
}

// The journal at once (a reload now keeps the change), then the database, one write at a time.
function keep() {
  if (!ed.entry || !ed.store) return;
  const pending = ed.saving ? 2 : 1;
  ed.store.writeJournal({ ...snapshot(), rev: ed.entry.rev + pending });
  if (ed.saving) { ed.saveAgain = true; return; }
  ed.saving = true;
  editor.keeping = true;
  (async () => {
    do {
      ed.saveAgain = false;
      const entry = snapshot();
      let rev = null;
      try {
        rev = await ed.store.put(entry);
      } catch (error) {
        say('This browser did not keep the labyrinth: ' + ((error && error.message) || error) +
          '. Save levels.001 to keep it.', true);
        break;
      }
      if (rev === null) {
        await keptApart(entry);
      } else if (ed.entry.id === entry.id) {
        ed.entry.rev = rev;
      }
    } while (ed.saveAgain);
    ed.saving = false;
    editor.keeping = false;
    listLabyrinths();
  })();
}

// Another tab wrote the open entry while this one was changing it: this tab's labyrinth goes
// to an entry of its own, and says so; the other tab's stays as it wrote it.
async function keptApart(entry) {
  const apart = await ed.store.create({ name: entry.name + ' (this tab\'s copy)', codes: entry.codes, room: entry.room,
    undo: entry.undo, redo: entry.redo });
  ed.entry = { id: apart.id, name: apart.name, rev: apart.rev };
  LabyrinthStore.opened = apart.id;
  say('Another tab changed “' + entry.name + '” at the same time: this tab\'s labyrinth is kept as “' + apart.name + '”.');
}

// An entry opened in this tab: its labyrinth, room and history.
async function openEntry(id) {
  const entry = await ed.store.get(id);
  if (!entry) return false;
  const leaving = ed.entry && ed.entry.id;
  ed.entry = { id: entry.id, name: entry.name, rev: entry.rev };
  LabyrinthStore.opened = entry.id;
  ed.codes = Int16Array.from(entry.codes);
  ed.history = new UndoHistory(entry.undo || [], entry.redo || []);
  if (entry.fromJournal) {
    // The journal held edits the database had not: undo goes back to the database's copy.
    const step = [];
    for (let i = 0; i < ed.codes.length; ++i) {
      if (entry.fromJournal[i] !== ed.codes[i]) step.push(i, entry.fromJournal[i], ed.codes[i]);
    }
    if (step.length) ed.history.undo.push({ what: 'the edits kept at the reload', cells: Int32Array.from(step) });
  }
  ed.room = Number(sessionStorage.getItem(ROOM_KEY + entry.id)) || entry.room || START_ROOM;
  drawAll();
  open(ed.room);
  ++ed.version;
  updateButtons();
  runner.changed(ed.version, () => ed.codes);
  showChecking();
  if (entry.fromJournal) keep();
  if (leaving && leaving !== id) ed.store.forgetJournal(leaving);
  listLabyrinths();
  return true;
}

// A new entry of codes, opened; in a browser that keeps nothing, the codes in place of the
// labyrinth as one step of undo.
async function newEntry(name, codes, room = START_ROOM) {
  if (!ed.store) {
    change(Array.from(codes, (code, i) => [i, code]), 'opening ' + name);
    return null;
  }
  const entry = await ed.store.create({ name, codes, room });
  await openEntry(entry.id);
  return entry;
}

// What another tab wrote: the open entry taken as it is now, or the list brought up to date.
async function fromOtherTab(news) {
  if (ed.entry && news.id === ed.entry.id && news.rev > ed.entry.rev && !ed.saving && !tools.stroke) {
    const room = ed.room, version = ed.version;
    const entry = await ed.store.get(news.id);
    // An edit here meanwhile is this tab's own: its write finds the other's and keeps apart.
    if (entry && !entry.deleted && ed.version === version && ed.entry.id === news.id) {
      ed.entry = { id: entry.id, name: entry.name, rev: entry.rev };
      ed.codes = Int16Array.from(entry.codes);
      ed.history = new UndoHistory(entry.undo || [], entry.redo || []);
      ed.room = room;
      drawAll();
      ++ed.version;
      updateButtons();
      runner.changed(ed.version, () => ed.codes);
      showChecking();
      say('Changed in another tab: “' + entry.name + '” is shown as it wrote it.');
    }
  }
  listLabyrinths();
}

// --- My labyrinths: the list ----------------------------------------------------------------

const when = (ms) => new Date(ms).toLocaleString('en-GB', { dateStyle: 'short', timeStyle: 'medium' });

async function listLabyrinths() {
  if (!ed.store) return;
  const all = await ed.store.list();
  const list = $('labyrinth-list');
  list.textContent = '';
  for (const item of [...all.filter((e) => !e.deleted), ...all.filter((e) => e.deleted)]) {
    const li = document.createElement('li');
    li.dataset.id = item.id;
    li.className = (item.deleted ? 'deleted' : '') + (ed.entry && item.id === ed.entry.id ? ' open' : '');
    const name = document.createElement('input');
    name.value = item.name;
    name.title = 'the name; Enter renames';
    name.className = 'name';
    name.disabled = item.deleted;
    name.addEventListener('change', () => rename(item.id, name.value));
    const time = document.createElement('time');
    time.textContent = when(item.changed);
    li.append(name, time);
    const button = (text, action) => {
      const b = document.createElement('button');
      b.type = 'button';
      b.textContent = text;
      b.className = text.toLowerCase();
      b.addEventListener('click', action);
      li.append(b);
    };
    if (item.deleted) {
      button('Restore', () => restore(item.id));
    } else {
      if (!ed.entry || item.id !== ed.entry.id) button('Open', () => openEntry(item.id).then(() => say('Opened “' + item.name + '”.')));
      button('Duplicate', () => duplicate(item.id));
      button('Download', () => downloadEntry(item.id));
      button('Delete', () => remove(item.id));
    }
    list.append(li);
  }
}

async function rename(id, name) {
  const clean = name.trim() || 'Untitled';
  await ed.store.mark(id, { name: clean });
  if (ed.entry && ed.entry.id === id) {
    ed.entry.name = clean;
    ed.entry.rev += 1;
  }
  listLabyrinths();
}

async function duplicate(id) {
  const entry = id === ed.entry.id ? snapshot() : await ed.store.get(id);
  await newEntry(entry.name + ' (copy)', entry.codes, entry.room);
  say('Duplicated as “' + ed.entry.name + '”.');
}

async function downloadEntry(id) {
  const entry = id === ed.entry.id ? snapshot() : await ed.store.get(id);
  download('levels.001', ed.module.fileOf(entry.codes), 'application/octet-stream');
}

// Deleting only flags the entry: Restore in the list brings it back.
async function remove(id) {
  const all = await ed.store.list();
  const item = all.find((e) => e.id === id);
  await ed.store.mark(id, { deleted: true });
  if (ed.entry && ed.entry.id === id) {
    const other = all.find((e) => !e.deleted && e.id !== id);
    if (other) await openEntry(other.id);
    else await newEntry('The shipped labyrinth', ed.shipped);
  }
  say('Deleted “' + (item ? item.name : id) + '”; Restore in My labyrinths brings it back.');
  listLabyrinths();
}

async function restore(id) {
  await ed.store.mark(id, { deleted: false });
  say('Restored.');
  listLabyrinths();
}

$('new-labyrinth').addEventListener('click', async () => {
  await newEntry('The shipped labyrinth', ed.shipped);
  say('A new labyrinth from the shipped one.');
});

// --- The tools in the room ------------------------------------------------------------------

const toolNow = () => document.querySelector('input[name=tool]:checked').value;

const tools = new RoomTools(roomOver, roomCanvas, {
  room: () => ed.room,
  codes: () => ed.codes,
  tile: () => ed.tile,
  tool: toolNow,
  drawRoom,
  redraw: () => drawOverlays(),
  commit: (changes, what) => change(changes, what),
  hold: () => runner.hold(),
  release: () => runner.release(),
  pick(code) {
    choose(code);
    say('Picked ' + tileName(code) + '.');
  },
  drawn: () => { editor.strokeDrawn = performance.now(); },
});

// --- Rooms: going next door, copy, cut, paste, swap, move -------------------------------------

function open(r) {
  if (r < 1 || r > ROOMS) return;
  ed.room = r;
  $('room-name').textContent = 'Room ' + r;
  $('play-here').textContent = 'Play from room ' + r;
  $('go-west').disabled = (r - 1) % 10 === 0;
  $('go-east').disabled = r % 10 === 0;
  $('go-north').disabled = r <= 10;
  $('go-south').disabled = r > 90;
  if (tools.selection && tools.selection.room !== r) tools.selection = null;
  drawRoom(r);
  drawOverlays();
  // The open room is this tab's own view: kept for its reloads, not a change of the labyrinth.
  if (ed.entry) sessionStorage.setItem(ROOM_KEY + ed.entry.id, r);
}

function step(direction) {
  const r = ed.room;
  if (direction === 'west' && (r - 1) % 10 === 0) return;
  if (direction === 'east' && r % 10 === 0) return;
  open({ west: r - 1, east: r + 1, north: r - 10, south: r + 10 }[direction]);
}

function copyRoom() {
  if (tools.selection && tools.selection.room === ed.room) {
    const room = roomCodes(ed.room);
    ed.clipboard = { cells: rectangleCells(tools.selection.a, tools.selection.b).map(([row, column]) =>
      [row - Math.min(tools.selection.a[0], tools.selection.b[0]), column - Math.min(tools.selection.a[1], tools.selection.b[1]), room[row * COLUMNS + column]]) };
    say('Cells of room ' + ed.room + ' copied.');
  } else {
    ed.clipboard = { room: Int16Array.from(roomCodes(ed.room)) };
    say('Room ' + ed.room + ' copied.');
  }
  updateButtons();
}
function cutRoom() {
  const cells = tools.selection && tools.selection.room === ed.room ? rectangleCells(tools.selection.a, tools.selection.b)
    : rectangleCells([0, 0], [ROWS - 1, COLUMNS - 1]);
  copyRoom();
  change(cells.map(([row, column]) => [indexOf(ed.room, row, column), 0]), 'cutting in room ' + ed.room);
  say(ed.clipboard.room ? 'Room ' + ed.room + ' cut.' : 'Cells of room ' + ed.room + ' cut.');
}
function pasteRoom() {
  const clip = ed.clipboard;
  if (!clip) return;
  const changes = [];
  if (clip.room) {
    for (let i = 0; i < CELLS; ++i) changes.push([(ed.room - 1) * CELLS + i, clip.room[i]]);
  } else {
    // The cells go to the selection's corner, else to the hovered cell, else the room's corner.
    const at = tools.selection && tools.selection.room === ed.room
      ? [Math.min(tools.selection.a[0], tools.selection.b[0]), Math.min(tools.selection.a[1], tools.selection.b[1])] : tools.hover || [0, 0];
    for (const [row, column, code] of clip.cells) {
      if (row + at[0] < ROWS && column + at[1] < COLUMNS) changes.push([indexOf(ed.room, row + at[0], column + at[1]), code]);
    }
  }
  change(changes, 'pasting into room ' + ed.room);
  say('Pasted into room ' + ed.room + '.');
}

// Swap: the open room and the other change places; move: the open room goes to the other,
// leaving Empty behind. One undo step either way.
function roomsTo(other, action) {
  const here = ed.room;
  if (other === here) return;
  const a = Int16Array.from(roomCodes(here)), b = Int16Array.from(roomCodes(other));
  const changes = [];
  for (let i = 0; i < CELLS; ++i) {
    changes.push([(other - 1) * CELLS + i, a[i]]);
    changes.push([(here - 1) * CELLS + i, action === 'swap' ? b[i] : 0]);
  }
  const what = action === 'swap' ? 'swapping rooms ' + here + ' and ' + other : 'moving room ' + here + ' to ' + other;
  change(changes, what);
  open(other);
  say((action === 'swap' ? 'Rooms ' + here + ' and ' + other + ' swapped.' : 'Room ' + here + ' moved to room ' + other + '.'));
}

function armRoomAction(action) {
  ed.roomAction = ed.roomAction === action ? null : action;
  $('swap-room').classList.toggle('armed', ed.roomAction === 'swap');
  $('move-room').classList.toggle('armed', ed.roomAction === 'move');
  if (ed.roomAction) say('Click the room on the map to ' + (action === 'swap' ? 'swap room ' + ed.room + ' with.' : 'move room ' + ed.room + ' to.'));
}
$('swap-room').addEventListener('click', () => armRoomAction('swap'));
$('move-room').addEventListener('click', () => armRoomAction('move'));

// --- The seams, the overlays ------------------------------------------------------------------

// Edge cells of room r whose opening (an Empty cell) the room next door does not continue.
function edgeMismatches(r) {
  const here = roomCodes(r);
  const sides = [];
  const check = (name, next, pairs) => {
    const there = roomCodes(next);
    const cells = pairs.filter(([a, b]) => (here[a] === 0) !== (there[b] === 0)).map(([a]) => a);
    if (cells.length) sides.push({ name, next, cells });
  };
  const column = (c) => Array.from({ length: ROWS }, (_, row) => row * COLUMNS + c);
  const row = (rw) => Array.from({ length: COLUMNS }, (_, c) => rw * COLUMNS + c);
  if ((r - 1) % 10 !== 0) check('west', r - 1, column(0).map((a, i) => [a, column(COLUMNS - 1)[i]]));
  if (r % 10 !== 0) check('east', r + 1, column(COLUMNS - 1).map((a, i) => [a, column(0)[i]]));
  if (r > 10) check('north', r - 10, row(0).map((a, i) => [a, row(ROWS - 1)[i]]));
  if (r <= 90) check('south', r + 10, row(ROWS - 1).map((a, i) => [a, row(0)[i]]));
  return sides;
}

// The map's seams that do not match, each once: the east and south sides of every room.
function findSeams() {
  ed.seams = [];
  for (let r = 1; r <= ROOMS; ++r) {
    for (const side of edgeMismatches(r)) {
      if (side.name === 'east' || side.name === 'south') ed.seams.push({ room: r, side: side.name, cells: side.cells });
    }
  }
  editor.seams = ed.seams.reduce((n, s) => n + s.cells.length, 0);
}

const mapCell = () => CELL / ed.layout.scale;  // a cell's size in map pixels

function ring(context, x, y, size, colour, width) {
  context.strokeStyle = colour;
  context.lineWidth = width;
  context.beginPath();
  context.arc(x + size / 2, y + size / 2, size / 2 + width / 2, 0, 2 * Math.PI);
  context.stroke();
}

function drawOverlays() {
  if (!ed.layout) return;
  const { module, layout } = ed;
  const room2d = roomOver.getContext('2d');
  room2d.clearRect(0, 0, 600, 450);
  const sides = edgeMismatches(ed.room);
  room2d.strokeStyle = '#f33';
  room2d.lineWidth = 4;
  room2d.setLineDash([8, 4]);
  for (const side of sides) {
    for (const cell of side.cells) {
      room2d.strokeRect((cell % COLUMNS) * CELL + 3, Math.floor(cell / COLUMNS) * CELL + 3, CELL - 6, CELL - 6);
    }
  }
  room2d.setLineDash([]);
  $('edges').textContent = sides.length
    ? 'Does not match the room next door: ' + sides.map((s) => s.name + ' (room ' + s.next + ', ' +
      s.cells.length + ' cell' + (s.cells.length > 1 ? 's' : '') + ')').join(', ')
    : 'Every side matches the rooms next door.';
  for (const mark of ed.marks) {
    if (mark.room === ed.room) ring(room2d, (mark.cell % COLUMNS) * CELL, Math.floor(mark.cell / COLUMNS) * CELL, CELL, '#f33', 4);
  }
  tools.draw(room2d);

  const map2d = mapOver.getContext('2d');
  map2d.setTransform(mapOver.width / layout.width, 0, 0, mapOver.height / layout.height, 0, 0);
  map2d.clearRect(0, 0, layout.width, layout.height);
  const verdict = currentVerdict();
  const showRoute = $('show-route').checked;
  if (verdict && verdict.status === 'not_winnable') {
    const reachable = new Set(verdict.roomsReachable);
    for (let r = 1; r <= ROOMS; ++r) {
      map2d.fillStyle = reachable.has(r) ? 'rgba(80, 255, 80, 0.22)' : 'rgba(0, 0, 0, 0.55)';
      map2d.fillRect(module.roomLeft(r), module.roomTop(r), layout.roomWidth, layout.roomHeight);
    }
  }
  // The seams: a dashed red line on the border of each cell open on one side only.
  const c = mapCell();
  map2d.strokeStyle = '#f33';
  map2d.lineWidth = Math.max(2, c / 5);
  map2d.setLineDash([c / 3, c / 6]);
  map2d.beginPath();
  for (const seam of ed.seams) {
    const left = module.roomLeft(seam.room), top = module.roomTop(seam.room);
    for (const cell of seam.cells) {
      const row = Math.floor(cell / COLUMNS), column = cell % COLUMNS;
      if (seam.side === 'east') {
        map2d.moveTo(left + layout.roomWidth, top + row * c);
        map2d.lineTo(left + layout.roomWidth, top + (row + 1) * c);
      } else {
        map2d.moveTo(left + column * c, top + layout.roomHeight);
        map2d.lineTo(left + (column + 1) * c, top + layout.roomHeight);
      }
    }
  }
  map2d.stroke();
  map2d.setLineDash([]);
  for (const mark of ed.marks) {
    ring(map2d, module.roomLeft(mark.room) + (mark.cell % COLUMNS) * c, module.roomTop(mark.room) + Math.floor(mark.cell / COLUMNS) * c, c, '#f33', Math.max(2, c / 4));
  }
  if (verdict && verdict.route && verdict.route.length && showRoute) drawRoute(verdict, map2d, room2d);
  // The open room on the map.
  map2d.strokeStyle = '#fff';
  map2d.lineWidth = 2;
  map2d.strokeRect(module.roomLeft(ed.room) - 1, module.roomTop(ed.room) - 1, layout.roomWidth + 2, layout.roomHeight + 2);
}

// The route: its line with arrows the way it goes, the keys numbered in the order taken, and
// the tank where the slider has it.
function drawRoute(verdict, map2d, room2d) {
  const { module, layout } = ed;
  // The route's points are the corner of the tank's picture on the screen; the play area
  // starts at (20, 15) there. Drawn about the picture's middle.
  const inArea = ([, x, y]) => [x, y + 5];
  const at = (point) => {
    const [x, y] = inArea(point);
    return [module.roomLeft(point[0]) + x / layout.scale, module.roomTop(point[0]) + y / layout.scale];
  };
  map2d.strokeStyle = '#ff5';
  map2d.fillStyle = '#ff5';
  map2d.lineWidth = 3;
  map2d.beginPath();
  verdict.route.forEach((point, i) => {
    const [x, y] = at(point);
    if (i === 0) map2d.moveTo(x, y); else map2d.lineTo(x, y);
  });
  map2d.stroke();
  // An arrow head every so often, pointing on.
  const every = Math.max(8, Math.floor(verdict.route.length / 60));
  for (let i = every; i < verdict.route.length; i += every) {
    const [x0, y0] = at(verdict.route[i - 2 > 0 ? i - 2 : 0]), [x1, y1] = at(verdict.route[i]);
    if (verdict.route[i][0] !== verdict.route[i - 2 > 0 ? i - 2 : 0][0] || (x0 === x1 && y0 === y1)) continue;
    const angle = Math.atan2(y1 - y0, x1 - x0), size = 9;
    map2d.beginPath();
    map2d.moveTo(x1 + Math.cos(angle) * size, y1 + Math.sin(angle) * size);
    map2d.lineTo(x1 + Math.cos(angle + 2.5) * size, y1 + Math.sin(angle + 2.5) * size);
    map2d.lineTo(x1 + Math.cos(angle - 2.5) * size, y1 + Math.sin(angle - 2.5) * size);
    map2d.fill();
  }
  const c = mapCell();
  let taken = 0;
  map2d.font = 'bold ' + Math.round(c * 1.1) + 'px sans-serif';
  map2d.textAlign = 'center';
  map2d.textBaseline = 'middle';
  for (const e of verdict.events) {
    if (e.kind !== 'key') continue;
    ++taken;
    for (const { room, cell } of cellsOf(ed.codes, e.code, [e.room])) {
      const x = module.roomLeft(room) + (cell % COLUMNS + 0.5) * c, y = module.roomTop(room) + (Math.floor(cell / COLUMNS) + 0.5) * c;
      map2d.fillStyle = '#000';
      map2d.beginPath();
      map2d.arc(x, y, c * 0.9, 0, 2 * Math.PI);
      map2d.fill();
      map2d.fillStyle = '#ff5';
      map2d.fillText(String(taken), x, y);
    }
  }
  if (verdict.route.some((p) => p[0] === ed.room)) {
    room2d.strokeStyle = 'rgba(255, 255, 85, 0.9)';
    room2d.lineWidth = 3;
    room2d.beginPath();
    let last = false;
    for (const point of verdict.route) {
      if (point[0] !== ed.room) { last = false; continue; }
      const [x, y] = inArea(point);
      if (last) room2d.lineTo(x, y); else room2d.moveTo(x, y);
      last = true;
    }
    room2d.stroke();
  }
  const point = verdict.route[ed.routeStep];
  if (point) {
    const [x, y] = at(point);
    map2d.fillStyle = '#f5f';
    map2d.beginPath();
    map2d.arc(x, y, c, 0, 2 * Math.PI);
    map2d.fill();
    if (point[0] === ed.room) {
      room2d.strokeStyle = '#f5f';
      room2d.lineWidth = 3;
      room2d.strokeRect(point[1] - 20, point[2] - 15, 41, 30);
    }
  }
}

$('route-step').addEventListener('input', () => {
  const verdict = currentVerdict();
  if (!verdict || !verdict.route) return;
  ed.routeStep = Number($('route-step').value);
  const point = verdict.route[ed.routeStep];
  if (point && point[0] !== ed.room) open(point[0]);
  else drawOverlays();
});
$('show-route').addEventListener('change', drawOverlays);

// --- The map's view and fitting the window ------------------------------------------------

const mapView = new MapView(
  { viewport: $('map-view'), stack: $('map-stack'), canvas: mapCanvas, overlay: mapOver },
  () => ({ layout: ed.layout, roomLeft: (r) => ed.module.roomLeft(r), roomTop: (r) => ed.module.roomTop(r) }),
  {
    onMoved: () => { editor.mapZoom = mapView.zoom; drawOverlays(); },
    onHover(at) {
      $('map-hover').textContent = at ? 'Room ' + at.room + ', row ' + (at.row + 1) + ', column ' + (at.column + 1) +
        ': ' + tileName(ed.codes[indexOf(at.room, at.row, at.column)]) : '';
    },
    onClick(at) {
      if (ed.roomAction) {
        const action = ed.roomAction;
        armRoomAction(action);  // disarmed
        roomsTo(at.room, action);
        return;
      }
      open(at.room);
      tools.hover = [at.row, at.column];
      drawOverlays();
    },
  });

// The map and the room side by side, each as large as the window lets both be whole; one
// above the other below 1000 pixels.
function fit() {
  const main = document.querySelector('main');
  const width = document.documentElement.clientWidth, height = innerHeight;
  const stacked = width < 1000;
  main.classList.toggle('stacked', stacked);
  let roomWidth;
  if (stacked) {
    roomWidth = Math.max(320, width - 16);
  } else {
    // Twice: the palette under the room wraps to the room's width.
    roomWidth = (width - 16 - 12) / 2;
    for (let i = 0; i < 2; ++i) {
      $('room-side').style.width = roomWidth + 'px';
      const top = main.getBoundingClientRect().top;
      const under = $('room-bar').offsetHeight + $('edges').offsetHeight + $('tool-bar').offsetHeight +
        $('palette').offsetHeight + 8;
      const tall = Math.max(150, height - top - Math.max(under, 120) - 8);
      roomWidth = Math.floor(Math.min((width - 16 - 12) / 2, tall * 4 / 3));
    }
  }
  const roomHeight = Math.round(roomWidth * 3 / 4);
  $('room-side').style.width = roomWidth + 'px';
  for (const canvas of [roomCanvas, roomOver]) {
    canvas.style.width = roomWidth + 'px';
    canvas.style.height = roomHeight + 'px';
  }
  $('map-side').style.width = roomWidth + 'px';
  mapView.size(roomWidth);
  const verdictTop = $('verdict').getBoundingClientRect().top;
  $('verdict').style.maxHeight = stacked ? '' : Math.max(80, height - verdictTop - 8) + 'px';
  editor.fitted = [innerWidth, innerHeight];
}

// --- The check and its verdict ----------------------------------------------------------------

// The check module compiled once, for both workers and every one started in place of them.
const checkWasm = (async () => {
  try {
    return await WebAssembly.compileStreaming(fetch('editor_check.wasm'));
  } catch {
    // A server that does not call it application/wasm.
    return WebAssembly.compile(await (await fetch('editor_check.wasm')).arrayBuffer());
  }
})();

function spawnWorker(onMessage, onError) {
  const worker = new Worker('editor_worker.js');
  worker.onmessage = (event) => onMessage(event.data);
  worker.onerror = (event) => { event.preventDefault(); onError('the check worker failed: ' + (event.message || 'no reason given')); };
  worker.onmessageerror = () => onError('the check worker\'s answer could not be read');
  checkWasm.then((wasm) => worker.postMessage(moduleMessage(wasm)),
    (error) => worker.postMessage(moduleErrorMessage('the check module cannot be loaded: ' + ((error && error.message) || error))));
  return { post: (m, transfer) => worker.postMessage(m, transfer), terminate: () => worker.terminate() };
}

// ?checkMemory=MB gives the check less memory than the worker's share (the tests force the
// memory stop with it on a small labyrinth); more is not given.
const checkMemory = Number(new URLSearchParams(location.search).get('checkMemory')) || undefined;
// A check or replay shorter than this shows no progress, only its verdict.
const PROGRESS_AFTER_MS = 1000;

let progressTimer = null;
const runner = new CheckRunner({
  spawn: spawnWorker,
  defer: (fn) => queueMicrotask(fn),
  memory: checkMemory,
  events: {
    onStarted() {
      $('verdict-text').className = '';
      $('verdict-text').textContent = 'Checking…';
      $('verdict-detail').textContent = '';
      watchProgress();
    },
    onSearched() {
      $('verdict-text').className = '';
      $('verdict-text').textContent = 'Winnable with the orbs left out; replaying the route with the orbs…';
      watchProgress();
    },
    onVerdict: show,
  },
});

function showChecking() {
  $('progress').textContent = 'Changed; checking…';
}

// The timer runs while a worker has a job, an older one's too: each tick looks for a silent
// worker as well.
function watchProgress() {
  clearInterval(progressTimer);
  progressTimer = setInterval(() => {
    runner.watch();
    if (!runner.running && !runner.replaying) clearInterval(progressTimer);
    else showProgress();
  }, 250);
}

function showProgress() {
  let what;
  const { running, replaying, lastProgress, lastReplayProgress } = runner;
  const after = (job) => performance.now() - job.started;
  if (running && running.version === ed.version) {
    if (after(running) < PROGRESS_AFTER_MS) return;
    what = 'The check plays the game’s own passes over the labyrinth: ' + (after(running) / 1000).toFixed(1) + ' s';
    if (lastProgress && lastProgress.states) {
      what += ', ' + Math.round(lastProgress.states).toLocaleString('en') + ' states searched so far';
      // The rooms whose looks the search has searched so far.
      if (lastProgress.roomsSearched) {
        what += ', ' + lastProgress.roomsSearched + (lastProgress.roomsSearched === 1 ? ' room' : ' rooms') + ' searched';
      }
      if (lastProgress.roomsReused) what += ', ' + lastProgress.roomsReused + ' taken from the last check';
    }
  } else if (replaying && runner.state === 'replaying') {
    if (after(replaying) < PROGRESS_AFTER_MS) return;
    what = 'The route is replayed in the real game, orbs and all: ' + (after(replaying) / 1000).toFixed(1) + ' s';
    if (lastReplayProgress && lastReplayProgress.replayRuns) what += ', ' + lastReplayProgress.replayRuns + ' runs';
  } else {
    return;
  }
  $('progress').textContent = what + '…';
}

// The verdict of the labyrinth as it is now: the check's, and for a winning route the
// replay's, whose script is the one to watch.
function show(verdict, checkMs, replayed) {
  ed.verdict = verdict;
  ++editor.verdicts;
  editor.shown.push(verdict.version);
  editor.verdictAt = performance.now();
  editor.lastCheckMs = checkMs;
  editor.lastReplayMs = replayed ? replayed.ms : 0;
  let what = 'Checked in ' + (checkMs / 1000).toFixed(1) + ' s (' +
    Math.round(verdict.states).toLocaleString('en') + ' states' +
    (verdict.roomsSearched !== undefined ? ', ' + verdict.roomsSearched + ' rooms searched, ' +
      verdict.roomsReused + ' taken from the last check' : '') + ')';
  if (replayed) {
    what += replayed.result.reused
      ? '; the replay before stands (no room it played in has changed)'
      : '; the route replayed in ' + (replayed.ms / 1000).toFixed(1) + ' s (' + replayed.result.runs + ' runs)';
  }
  $('progress').textContent = what + '.';
  showVerdict(verdict);
  updateButtons();
  drawOverlays();
}

function tileName(code) {
  const entry = ed.legend[code];
  return entry ? entry.name + ' ‘' + entry.symbol + '’' : 'code ' + code;
}

// Parts of a verdict's line into an element: a room named is a link that opens it, with the
// cells it names marked.
function renderParts(element, parts) {
  for (const part of parts) {
    if (typeof part === 'string') { element.append(part); continue; }
    if (part.command) {
      const code = document.createElement('code');
      code.textContent = part.command;
      element.append(code);
      continue;
    }
    const link = document.createElement('a');
    link.href = '#';
    link.textContent = String(part.room);
    link.className = 'room-link';
    link.dataset.room = part.room;
    link.addEventListener('click', (event) => {
      event.preventDefault();
      if (part.cells && part.cells.length) ed.marks = part.cells.map((cell) => ({ room: part.room, cell }));
      open(part.room);
    });
    element.append(link);
  }
}

function showVerdict(verdict) {
  const text = $('verdict-text'), detail = $('verdict-detail');
  const words = verdictText(verdict, ed.codes, tileName);
  text.className = words.kind;
  text.textContent = '';
  renderParts(text, words.head);
  detail.textContent = '';
  for (const line of words.lines) {
    const li = document.createElement('li');
    renderParts(li, line);
    detail.appendChild(li);
  }
  ed.marks = words.marks;
  editor.verdictHead = plain(words.head);
}

// --- Files, links ------------------------------------------------------------------------------

function download(name, bytes, type) {
  window.QmDownload.save(name, new Blob([bytes], { type }));
}

// A file with a zero byte is read as levels.001, any other as the text map; it opens as a
// labyrinth of its own, the one before kept as it was.
async function openBytes(name, bytes) {
  const binary = bytes.includes(0) || bytes.length === 0;
  const opened = binary ? ed.module.openFile(bytes) : ed.module.openText(new TextDecoder().decode(bytes));
  if (opened.error) {
    refuse(name, opened.error);
    return false;
  }
  const before = ed.entry && ed.entry.name;
  await newEntry(name, opened.codes);
  say('Opened ' + name + (binary ? ' (levels.001)' : ' (text map)') + (before ? ' as a labyrinth of its own; “' + before +
    '” is kept in My labyrinths.' : '; Undo goes back to the labyrinth before it.'));
  return true;
}

// A labyrinth's levels.001 is 1,382,400 bytes and its text map a fraction of that: a larger
// file is refused before it is read.
const MOST_FILE_BYTES = 4 << 20;
const grouped = (n) => n.toLocaleString('en').replace(/,/g, ' ');
function refuse(name, why) {
  say('Not opened: ' + name + ': ' + why + '. The labyrinth in the editor is as it was.', true);
  ++editor.refusals;
}
$('open').addEventListener('change', async (event) => {
  const file = event.target.files[0];
  event.target.value = '';
  if (!file) return;
  if (file.size > MOST_FILE_BYTES) {
    refuse(file.name, 'it is ' + grouped(file.size) + ' bytes long; a labyrinth\'s levels.001 is 1 382 400');
    return;
  }
  let bytes;
  try {
    bytes = new Uint8Array(await file.arrayBuffer());
  } catch (error) {
    refuse(file.name, 'it cannot be read (' + ((error && error.message) || error) + ')');
    return;
  }
  openBytes(file.name, bytes);
});
$('save-levels').addEventListener('click', () => download('levels.001', ed.module.fileOf(ed.codes), 'application/octet-stream'));
$('save-text').addEventListener('click', () => download('labyrinth.txt', ed.module.textOf(ed.codes), 'text/plain'));

async function link(page) {
  return page + '#levels=' + await QmLabyrinthLink.encode(ed.codes);
}

$('share').addEventListener('click', async () => {
  const address = new URL(await link('editor.html'), location.href).href;
  editor.shared = address;
  // The link is shown too, selected, for when the clipboard cannot be written.
  $('share-line').hidden = false;
  $('share-link').value = address;
  $('share-link').select();
  try {
    await navigator.clipboard.writeText(address);
    say('The link is on the clipboard (' + address.length + ' characters); it opens this labyrinth in the editor, and in the game with index.html in place of editor.html.');
  } catch {
    say('The link (' + address.length + ' characters) is below, selected: Ctrl+C copies it.');
    $('share-link').focus();
    $('share-link').select();
  }
});

// A link's labyrinth (at the start, or pasted into the address later) opens as an entry of
// its own; the address keeps no fragment, good or bad.
async function fromLink() {
  const text = QmLabyrinthLink.fromAddress(location.hash);
  if (!text) return false;
  history.replaceState(null, '', location.pathname + location.search);
  try {
    const codes = await QmLabyrinthLink.decode(text);
    const before = ed.entry && ed.entry.name;
    await newEntry('From a link, ' + when(Date.now()), codes);
    say('The labyrinth of the link' + (before ? '; “' + before + '” is kept in My labyrinths.' : '.'));
    return true;
  } catch (error) {
    say('The link is damaged: ' + error.message + '. The labyrinth in the editor is as it was.', true);
    ++editor.refusals;
    return false;
  }
}
addEventListener('hashchange', () => { if (editor.ready) fromLink(); });

// The game page on this labyrinth: a new game (the script presses 1 on the menu), or the
// proven route played at the normal pace or faster.
function script(text) { return 'data:text/plain,' + encodeURIComponent(text); }
async function gameAddress(route, pace) {
  let query = '?script=' + encodeURIComponent(script(route || 'key 1\n'));
  if (pace) query += '&pace=' + pace;
  return link('index.html' + query);
}
$('play').addEventListener('click', async () => {
  editor.played = await gameAddress(null);
  window.open(editor.played, '_blank');
});
for (const [id, pace] of [['watch', 1], ['watch-fast', 4]]) {
  $(id).addEventListener('click', async () => {
    const verdict = currentVerdict();
    if (!verdict || !verdict.script) return;
    editor.played = await gameAddress(verdict.script, pace);
    window.open(editor.played, '_blank');
  });
}

// --- Play from this room: the save pair the game restores ------------------------------------

const KEY_STATES = [['', 'as the route has it here'], ['1', 'not found'], ['2', 'carried'], ['3', 'used']];
for (const set of [1, 2, 3, 4]) {
  const label = document.createElement('label');
  const select = document.createElement('select');
  select.id = 'key-' + set;
  for (const [value, text] of KEY_STATES) select.append(new Option(text, value));
  label.append('The ' + KEY_SETS[set].name + ' key: ', select);
  $('play-here-keys').append(label);
}
const base64url = (bytes) => btoa(String.fromCharCode(...bytes)).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');

$('play-here').addEventListener('click', async () => {
  const chosen = [1, 2, 3, 4].map((set) => $('key-' + set).value);
  const v = currentVerdict();
  const pair = savePair(playState(ed.room, roomCodes(ed.room), v && v.route, chosen));
  const query = '?script=' + encodeURIComponent(script('key 2\n')) + '&savegame=' + base64url(pair.savegame) +
    '&robostat=' + base64url(pair.robostat);
  editor.played = await link('index.html' + query);
  window.open(editor.played, '_blank');
});

// Keeping on the way out: the journal is written at every change already; while a write to
// the database is on its way it is written again, as it is now.
addEventListener('pagehide', () => {
  if (ed.entry && ed.store && ed.saving) ed.store.writeJournal({ ...snapshot(), rev: ed.entry.rev + 2 });
});

// --- Keys and buttons ---------------------------------------------------------------------------

// Text the user has selected in the page (the verdict, the link): Ctrl+C, X and V are then
// the browser's.
function textSelected() {
  const selected = getSelection();
  return Boolean(selected && !selected.isCollapsed && String(selected).length);
}

document.addEventListener('keydown', (event) => {
  const target = event.target;
  if ((target instanceof HTMLInputElement && target.type !== 'radio' && target.type !== 'checkbox' && target.type !== 'range') ||
    target instanceof HTMLTextAreaElement) return;
  const ctrl = event.ctrlKey || event.metaKey;
  const key = event.key.toLowerCase();
  if (ctrl && key === 'z' && !event.shiftKey) undo();
  else if (ctrl && (key === 'y' || (key === 'z' && event.shiftKey))) redo();
  else if (ctrl && ['c', 'x', 'v'].includes(key)) {
    if (textSelected()) return;
    ({ c: copyRoom, x: cutRoom, v: pasteRoom })[key]();
  } else if (!ctrl && event.key.startsWith('Arrow')) step({ ArrowLeft: 'west', ArrowRight: 'east', ArrowUp: 'north', ArrowDown: 'south' }[event.key]);
  else if (!ctrl && !event.altKey && (event.key === '+' || event.key === '=')) mapView.zoomBy(1.25);
  else if (!ctrl && !event.altKey && (event.key === '-' || event.key === '−')) mapView.zoomBy(0.8);
  else if (!ctrl && !event.altKey && event.key === '0') mapView.zoomBy(1 / mapView.zoom);
  else if (event.key === 'Escape') { tools.selection = null; if (ed.roomAction) armRoomAction(ed.roomAction); drawOverlays(); }
  else if (!ctrl && !event.altKey && event.key.length === 1) {
    const symbol = tileSymbol(event.key, event.shiftKey, event.getModifierState && event.getModifierState('CapsLock'));
    const entry = ed.legend.find((t) => t.symbol === symbol);
    if (!entry) return;
    choose(entry.code);
  } else return;
  event.preventDefault();
});
$('undo').addEventListener('click', undo);
$('redo').addEventListener('click', redo);
$('copy-room').addEventListener('click', copyRoom);
$('cut-room').addEventListener('click', cutRoom);
$('paste-room').addEventListener('click', pasteRoom);
for (const direction of ['west', 'east', 'north', 'south']) {
  $('go-' + direction).addEventListener('click', () => step(direction));
}

// --- The palette: each tile as the game draws it, its character and name --------------------

function choose(code) {
  ed.tile = code;
  for (const element of document.querySelectorAll('.tile')) {
    element.classList.toggle('chosen', Number(element.dataset.code) === code);
    element.setAttribute('aria-selected', Number(element.dataset.code) === code);
  }
  if (toolNow() === 'erase') document.querySelector('input[value=paint]').checked = true;
  $('chosen-tile').textContent = 'Tile: ' + code + ' ' + tileName(code);
}

function buildPalette() {
  const { module, legend } = ed;
  // All 19 tiles drawn in one room by the game, a cell apart so no picture overlaps another.
  const sample = new Int16Array(CELLS);
  const places = [];
  for (let row = 0; row < ROWS; row += 2) for (let column = 0; column < COLUMNS; column += 2) places.push(row * COLUMNS + column);
  legend.forEach((t, i) => { sample[places[i]] = t.code; });
  module.drawRoom(1, sample);
  const area = module.playArea();
  const palette = $('palette');
  legend.forEach((t, i) => {
    const x0 = (places[i] % COLUMNS) * CELL, y0 = Math.floor(places[i] / COLUMNS) * CELL;
    const cell = new Uint8Array(CELL * CELL);
    for (let y = 0; y < CELL; ++y) cell.set(area.subarray((y0 + y) * 600 + x0, (y0 + y) * 600 + x0 + CELL), y * CELL);
    const element = document.createElement('div');
    element.className = 'tile';
    element.dataset.code = t.code;
    element.setAttribute('role', 'option');
    element.title = t.code + ' ' + t.name + ' (key ' + t.symbol + ')';
    const canvas = document.createElement('canvas');
    canvas.width = CELL; canvas.height = CELL;
    paint(canvas, cell, CELL, CELL);
    const symbol = document.createElement('code');
    symbol.textContent = t.symbol;
    const name = document.createElement('span');
    name.textContent = t.code + ' ' + t.name;
    element.append(canvas, symbol, name);
    element.addEventListener('click', () => choose(t.code));
    palette.appendChild(element);
  });
  choose(ed.tile);
}

// --- Start ----------------------------------------------------------------------------------

const editor = {
  ready: false,
  verdicts: 0,
  refusals: 0,
  keeping: false,
  seams: 0,
  mapZoom: 1,
  fitted: null,  // the window's [width, height] the page last fitted
  get checksCancelled() { return runner.counts.cancelled; },
  get replaysCancelled() { return runner.counts.replaysCancelled; },
  get checksStarted() { return runner.counts.started; },
  get staleAnswers() { return runner.counts.stale; },
  get workersLost() { return runner.counts.workersLost; },
  get checkState() { return runner.state; },
  // The version of the labyrinth the check now running was handed, or null.
  get checkingVersion() { return runner.running ? runner.running.version : null; },
  // When the check now running began (the page's clock), or null.
  get checkStartedAt() { return runner.running ? runner.running.started : null; },
  // A check, or the replay of its route, of the labyrinth as it is now still to end.
  get checking() { return runner.busy; },
  strokeDrawn: 0,
  verdictAt: 0,
  get verdict() { return currentVerdict(); },
  get version() { return ed.version; },
  get room() { return ed.room; },
  get entry() { return ed.entry && { ...ed.entry }; },
  get marks() { return ed.marks.slice(); },
  get tile() { return ed.tile; },
  get routeStep() { return ed.routeStep; },
  codes: () => Array.from(ed.codes),
  mapIndices: () => Array.from(ed.module.map()),
  layout: () => ed.layout,
  labyrinths: () => ed.store.list(),
  open,
  openBytes,
  undo,
  redo,
  change: (list, what) => change(list, what || 'change'),
  levelsFile: () => ed.module.fileOf(ed.codes),
  textMap: () => ed.module.textOf(ed.codes),
  undoDepth: () => ed.history.undo.length,
  redoDepth: () => ed.history.redo.length,
  shown: [],  // the version of every verdict shown
  // A tab that no longer hears the others (the tests make two tabs write at once).
  ignoreOtherTabs: () => { ed.store.onOtherTab = null; },
  // How long a check may have run before an edit ends it (the tests shorten it).
  setLongCheck: (ms) => { runner.longCheckMs = ms; },
  // How long a worker may say nothing of its job before it is taken for dead (the tests
  // shorten it).
  setSilentCheck: (ms) => { runner.silentMs = ms; },
  // The page's point at the middle of a cell: of the map, and of the open room.
  mapPoint: (room, row, column) => mapView.point(room, row, column),
  roomPoint(row, column) {
    const box = roomOver.getBoundingClientRect();
    return [box.left + (column + 0.5) * box.width / COLUMNS, box.top + (row + 0.5) * box.height / ROWS];
  },
};
window.editor = editor;

// The entry this tab had open (across a reload), else the last changed, else the shipped
// labyrinth as a new one; a link's labyrinth opens after it as one of its own.
async function start() {
  const instance = await QmEditor();
  ed.module = new instance.Editor();
  if (ed.module.error()) { say('The editor cannot start: ' + ed.module.error(), true); return; }
  ed.layout = ed.module.layout();
  ed.legend = ed.module.legend();
  mapCanvas.width = ed.layout.width;
  mapCanvas.height = ed.layout.height;
  buildPalette();
  fit();
  mapView.sizeOverlay();
  addEventListener('resize', () => { fit(); mapView.sizeOverlay(); drawOverlays(); });
  ed.shipped = Int16Array.from(ed.module.openFile(instance.FS.readFile('/data/levels.001')).codes);
  ed.codes = Int16Array.from(ed.shipped);
  let opening = 'The shipped labyrinth.', bad = false;
  try {
    ed.store = await LabyrinthStore.open();
  } catch (error) {
    opening = 'This browser keeps no labyrinth here (' + ((error && error.message) || error) + '): save levels.001 to keep your work.';
    bad = true;
  }
  if (ed.store) {
    ed.store.onOtherTab = fromOtherTab;
    const all = (await ed.store.list()).filter((e) => !e.deleted);
    const mine = LabyrinthStore.opened;
    const first = all.find((e) => e.id === mine) || all[0];
    if (first && await openEntry(first.id)) opening = 'Opened “' + ed.entry.name + '”, kept in this browser.';
    else await newEntry('The shipped labyrinth', ed.shipped);
  } else {
    ed.entry = null;
    drawAll();
    open(ed.room);
    ++ed.version;
    runner.changed(ed.version, () => ed.codes);
  }
  say(opening, bad);
  await fromLink();
  updateButtons();
  editor.ready = true;
}
start();
