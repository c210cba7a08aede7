// The labyrinth editor: the map and the open room drawn by the game's own room drawing (the
// module editor_module.js), painting with undo, the files both ways, the labyrinth kept in
// IndexedDB and shared as a link, and the level check run in a worker after every edit.
// window.editor is what the browser test reads and drives.
'use strict';
(function () {
  const PALETTE = ['000000', '0000AA', '00AA00', '00AAAA', 'AA0000', 'AA00AA', 'AA5500', 'AAAAAA',
    '555555', '5555FF', '55FF55', '55FFFF', 'FF5555', 'FF55FF', 'FFFF55', 'FFFFFF']
    .map((hex) => [parseInt(hex.slice(0, 2), 16), parseInt(hex.slice(2, 4), 16), parseInt(hex.slice(4), 16)]);
  const ROWS = 9, COLUMNS = 12, CELLS = ROWS * COLUMNS, ROOMS = 100, START_ROOM = 55;
  const CELL = 50;
  const MAX_UNDO = 1000;
  const KEY_NAMES = { 1: 'green', 2: 'cyan', 3: 'magenta', 4: 'yellow' };

  const $ = (id) => document.getElementById(id);
  const mapCanvas = $('map'), mapOver = $('map-over');
  const roomCanvas = $('room'), roomOver = $('room-over');
  const message = $('message');

  let module = null;           // the editor module's Editor
  let layout = null;           // the map's layout: scale, sizes
  let legend = [];             // { code, symbol, name }
  let codes = new Int16Array(ROOMS * CELLS);
  let room = START_ROOM;
  let tile = 1;                // the code painted
  let clipboard = null;        // a room's 108 codes
  const undoSteps = [], redoSteps = [];
  let verdict = null;          // the last check's result, for the labyrinth as it is now
  let checkedVersion = -1;
  let version = 0;             // bumped by every change of the codes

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

  const roomCodes = (r) => codes.subarray((r - 1) * CELLS, r * CELLS);

  // One room drawn by the game, and its block of the map.
  function drawRoom(r) {
    const failed = module.drawRoom(r, roomCodes(r));
    if (failed) say(failed, true);
    paint(mapCanvas, module.mapBlock(r), layout.roomWidth, layout.roomHeight, module.roomLeft(r), module.roomTop(r));
    if (r === room) paint(roomCanvas, module.playArea(), 600, 450);
  }

  // The map goes onto its canvas a band of rows at a time through one ImageData: at once it
  // left 7 MB of ImageData and 1.7 MB of indices that the page's collector seldom took back.
  const MAP_BAND = 64;
  function drawAll() {
    for (let r = 1; r <= ROOMS; ++r) module.drawRoom(r, roomCodes(r));
    const band = new ImageData(layout.width, MAP_BAND);
    for (let top = 0; top < layout.height; top += MAP_BAND) {
      const rows = Math.min(MAP_BAND, layout.height - top);
      paint(mapCanvas, module.mapRows(top, rows), layout.width, rows, 0, top,
        rows === MAP_BAND ? band : undefined);
    }
    drawRoom(room);
    drawOverlays();
  }

  // --- Changes, undo and redo -------------------------------------------------------------

  // changes: [index, code] pairs; one undo step. Returns whether anything changed.
  function change(changes, what) {
    const step = [];
    for (const [index, code] of changes) {
      if (codes[index] !== code) step.push([index, codes[index], code]);
    }
    if (!step.length) return false;
    apply(step, 2);
    undoSteps.push({ step, what });
    if (undoSteps.length > MAX_UNDO) undoSteps.shift();
    redoSteps.length = 0;
    return true;
  }

  // Sets each [index, before, after] to its member `side` (1 before, 2 after).
  function apply(step, side) {
    const rooms = new Set();
    for (const entry of step) {
      codes[entry[0]] = entry[side];
      rooms.add(Math.floor(entry[0] / CELLS) + 1);
    }
    for (const r of rooms) drawRoom(r);
    changed();
  }

  function undo() {
    const entry = undoSteps.pop();
    if (!entry) return;
    apply(entry.step, 1);
    redoSteps.push(entry);
    say('Undone: ' + entry.what + '.');
  }

  function redo() {
    const entry = redoSteps.pop();
    if (!entry) return;
    apply(entry.step, 2);
    undoSteps.push(entry);
    say('Redone: ' + entry.what + '.');
  }

  function changed() {
    ++version;
    verdict = null;
    updateButtons();
    drawOverlays();
    keep();
    scheduleCheck();
  }

  function updateButtons() {
    $('undo').disabled = !undoSteps.length;
    $('redo').disabled = !redoSteps.length;
    $('paste-room').disabled = !clipboard;
    const proven = verdict && verdict.status === 'winnable' && verdict.script;
    $('watch').disabled = !proven;
    $('watch-fast').disabled = !proven;
  }

  // The whole labyrinth replaced (a file, a link): one undo step.
  function replaceAll(next, what) {
    const changes = [];
    for (let i = 0; i < next.length; ++i) changes.push([i, next[i]]);
    if (!change(changes, what)) say('The ' + what + ' is the labyrinth already in the editor.');
  }

  // --- Painting ---------------------------------------------------------------------------

  let stroke = null;  // { changes: Map index -> code, start: [row, column], tool }

  function cellAt(event) {
    const box = roomCanvas.getBoundingClientRect();
    const x = (event.clientX - box.left) * 600 / box.width;
    const y = (event.clientY - box.top) * 450 / box.height;
    return [Math.min(ROWS - 1, Math.max(0, Math.floor(y / CELL))),
      Math.min(COLUMNS - 1, Math.max(0, Math.floor(x / CELL)))];
  }

  const toolNow = () => document.querySelector('input[name=tool]:checked').value;
  const indexOf = (r, row, column) => (r - 1) * CELLS + row * COLUMNS + column;

  function strokeCells(to) {
    if (stroke.tool !== 'rect') return;
    stroke.changes.clear();
    const [r0, c0] = stroke.start, [r1, c1] = to;
    for (let row = Math.min(r0, r1); row <= Math.max(r0, r1); ++row) {
      for (let column = Math.min(c0, c1); column <= Math.max(c0, c1); ++column) {
        stroke.changes.set(indexOf(room, row, column), tile);
      }
    }
  }

  // While a stroke is drawn the cells change at once (the room redrawn by the game); the
  // whole stroke becomes one undo step when the button is let go.
  function strokeTo(cell) {
    if (stroke.tool === 'rect') {
      strokeCells(cell);
      stroke.end = cell;
      drawOverlays();
      return;
    }
    const index = indexOf(room, cell[0], cell[1]);
    const code = stroke.tool === 'erase' ? 0 : tile;
    if (!stroke.before.has(index)) stroke.before.set(index, codes[index]);
    if (codes[index] === code) return;
    codes[index] = code;
    stroke.changes.set(index, code);
    drawRoom(room);
    editor.strokeDrawn = performance.now();
  }

  roomOver.addEventListener('pointerdown', (event) => {
    if (event.button !== 0) return;
    roomOver.setPointerCapture(event.pointerId);
    stroke = { tool: toolNow(), start: cellAt(event), changes: new Map(), before: new Map() };
    cancelCheck();
    strokeTo(stroke.start);
  });
  roomOver.addEventListener('pointermove', (event) => {
    hover = cellAt(event);
    if (stroke) strokeTo(hover);
    else drawOverlays();
  });
  roomOver.addEventListener('pointerleave', () => { hover = null; drawOverlays(); });
  roomOver.addEventListener('pointerup', () => endStroke());
  roomOver.addEventListener('pointercancel', () => endStroke());

  function endStroke() {
    if (!stroke) return;
    const done = stroke;
    stroke = null;
    // Back to before the stroke, then the stroke as one step.
    for (const [index, before] of done.before) codes[index] = before;
    const what = done.tool === 'rect' ? 'rectangle' : done.tool === 'erase' ? 'erasing' : 'painting';
    if (!change([...done.changes], what + ' in room ' + room)) {
      drawRoom(room);
      drawOverlays();
      if (checkedVersion !== version) scheduleCheck();
    }
  }

  // --- Rooms: going next door, copy, cut, paste ---------------------------------------------

  function open(r) {
    if (r < 1 || r > ROOMS) return;
    room = r;
    $('room-name').textContent = 'Room ' + r;
    $('go-west').disabled = (r - 1) % 10 === 0;
    $('go-east').disabled = r % 10 === 0;
    $('go-north').disabled = r <= 10;
    $('go-south').disabled = r > 90;
    drawRoom(r);
    drawOverlays();
    keep();
  }

  function step(direction) {
    const next = { west: room - 1, east: room + 1, north: room - 10, south: room + 10 }[direction];
    if (direction === 'west' && (room - 1) % 10 === 0) return;
    if (direction === 'east' && room % 10 === 0) return;
    open(next);
  }

  function copyRoom() {
    clipboard = Int16Array.from(roomCodes(room));
    updateButtons();
    say('Room ' + room + ' copied.');
  }
  function cutRoom() {
    copyRoom();
    const changes = [];
    for (let i = 0; i < CELLS; ++i) changes.push([(room - 1) * CELLS + i, 0]);
    change(changes, 'cutting room ' + room);
    say('Room ' + room + ' cut.');
  }
  function pasteRoom() {
    if (!clipboard) return;
    const changes = [];
    for (let i = 0; i < CELLS; ++i) changes.push([(room - 1) * CELLS + i, clipboard[i]]);
    change(changes, 'pasting into room ' + room);
    say('Pasted into room ' + room + '.');
  }

  // --- The overlays: edges, hover, rectangle, the route, the reachable rooms ----------------

  let hover = null;

  // Edge cells whose opening (an Empty cell) the room next door does not continue.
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

  function drawOverlays() {
    if (!layout) return;
    const room2d = roomOver.getContext('2d');
    room2d.clearRect(0, 0, 600, 450);
    const sides = edgeMismatches(room);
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
    if (stroke && stroke.tool === 'rect' && stroke.end) {
      const [r0, c0] = stroke.start, [r1, c1] = stroke.end;
      room2d.strokeStyle = '#ff5';
      room2d.lineWidth = 2;
      room2d.strokeRect(Math.min(c0, c1) * CELL, Math.min(r0, r1) * CELL,
        (Math.abs(c1 - c0) + 1) * CELL, (Math.abs(r1 - r0) + 1) * CELL);
    } else if (hover) {
      room2d.strokeStyle = '#fff';
      room2d.lineWidth = 1;
      room2d.strokeRect(hover[1] * CELL + 0.5, hover[0] * CELL + 0.5, CELL - 1, CELL - 1);
    }

    const map2d = mapOver.getContext('2d');
    map2d.setTransform(mapOver.width / layout.width, 0, 0, mapOver.height / layout.height, 0, 0);
    map2d.clearRect(0, 0, layout.width, layout.height);
    const showRoute = $('show-route').checked;
    if (verdict && verdict.status === 'not_winnable') {
      const reachable = new Set(verdict.roomsReachable);
      for (let r = 1; r <= ROOMS; ++r) {
        map2d.fillStyle = reachable.has(r) ? 'rgba(80, 255, 80, 0.22)' : 'rgba(0, 0, 0, 0.55)';
        map2d.fillRect(module.roomLeft(r), module.roomTop(r), layout.roomWidth, layout.roomHeight);
      }
    }
    if (verdict && verdict.route && verdict.route.length && showRoute) {
      // The middle of the tank's 41-pixel picture; a new line where the route changes room.
      const at = ([r, x, y]) => [module.roomLeft(r) + (x + 20 - 20) / layout.scale,
        module.roomTop(r) + (y + 20 - 15) / layout.scale];
      map2d.strokeStyle = '#ff5';
      map2d.lineWidth = 3;
      map2d.beginPath();
      verdict.route.forEach((point, i) => {
        const [x, y] = at(point);
        if (i === 0) map2d.moveTo(x, y); else map2d.lineTo(x, y);
      });
      map2d.stroke();
      const inRoom = verdict.route.filter((p) => p[0] === room);
      if (inRoom.length) {
        room2d.strokeStyle = 'rgba(255, 255, 85, 0.9)';
        room2d.lineWidth = 3;
        room2d.beginPath();
        let last = null;
        for (const [r, x, y] of verdict.route) {
          if (r !== room) { last = null; continue; }
          const px = x + 20 - 20, py = y + 20 - 15;
          if (last) room2d.lineTo(px, py); else room2d.moveTo(px, py);
          last = [px, py];
        }
        room2d.stroke();
      }
    }
    // The open room on the map.
    map2d.strokeStyle = '#fff';
    map2d.lineWidth = 2;
    map2d.strokeRect(module.roomLeft(room) - 1, module.roomTop(room) - 1, layout.roomWidth + 2, layout.roomHeight + 2);
  }

  // The map's overlay is drawn in map pixels but only ever seen at the map's shown size: its
  // bitmap is that size on the screen's pixels, not the map's own (7 MB, and as much again
  // for the browser to show it).
  function sizeOverlay() {
    const shown = mapCanvas.getBoundingClientRect();
    const scale = Math.min(1, shown.width * devicePixelRatio / layout.width) || 1;
    mapOver.width = Math.round(layout.width * scale);
    mapOver.height = Math.round(layout.height * scale);
  }

  mapOver.addEventListener('click', (event) => {
    const box = mapOver.getBoundingClientRect();
    const x = (event.clientX - box.left) * layout.width / box.width;
    const y = (event.clientY - box.top) * layout.height / box.height;
    const column = Math.floor((x - 2) / (layout.roomWidth + 2));
    const row = Math.floor((y - 2) / (layout.roomHeight + 2));
    if (column >= 0 && column < 10 && row >= 0 && row < 10) open(row * 10 + column + 1);
  });
  $('show-route').addEventListener('change', drawOverlays);

  // --- The check and the replay, in their workers ------------------------------------------

  let worker = null;           // the check's
  let replayer = null;         // the replay's: a winning route played with the orbs in play
  let running = null;          // { id, version, started } of the check in its worker
  let replaying = null;        // { id, version, script, started } of the replay in its worker
  let searched = null;         // { version, result, ms }: a winning check waiting for its replay
  let wanted = false;          // a check of the labyrinth as it is now is still to run
  let checkTimer = null;
  let checkId = 0;
  let progressTimer = null;
  let lastProgress = null;
  let lastReplayProgress = null;
  // A check running longer than this when the labyrinth changes is ended with its worker;
  // a shorter one runs out (its result only feeds the next check), as ending the worker
  // would lose what the checker keeps.
  const LONG_CHECK_MS = 1500;

  // The check module compiled once, for both workers and every one started in place of them.
  const checkWasm = (async () => {
    try {
      return await WebAssembly.compileStreaming(fetch('editor_check.wasm'));
    } catch {
      // A server that does not call it application/wasm.
      return WebAssembly.compile(await (await fetch('editor_check.wasm')).arrayBuffer());
    }
  })();

  function newWorker(onMessage) {
    const started = new Worker('editor_worker.js');
    started.onmessage = (event) => onMessage(event.data);
    checkWasm.then((wasm) => started.postMessage({ wasm }),
      (error) => started.postMessage({ wasmError: 'the check module cannot be loaded: ' + ((error && error.message) || error) }));
    return started;
  }

  function startWorker() {
    worker = newWorker(onWorker);
    running = null;
  }

  function startReplayer() {
    replayer = newWorker(onReplayer);
    replaying = null;
  }

  function cancelCheck() {
    clearTimeout(checkTimer);
    if (running && performance.now() - running.started > LONG_CHECK_MS) {
      // A check cannot be stopped from outside its thread: the worker goes, a new one comes.
      worker.terminate();
      startWorker();
      ++editor.checksCancelled;
    }
  }

  // A change is complete when it comes (a stroke becomes one only when its button is let go),
  // so its check starts at once: after the changes of this same task, as for a file's rooms.
  function scheduleCheck() {
    cancelCheck();
    wanted = true;
    $('progress').textContent = 'Changed; checking…';
    checkTimer = setTimeout(runCheck, 0);
  }

  function runCheck() {
    // The end of a stroke, or the end of the check running, comes back here.
    if (stroke || running || !wanted) return;
    wanted = false;
    const id = ++checkId;
    const labyrinth = Int16Array.from(codes);
    running = { id, version, started: performance.now() };
    ++editor.checksStarted;
    worker.postMessage({ id, kind: 'check', codes: labyrinth, version }, [labyrinth.buffer]);
    $('verdict-text').className = '';
    $('verdict-text').textContent = 'Checking…';
    $('verdict-detail').textContent = '';
    lastProgress = null;
    watchProgress();
  }

  function watchProgress() {
    showProgress();
    clearInterval(progressTimer);
    progressTimer = setInterval(showProgress, 250);
  }

  // The route the check found for the labyrinth as it is now, replayed. A replay of the same
  // script still running is waited for: what it leaves makes this one quick when none of the
  // rooms it played in has changed. A replay of another script is ended with its worker.
  function runReplay() {
    if (!searched || searched.version !== version) return;
    const script = searched.result.script;
    if (replaying) {
      if (replaying.script === script) return;  // its end comes back here
      replayer.terminate();
      startReplayer();
      ++editor.replaysCancelled;
    }
    const id = ++checkId;
    const labyrinth = Int16Array.from(codes);
    replaying = { id, version, script, started: performance.now() };
    replayer.postMessage({ id, kind: 'replay', codes: labyrinth, script, version }, [labyrinth.buffer]);
    lastReplayProgress = null;
    watchProgress();
  }

  function showProgress() {
    let what;
    if (running) {
      const seconds = ((performance.now() - running.started) / 1000).toFixed(1);
      what = 'The check plays the game’s own passes over the labyrinth: ' + seconds + ' s';
      if (lastProgress && lastProgress.states) {
        what += ', ' + Math.round(lastProgress.states).toLocaleString('en') + ' states';
        if (lastProgress.roomsSearched !== undefined) {
          what += ', ' + lastProgress.roomsSearched + ' rooms searched, ' + lastProgress.roomsReused + ' taken from the last check';
        }
      }
    } else if (replaying && searched && searched.version === version) {
      const seconds = ((performance.now() - replaying.started) / 1000).toFixed(1);
      what = 'The route is replayed in the real game, orbs and all: ' + seconds + ' s';
      if (lastReplayProgress && lastReplayProgress.replayRuns) what += ', ' + lastReplayProgress.replayRuns + ' runs';
    } else {
      clearInterval(progressTimer);
      return;
    }
    $('progress').textContent = what + '…';
  }

  function onWorker(data) {
    if (!running || data.id !== running.id) return;
    if (data.progress) { lastProgress = data.progress; return; }
    if (!data.result) return;
    running = null;
    if (data.version === version) {
      const result = data.result;
      if (result.status === 'winnable' && result.script) {
        searched = { version, result, ms: data.ms };
        $('verdict-text').className = '';
        $('verdict-text').textContent = 'Winnable with the orbs left out; replaying the route with the orbs…';
        runReplay();
      } else {
        searched = null;
        show(result, data.ms, null);
      }
    }
    runCheck();
  }

  function onReplayer(data) {
    if (!replaying || data.id !== replaying.id) return;
    if (data.progress) { lastReplayProgress = data.progress; return; }
    if (!data.result) return;
    replaying = null;
    if (searched && searched.version === version && data.version === version) {
      show(searched.result, searched.ms, data);
    }
    runReplay();
  }

  // The verdict of the labyrinth as it is now: the check's, and for a winning route the
  // replay's, whose script is the one to watch.
  function show(result, checkMs, replayed) {
    clearInterval(progressTimer);
    verdict = result;
    verdict.ms = checkMs + (replayed ? replayed.ms : 0);
    if (replayed) {
      searched = null;
      const r = replayed.result;
      verdict.replay = r;
      verdict.script = r.script;
      verdict.route = r.route;
      verdict.routeEnded = r.routeEnded;
      verdict.routeWithoutOrbs = r.routeWithoutOrbs;
    }
    checkedVersion = version;
    ++editor.verdicts;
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
    showVerdict();
    updateButtons();
    drawOverlays();
  }

  function tileName(code) {
    const entry = legend[code];
    return entry ? entry.name + ' ‘' + entry.symbol + '’' : 'code ' + code;
  }

  const roomsText = (rooms) => rooms.length ? (rooms.length > 1 ? 'rooms ' : 'room ') + rooms.join(', ') : 'no room';

  function showVerdict() {
    const text = $('verdict-text'), detail = $('verdict-detail');
    detail.textContent = '';
    const line = (t) => { const li = document.createElement('li'); li.textContent = t; detail.appendChild(li); };
    if (verdict.status === 'winnable') {
      text.className = 'winnable';
      text.textContent = 'Winnable in ' + verdict.passes + ' passes through ' + verdict.routeRooms.length + ' rooms.';
      for (const e of verdict.events) {
        line('pass ' + e.pass + ': ' + (e.kind === 'exit' ? 'the exit reached' : (e.kind === 'key'
          ? 'the ' + KEY_NAMES[e.keySet] + ' key (' + tileName(e.code) + ') taken'
          : 'the ' + KEY_NAMES[e.keySet] + ' door (' + tileName(e.code) + ') opened')) + ' in room ' + e.room);
      }
      const replay = verdict.replay;
      if (replay && replay.won) {
        line('Replayed in the real game, orbs and all: won in ' + replay.passes + ' passes with strength ' +
          Math.trunc(replay.strength) + (replay.changes.length ? ', with ' + replay.changes.join(', ') : ', as found') +
          '. Watch the route plays this replay.');
      } else if (replay) {
        text.className = 'not-winnable';
        text.textContent = 'Not proven: the route wins with the orbs left out, but no replay of it with the orbs won.';
        line('The replay: ' + replay.failure + ' (' + replay.runs + (replay.runs === 1 ? ' run' : ' runs') + ').');
        line('The route is drawn as the check found it, with the orbs left out; Watch the route plays the last replay tried, which ends short of the exit.');
      }
    } else if (verdict.status === 'not_winnable') {
      text.className = 'not-winnable';
      const missing = [];
      const bySet = (a, b) => a.keySet - b.keySet;
      for (const k of [...verdict.keysNeverTaken].sort(bySet)) {
        missing.push('the ' + KEY_NAMES[k.keySet] + ' key (' + tileName(k.code) + ') is never taken: it lies in ' + roomsText(k.rooms));
      }
      for (const d of [...verdict.doorsNeverOpened].sort(bySet)) {
        missing.push('the ' + KEY_NAMES[d.keySet] + ' door (' + tileName(d.code) + ') is never opened: it stands in ' + roomsText(d.rooms));
      }
      if (!verdict.exitReached) {
        missing.push(verdict.exitRooms.length ? 'the exit is never reached: it is in ' + roomsText(verdict.exitRooms)
          : 'there is no exit (' + tileName(18) + ') in the labyrinth');
      }
      text.textContent = 'Not winnable: ' + (missing[0] || 'nothing wins') + '.';
      for (const m of missing.slice(1)) line(m);
      const reached = verdict.roomsReachable.length;
      line(reached + (reached === 1 ? ' room can' : ' rooms can') + ' be reached (shaded green on the map).');
    } else if (verdict.status === 'search_limit') {
      text.className = '';
      text.textContent = 'No verdict: the search stopped at ' + Math.round(verdict.states).toLocaleString('en') + ' states.';
    } else {
      text.className = 'not-winnable';
      text.textContent = 'The check cannot run: ' + verdict.error;
    }
  }

  // --- Files, the browser's copy, links ------------------------------------------------------

  function download(name, bytes, type) {
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([bytes], { type }));
    link.download = name;
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 1000);
  }

  // A file with a zero byte is read as levels.001, any other as the text map.
  function openBytes(name, bytes) {
    const binary = bytes.includes(0) || bytes.length === 0;
    const opened = binary ? module.openFile(bytes) : module.openText(new TextDecoder().decode(bytes));
    if (opened.error) {
      refuse(name, opened.error);
      return false;
    }
    replaceAll(opened.codes, 'labyrinth from ' + name);
    say('Opened ' + name + (binary ? ' (levels.001)' : ' (text map)') + '. Undo goes back to the labyrinth before it.');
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
  $('save-levels').addEventListener('click', () => download('levels.001', module.fileOf(codes), 'application/octet-stream'));
  $('save-text').addEventListener('click', () => download('labyrinth.txt', module.textOf(codes), 'text/plain'));

  // IndexedDB: the labyrinth and the open room, a moment after each change.
  const DB = 'quellmarsh-editor', STORE = 'labyrinth';
  function database() {
    return new Promise((resolve, reject) => {
      const request = indexedDB.open(DB, 1);
      request.onupgradeneeded = () => request.result.createObjectStore(STORE);
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => reject(request.error);
    });
  }
  let keepTimer = null;
  function keep() {
    clearTimeout(keepTimer);
    editor.keeping = true;
    keepTimer = setTimeout(async () => {
      try {
        const db = await database();
        const done = new Promise((resolve, reject) => {
          const t = db.transaction(STORE, 'readwrite');
          t.objectStore(STORE).put({ codes: Int16Array.from(codes), room }, 'current');
          t.oncomplete = resolve;
          t.onerror = () => reject(t.error);
        });
        await done;
        db.close();
      } catch (error) {
        say('This browser did not keep the labyrinth: ' + error, true);
      }
      editor.keeping = false;
    }, 200);
  }
  async function kept() {
    try {
      const db = await database();
      const value = await new Promise((resolve, reject) => {
        const request = db.transaction(STORE).objectStore(STORE).get('current');
        request.onsuccess = () => resolve(request.result);
        request.onerror = () => reject(request.error);
      });
      db.close();
      return value && value.codes && value.codes.length === codes.length ? value : null;
    } catch {
      return null;
    }
  }

  async function link(page) {
    return page + '#levels=' + await QmLabyrinthLink.encode(codes);
  }

  $('share').addEventListener('click', async () => {
    const address = new URL(await link('editor.html'), location.href).href;
    editor.shared = address;
    try {
      await navigator.clipboard.writeText(address);
      say('The link is on the clipboard (' + address.length + ' characters); it opens this labyrinth in the editor, and in the game with index.html in place of editor.html.');
    } catch {
      say('The link (' + address.length + ' characters): ' + address);
    }
  });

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
      if (!verdict || !verdict.script) return;
      editor.played = await gameAddress(verdict.script, pace);
      window.open(editor.played, '_blank');
    });
  }

  // --- Keys and buttons ---------------------------------------------------------------------

  document.addEventListener('keydown', (event) => {
    if (event.target instanceof HTMLInputElement && event.target.type !== 'radio' && event.target.type !== 'checkbox') return;
    const ctrl = event.ctrlKey || event.metaKey;
    const key = event.key.toLowerCase();
    if (ctrl && key === 'z' && !event.shiftKey) undo();
    else if (ctrl && (key === 'y' || (key === 'z' && event.shiftKey))) redo();
    else if (ctrl && key === 'c') copyRoom();
    else if (ctrl && key === 'x') cutRoom();
    else if (ctrl && key === 'v') pasteRoom();
    else if (!ctrl && event.key.startsWith('Arrow')) step({ ArrowLeft: 'west', ArrowRight: 'east', ArrowUp: 'north', ArrowDown: 'south' }[event.key]);
    else if (!ctrl && !event.altKey && event.key.length === 1) {
      const entry = legend.find((t) => t.symbol === event.key);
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

  // --- The palette: each tile as the game draws it, its character and name ------------------

  function choose(code) {
    tile = code;
    for (const element of document.querySelectorAll('.tile')) {
      element.classList.toggle('chosen', Number(element.dataset.code) === code);
      element.setAttribute('aria-selected', Number(element.dataset.code) === code);
    }
    if (toolNow() === 'erase') document.querySelector('input[value=paint]').checked = true;
  }

  function buildPalette() {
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
    choose(tile);
  }

  // --- Start --------------------------------------------------------------------------------

  const editor = {
    ready: false,
    verdicts: 0,
    checksCancelled: 0,
    refusals: 0,
    keeping: false,
    replaysCancelled: 0,
    checksStarted: 0,
    // The version of the labyrinth the check now running was handed, or null.
    get checkingVersion() { return running ? running.version : null; },
    // A check, or the replay of its route, of the labyrinth as it is now still to end.
    get checking() {
      return Boolean(running || wanted || (searched && searched.version === version && checkedVersion !== version));
    },
    strokeDrawn: 0,
    verdictAt: 0,
    get verdict() { return checkedVersion === version ? verdict : null; },
    get version() { return version; },
    get room() { return room; },
    codes: () => Array.from(codes),
    mapIndices: () => Array.from(module.map()),
    layout: () => layout,
    open,
    openBytes,
    undo,
    redo,
    change: (list, what) => change(list, what || 'change'),
    levelsFile: () => module.fileOf(codes),
    textMap: () => module.textOf(codes),
    undoDepth: () => undoSteps.length,
  };
  window.editor = editor;

  // The workers load their module while the page loads its own.
  startWorker();
  startReplayer();
  QmEditor().then(async (instance) => {
    module = new instance.Editor();
    if (module.error()) { say('The editor cannot start: ' + module.error(), true); return; }
    layout = module.layout();
    legend = module.legend();
    mapCanvas.width = layout.width;
    mapCanvas.height = layout.height;
    sizeOverlay();
    addEventListener('resize', () => { sizeOverlay(); drawOverlays(); });
    buildPalette();

    // The link's labyrinth, else the one this browser kept, else the shipped one.
    const shipped = module.openFile(instance.FS.readFile('/data/levels.001'));
    codes = Int16Array.from(shipped.codes);
    const fromLink = QmLabyrinthLink.fromAddress(location.hash);
    const keptOne = await kept();
    let opening = 'The shipped labyrinth.';
    if (keptOne) {
      codes = Int16Array.from(keptOne.codes);
      room = keptOne.room || START_ROOM;
      opening = 'The labyrinth kept in this browser.';
    }
    drawAll();
    open(room);
    if (fromLink) {
      try {
        replaceAll(await QmLabyrinthLink.decode(fromLink), 'labyrinth from the link');
        opening = 'The labyrinth of the link (undo goes back to the one kept in this browser).';
        history.replaceState(null, '', location.pathname + location.search);
      } catch (error) {
        say('The link is damaged: ' + error.message + '. The labyrinth in the editor is as it was.', true);
        opening = null;
      }
    }
    if (opening) say(opening);
    updateButtons();
    editor.ready = true;
    if (!verdict && !running) scheduleCheck();
  });
})();
