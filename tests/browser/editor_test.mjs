// The labyrinth editor in Debian's Chromium against the native tools: the map as qmz levels
// render draws it, the verdict of the level check after edits and their undoing, the route
// replayed with the orbs and watched to the win in the game page, the files round-tripped
// through qmz levels build, a shared link, Play on an edited labyrinth as the headless run
// shows it, damaged files refused with nothing lost, and a check past the page's memory or
// a check worker lost ending in a verdict that says so.
//
//   node editor_test.mjs --web build-web --quellmarsh build/quellmarsh --data build/data \
//     --qmz build/tools/qmz
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import {
  PALETTE, canvasIndices, copyData, headless, launch, launchIsolated, options, readIndexedPng, serve,
  waitFor, waitForCanvas,
} from './harness.mjs';

const given = options(process.argv);
const qmz = path.resolve(given.qmz || path.join(path.dirname(given.quellmarsh), 'tools', 'qmz'));
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'qm-editor-'));
// A first check of the shipped labyrinth takes half a minute in wasm today.
const VERDICT_MS = 180000;
// The replayed route of the shipped labyrinth at 4x in the game page: two minutes and less.
const WATCH_MS = 600000;
// A labyrinth of open rooms, each with a door of two key sets as pillars: its check needs
// about 800 MB, far more than the page gives it, and 60 MB of it take seconds.
const DOORS = fs.readFileSync(new URL('labyrinths/doors-2x100.txt', import.meta.url));

let server, browser, page, isolated;

before(async () => {
  server = await serve(given.web);
  browser = await launch();
  isolated = await launchIsolated();
  page = await newEditor();
});

after(async () => {
  if (isolated) await isolated.close();
  if (browser) await browser.close();
  if (server) server.stop();
  fs.rmSync(work, { recursive: true, force: true });
});

async function newEditor(address = 'editor.html') {
  const p = await browser.context.newPage();
  p.on('pageerror', (error) => console.error('editor page error:', error.message));
  await p.goto(server.url + address);
  await waitFor(p, () => window.editor && window.editor.ready, 'the editor', 30000);
  return p;
}

async function verdictOf(p, timeout = VERDICT_MS) {
  await p.waitForFunction(() => window.editor.verdict && !window.editor.checking, null,
    { timeout, polling: 100 });
  return p.evaluate(() => {
    const v = window.editor.verdict;
    return { status: v.status, passes: v.passes, events: v.events, route: v.route, routeRooms: v.routeRooms,
      keysNeverTaken: v.keysNeverTaken, roomsReachable: v.roomsReachable, script: v.script, replay: v.replay,
      states: v.states, maxMemory: v.maxMemory, stoppedByMemory: v.stoppedByMemory, workerMemory: v.workerMemory,
      text: document.getElementById('verdict-text').textContent,
      detail: document.getElementById('verdict-detail').textContent };
  });
}

// A canvas of the page as colour indices.
async function indicesOf(p, id) {
  return p.evaluate(({ id, palette }) => {
    const canvas = document.getElementById(id);
    const rgba = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    const index = new Map(palette.map((hex, i) => [parseInt(hex, 16), i]));
    const pixels = [];
    for (let i = 0; i < rgba.length; i += 4) {
      const rgb = (rgba[i] << 16) | (rgba[i + 1] << 8) | rgba[i + 2];
      pixels.push(index.has(rgb) ? index.get(rgb) : -1);
    }
    return { width: canvas.width, height: canvas.height, pixels };
  }, { id, palette: PALETTE });
}

// The editor's map as colour indices, one character each: 700,000 numbers handed over one by
// one take half a minute.
async function mapOf(p) {
  return p.evaluate(() => window.editor.mapIndices().map((i) => String.fromCharCode(65 + i)).join(''));
}

// The page's point at the middle of the open room's cell (row, column), counted from 0: the
// room is drawn at the size the window gives it.
const cellPoint = (p, row, column) => p.evaluate(([r, c]) => window.editor.roomPoint(r, c), [row, column]);

// Drags tool (a rectangle by default) with the chosen tile over cells (row, column).
async function rectangle(p, from, to, tool = 'rect') {
  await p.check(`input[value=${tool}]`);
  await p.mouse.move(...await cellPoint(p, ...from));
  await p.mouse.down();
  await p.mouse.move(...await cellPoint(p, ...to), { steps: 4 });
  await p.mouse.up();
}

async function download(p, button) {
  const [file] = await Promise.all([p.waitForEvent('download'), p.click(button)]);
  const target = path.join(work, file.suggestedFilename());
  await file.saveAs(target);
  return target;
}

async function openFile(p, name, bytes) {
  await p.setInputFiles('#open', { name, mimeType: 'application/octet-stream', buffer: Buffer.from(bytes) });
}

// Opens an entry of My labyrinths through its list.
async function openEntry(p, id) {
  if (!await p.evaluate(() => document.getElementById('labyrinths').open)) await p.click('#labyrinths summary');
  await p.click(`#labyrinth-list li[data-id="${id}"] button.open`);
  await waitFor(p, (wanted) => window.editor.entry.id === wanted, 'the entry opened', 20000, id);
  await p.click('#labyrinths summary');
}

let shippedVerdict;

test('the shipped labyrinth: winnable, and the map is qmz levels render\'s', async () => {
  const png = path.join(work, 'render.png');
  execFileSync(qmz, ['levels', 'render', '--dir', given.data, '--scale', '4', png]);
  const rendered = readIndexedPng(png);
  const map = await indicesOf(page, 'map');
  assert.deepEqual([map.width, map.height], [rendered.width, rendered.height]);
  let differ = 0;
  for (let i = 0; i < map.pixels.length; ++i) differ += map.pixels[i] !== rendered.pixels[i];
  assert.equal(differ, 0, 'map pixels differ from qmz levels render');

  shippedVerdict = await verdictOf(page);
  assert.equal(shippedVerdict.status, 'winnable', shippedVerdict.text);
  assert.match(shippedVerdict.text, /^Winnable in \d+ passes through \d+ rooms\.$/);
  assert.ok(shippedVerdict.route.length > 100, 'a route to draw');
  assert.equal(shippedVerdict.events.at(-1).kind, 'exit');
  // The verdict is the replay's, orbs and all, and the route drawn is the replayed one.
  assert.equal(shippedVerdict.replay.won, true, shippedVerdict.replay.failure);
  assert.ok(shippedVerdict.replay.runs >= 1);
  assert.equal(shippedVerdict.replay.routeEnded, 'win');
  assert.equal(shippedVerdict.replay.routeWithoutOrbs, false);
  assert.match(shippedVerdict.detail, /Replayed in the real game, orbs and all: won in \d+ passes with strength \d+/);
  // Bounded by the worker's share of memory, which the shipped labyrinth is well within.
  assert.equal(shippedVerdict.maxMemory, 230e6);
  assert.equal(shippedVerdict.stoppedByMemory, false);
  // The palette: 19 tiles with the text map's characters.
  const tiles = await page.$$eval('.tile', (all) => all.map((t) => t.textContent));
  assert.equal(tiles.length, 19);
  assert.ok(tiles.includes('#1 SqWall01') && tiles.includes('E18 Exit'), tiles.join(' | '));
});

// Watching the route takes the game page over 8,000 passes, about two minutes at 4x: it
// plays on while the tests after this one run, and the last test waits for its win.
let watched = null;

test('Watch 4×: the game page plays the replayed script, which wins in the headless run', async () => {
  const [game] = await Promise.all([browser.context.waitForEvent('page'), page.click('#watch-fast')]);
  game.on('pageerror', (error) => console.error('watched game page error:', error.message));
  const address = new URL(await page.evaluate(() => window.editor.played), server.url);
  assert.equal(address.pathname.replace(/.*\//, ''), 'index.html');
  assert.equal(address.searchParams.get('pace'), '4');
  const played = decodeURIComponent(address.searchParams.get('script').replace(/^data:text\/plain,/, ''));
  assert.equal(played, shippedVerdict.script);

  const dir = copyData(given.data);
  let report;
  try {
    report = headless(given.quellmarsh, dir, 'watched.txt', played);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
  assert.equal(report.ended, 'win');
  assert.equal(report.passes, shippedVerdict.replay.passes);
  assert.equal(report.state.strength, shippedVerdict.replay.strength);
  watched = game.waitForFunction(() => window.qm && (window.qm.win || window.qm.ending), null,
    { timeout: WATCH_MS, polling: 500 })
    .then(() => game.evaluate(() => ({ win: window.qm.win, ending: window.qm.ending, passes: window.qm.passes })))
    .then((end) => ({ end, report }), (error) => ({ error }));
});

test('walling in the start room: not winnable, naming the first key; undone: the same route', async () => {
  assert.equal(await page.evaluate(() => window.editor.room), 55);
  await page.click('.tile[data-code="1"]');
  await rectangle(page, [0, 0], [0, 11]);
  await rectangle(page, [8, 0], [8, 11]);
  await rectangle(page, [0, 0], [8, 0]);
  await rectangle(page, [0, 11], [8, 11]);
  assert.match(await page.textContent('#edges'), /Does not match the room next door: .*north \(room 45/);
  const walled = await verdictOf(page);
  assert.equal(walled.status, 'not_winnable');
  assert.deepEqual(walled.roomsReachable, [55]);
  // The sealed room is what to fix, said first; how far one gets, next; then the first key.
  assert.equal(walled.text, 'The start room is closed: no way leads out of room 55, the only room that can be reached.');
  assert.match(walled.detail, /^1 room can be reached \(shaded green on the map\)\.The green key \(Key02 ‘G’\) can never be taken: it lies in room 91\./);
  // Every seam of the map the walls broke is counted, not only the open room's.
  assert.ok(await page.evaluate(() => window.editor.seams) >= 8);
  // qmz takes the file the editor saves as it is, and says the same.
  const saved = await download(page, '#save-levels');
  const dir = copyData(given.data);
  fs.copyFileSync(saved, path.join(dir, 'levels.001'));
  const check = spawnSync(qmz, ['levels', 'check', '--dir', dir], { encoding: 'utf8' });
  fs.rmSync(dir, { recursive: true, force: true });
  assert.equal(check.status, 1, check.stderr);
  assert.match(check.stdout, /^not winnable/);
  assert.match(check.stdout, /Key02/);

  for (let i = 0; i < 4; ++i) await page.keyboard.press('Control+z');
  const again = await verdictOf(page);
  assert.equal(again.status, 'winnable');
  assert.deepEqual(again.events, shippedVerdict.events);
  assert.deepEqual(again.route, shippedVerdict.route);
  assert.equal(await page.textContent('#edges'), 'Every side matches the rooms next door.');
  // Redo brings the walls back, undo takes them away again.
  await page.keyboard.press('Control+y');
  assert.equal(await page.evaluate(() => window.editor.codes()[54 * 108 + 5]), 1);
  await page.keyboard.press('Control+z');
});

test('undo and redo go back 250 steps', async () => {
  const before = await page.evaluate(() => window.editor.codes());
  await page.evaluate(() => {
    for (let i = 0; i < 250; ++i) {
      const cell = i * 37 % 10800;
      window.editor.change([[cell, (window.editor.codes()[cell] + 1) % 19]], 'step ' + i);
    }
  });
  assert.ok(await page.evaluate(() => window.editor.undoDepth()) >= 250);
  await page.evaluate(() => { for (let i = 0; i < 250; ++i) window.editor.undo(); });
  assert.deepEqual(await page.evaluate(() => window.editor.codes()), before);
});

test('an edit is checked at once, a stroke only once its button is let go', async () => {
  await verdictOf(page);
  // The page's next task after the change already has the check of it running.
  const edited = await page.evaluate(async () => {
    window.editor.change([[22 * 108 + 50, 1]], 'a wall');
    const version = window.editor.version;
    await new Promise((resolve) => setTimeout(resolve, 0));
    return { version, checking: window.editor.checkingVersion };
  });
  assert.equal(edited.checking, edited.version);
  await page.evaluate(() => window.editor.undo());
  await verdictOf(page);

  await page.check('input[value=paint]');
  await page.click('.tile[data-code="1"]');
  const before = await page.evaluate(() => window.editor.codes());
  const started = await page.evaluate(() => window.editor.checksStarted);
  const version = await page.evaluate(() => window.editor.version);
  await page.mouse.move(...await cellPoint(page, 4, 3));
  await page.mouse.down();
  await page.mouse.move(...await cellPoint(page, 4, 5), { steps: 3 });
  await page.waitForTimeout(400);
  const drawing = await page.evaluate(() => ({ started: window.editor.checksStarted,
    version: window.editor.version, cell: window.editor.codes()[54 * 108 + 4 * 12 + 4] }));
  assert.deepEqual(drawing, { started, version, cell: 1 }, 'the stroke is drawn, not checked');
  await page.mouse.up();
  const ended = await page.evaluate(async () => {
    await new Promise((resolve) => setTimeout(resolve, 0));
    return { version: window.editor.version, checking: window.editor.checkingVersion };
  });
  assert.equal(ended.version, version + 1, 'the stroke is one step');
  assert.equal(ended.checking, ended.version);
  await page.evaluate(() => window.editor.undo());
  assert.deepEqual(await page.evaluate(() => window.editor.codes()), before);
  await verdictOf(page);
});

test('saved as text, qmz levels build gives the saved levels.001; opened again, the same map', async () => {
  await page.click('.tile[data-code="11"]');
  await page.check('input[value=paint]');
  await page.mouse.click(...await cellPoint(page, 0, 0));  // the corner block, another stone
  const edited = await page.evaluate(() => window.editor.codes());
  assert.equal(edited[54 * 108], 11);
  const mapEdited = await mapOf(page);

  const levels = await download(page, '#save-levels');
  const text = await download(page, '#save-text');
  const built = path.join(work, 'built.001');
  execFileSync(qmz, ['levels', 'build', text, built]);
  assert.deepEqual(fs.readFileSync(built), fs.readFileSync(levels));
  assert.equal(fs.readFileSync(text, 'utf8'), execFileSync(qmz, ['levels', 'dump', levels], { encoding: 'utf8' }));

  await page.keyboard.press('Control+z');
  assert.ok(await mapOf(page) !== mapEdited, 'the map after undo is the edited one');
  const mine = await page.evaluate(() => ({ entry: window.editor.entry, codes: window.editor.codes(), undo: window.editor.undoDepth() }));
  await openFile(page, 'levels.001', fs.readFileSync(levels));
  await waitFor(page, () => window.editor.codes()[54 * 108] === 11, 'the file opened');
  assert.ok(await mapOf(page) === mapEdited, 'the map of the file opened is not the edited one');
  // A labyrinth of its own: the one before is kept as it was, history and all.
  const opened = await page.evaluate(() => window.editor.entry);
  assert.notEqual(opened.id, mine.entry.id);
  assert.equal(opened.name, 'levels.001');
  await openFile(page, 'labyrinth.txt', fs.readFileSync(text));
  await waitFor(page, () => window.editor.entry.name === 'labyrinth.txt', 'the text opened');
  assert.deepEqual(await page.evaluate(() => window.editor.codes()), edited);
  const names = (await page.evaluate(() => window.editor.labyrinths())).filter((e) => !e.deleted).map((e) => e.name);
  assert.ok(names.includes('levels.001') && names.includes('labyrinth.txt') && names.includes(mine.entry.name), names.join(', '));
  await openEntry(page, mine.entry.id);
  assert.deepEqual(await page.evaluate(() => ({ entry: window.editor.entry.id, codes: window.editor.codes(), undo: window.editor.undoDepth() })),
    { entry: mine.entry.id, codes: mine.codes, undo: mine.undo });
});

test('a check module that cannot be loaded: the verdict says so in one line', async () => {
  const p = await browser.context.newPage();
  await p.route('**/editor_check.wasm', (route) => route.abort());
  try {
    await p.goto(server.url + 'editor.html');
    await waitFor(p, () => window.editor && window.editor.ready, 'the editor', 30000);
    await p.waitForFunction(() => window.editor.verdict, null, { timeout: VERDICT_MS, polling: 100 });
    assert.match(await p.textContent('#verdict-text'),
      /^The check cannot run: the check module cannot be loaded: .+$/);
  } finally {
    await p.close();
  }
});

test('damaged files: a message, and the labyrinth as it was', async () => {
  const before = await page.evaluate(() => ({ codes: window.editor.codes(), undo: window.editor.undoDepth() }));
  let seed = 12345;
  const random = new Uint8Array(5000).map(() => (seed = (seed * 1103515245 + 12345) >>> 0) >>> 24);
  const randomFull = new Uint8Array(1382400).map(() => (seed = (seed * 1103515245 + 12345) >>> 0) >>> 24);
  const png = fs.readFileSync(path.join(work, 'render.png'));
  const cases = [
    ['short.001', new Uint8Array(1000), /1 000 bytes long; a labyrinth's levels\.001 is 1 382 400/],
    ['random.bin', random, /bytes long|no tile|line \d+/],
    ['random.001', randomFull, /room 1, row 1, column 1 holds -?\d+, which is no tile/],
    ['map.png', png, /a PNG picture, not a labyrinth/],
    ['bad.txt', Buffer.from('rooms 1 2 3\nhello\n'), /line \d+/],
    ['huge.001', new Uint8Array(5 << 20), /5 242 880 bytes long; a labyrinth's levels\.001 is 1 382 400/],
  ];
  for (const [name, bytes, says] of cases) {
    await page.evaluate(() => { document.getElementById('message').textContent = ''; });
    await openFile(page, name, bytes);
    await waitFor(page, () => document.getElementById('message').className === 'bad', 'the message for ' + name);
    const text = await page.textContent('#message');
    assert.match(text, new RegExp('^Not opened: ' + name.replace('.', '\\.') + ': '), text);
    assert.match(text, says, text);
    assert.match(text, /The labyrinth in the editor is as it was\.$/);
  }
  assert.deepEqual(await page.evaluate(() => ({ codes: window.editor.codes(), undo: window.editor.undoDepth() })), before);
});

test('kept in the browser: a reload brings the labyrinth and the room back', async () => {
  await page.evaluate(() => window.editor.open(56));
  const codes = await page.evaluate(() => window.editor.codes());
  await waitFor(page, () => !window.editor.keeping, 'the labyrinth kept');
  await page.reload();
  await waitFor(page, () => window.editor && window.editor.ready, 'the editor after the reload');
  assert.deepEqual(await page.evaluate(() => window.editor.codes()), codes);
  assert.equal(await page.evaluate(() => window.editor.room), 56);
  await page.evaluate(() => window.editor.open(55));
});

test('Share: the link opens the same labyrinth with the same verdict in a new page', async () => {
  // The link holds the labyrinth as it is: its verdict here may still be on the way, and is
  // awaited beside the new page's.
  await page.click('#share');
  await waitFor(page, () => window.editor.shared, 'the link');
  const link = await page.evaluate(() => window.editor.shared);
  assert.match(link, /editor\.html#levels=[A-Za-z0-9_-]+$/);
  assert.ok(link.length < 8000, 'a short link: ' + link.length);
  const codes = await page.evaluate(() => window.editor.codes());

  // A fresh browser profile, so the copy kept by the first page plays no part.
  const other = await launch();
  try {
    const p = await other.context.newPage();
    await p.goto(link);
    await waitFor(p, () => window.editor && window.editor.ready, 'the shared editor', 30000);
    assert.deepEqual(await p.evaluate(() => window.editor.codes()), codes);
    const [here, there] = await Promise.all([verdictOf(page), verdictOf(p)]);
    assert.deepEqual(await page.evaluate(() => window.editor.codes()), codes);
    assert.deepEqual([there.status, there.passes, there.events, there.script],
      [here.status, here.passes, here.events, here.script]);
    // The same link opens the game page on the labyrinth.
    await p.goto(link.replace('editor.html', 'index.html'));
    await waitFor(p, () => window.qm && window.qm.at === 'wait' && window.qm.levels === 'link', 'the game on the link');
  } finally {
    await other.close();
  }
});

test('Play after an edit: the game page\'s start room is the headless run\'s on the same file', async () => {
  // An orb start in the middle of the start room.
  await page.click('.tile[data-code="10"]');
  await page.check('input[value=paint]');
  await page.mouse.click(...await cellPoint(page, 4, 5));
  assert.equal(await page.evaluate(() => window.editor.codes()[54 * 108 + 4 * 12 + 5]), 10);
  const levels = await download(page, '#save-levels');
  // quellmarsh --data on a folder holding the saved file, the pictures beside it.
  const dir = copyData(given.data);
  fs.copyFileSync(levels, path.join(dir, 'levels.001'));
  const run = fs.mkdtempSync(path.join(work, 'run-'));
  fs.writeFileSync(path.join(run, 'start.txt'), 'key 1\nshot start.png\n');
  execFileSync(given.quellmarsh, ['--headless', '--data', dir, '--save-dir', run, '--script', 'start.txt',
    '--report', 'start.json'], { cwd: run });
  const shot = readIndexedPng(path.join(run, 'start.png'));
  fs.rmSync(dir, { recursive: true, force: true });

  const [game] = await Promise.all([browser.context.waitForEvent('page'), page.click('#play')]);
  await waitFor(game, () => window.qm && !window.qm.scriptRunning && window.qm.at === 'wait', 'the start room');
  assert.equal(await waitForCanvas(game, shot), 0, 'start room pixels differ');
  const canvas = await canvasIndices(game);
  assert.equal(canvas.width, 640);
  await game.close();
  await page.keyboard.press('Control+z');
  await page.keyboard.press('Control+z');
});

// --- Work is never lost -------------------------------------------------------------------

// A fresh browser profile with the editor open in it on the shipped labyrinth.
async function freshEditor(address = 'editor.html') {
  const other = await isolated.profile();
  const p = await other.context.newPage();
  p.on('pageerror', (error) => console.error('editor page error:', error.message));
  await p.goto(server.url + address);
  await waitFor(p, () => window.editor && window.editor.ready, 'the editor', 30000);
  return { other, p };
}

const reload = async (p) => {
  await p.reload();
  await waitFor(p, () => window.editor && window.editor.ready, 'the editor after the reload', 30000);
};
const cellOf = (p, index) => p.evaluate((i) => window.editor.codes()[i], index);

test('two tabs on one labyrinth: each sees the other\'s edits, a reload keeps both', async () => {
  const { other, p: a } = await freshEditor();
  try {
    const b = await other.context.newPage();
    await b.goto(server.url + 'editor.html');
    await waitFor(b, () => window.editor && window.editor.ready, 'the second tab', 30000);
    assert.equal(await b.evaluate(() => window.editor.entry.id), await a.evaluate(() => window.editor.entry.id));
    await a.evaluate(() => window.editor.change([[54 * 108 + 50, 1]], 'a wall in tab A'));
    await waitFor(b, () => window.editor.codes()[54 * 108 + 50] === 1, 'tab B given tab A\'s edit');
    await b.evaluate(() => window.editor.change([[54 * 108 + 51, 1]], 'a wall in tab B'));
    await waitFor(a, () => window.editor.codes()[54 * 108 + 51] === 1, 'tab A given tab B\'s edit');
    await reload(a);
    assert.deepEqual([await cellOf(a, 54 * 108 + 50), await cellOf(a, 54 * 108 + 51)], [1, 1]);
    // Undo in one tab undoes there, and the other follows: the history is the entry's.
    await a.evaluate(() => window.editor.undo());
    await waitFor(b, () => window.editor.codes()[54 * 108 + 51] === 0, 'tab B given the undo');
  } finally {
    await other.close();
  }
});

test('two tabs writing one labyrinth at once: neither write goes over the other', async () => {
  const { other, p: a } = await freshEditor();
  try {
    const b = await other.context.newPage();
    await b.goto(server.url + 'editor.html');
    await waitFor(b, () => window.editor && window.editor.ready, 'the second tab', 30000);
    const id = await a.evaluate(() => window.editor.entry.id);
    // B does not hear of A's edit before making its own.
    await b.evaluate(() => window.editor.ignoreOtherTabs());
    await a.evaluate(() => window.editor.change([[54 * 108 + 50, 1]], 'tab A\'s wall'));
    await waitFor(a, () => !window.editor.keeping, 'tab A\'s edit kept');
    await b.evaluate(() => window.editor.change([[54 * 108 + 51, 12]], 'tab B\'s stone'));
    await waitFor(b, (first) => window.editor.entry.id !== first, 'tab B\'s labyrinth kept apart', 20000, id);
    assert.match(await b.textContent('#message'), /Another tab changed .* at the same time: this tab's labyrinth is kept as/);
    const entry = await b.evaluate(() => window.editor.entry);
    assert.match(entry.name, /\(this tab's copy\)$/);
    assert.deepEqual([await cellOf(b, 54 * 108 + 50), await cellOf(b, 54 * 108 + 51)], [0, 12]);
    // A's entry holds A's edit alone, after a reload too.
    await reload(a);
    assert.equal(await a.evaluate(() => window.editor.entry.id), id);
    assert.deepEqual([await cellOf(a, 54 * 108 + 50), await cellOf(a, 54 * 108 + 51)], [1, 0]);
  } finally {
    await other.close();
  }
});

test('an edit and a reload at once: the edit is kept, and its undo', async () => {
  const { other, p } = await freshEditor();
  try {
    const before = await cellOf(p, 33 * 108 + 20);
    await p.evaluate(() => { window.editor.change([[33 * 108 + 20, 12]], 'a stone'); location.reload(); });
    await p.waitForLoadState();
    await waitFor(p, () => window.editor && window.editor.ready, 'the editor after the reload', 30000);
    assert.equal(await cellOf(p, 33 * 108 + 20), 12);
    await p.evaluate(() => window.editor.undo());
    assert.equal(await cellOf(p, 33 * 108 + 20), before);
    // The undo history itself is kept: redo after another reload.
    await waitFor(p, () => !window.editor.keeping, 'the undo kept');
    await reload(p);
    assert.equal(await p.evaluate(() => window.editor.redoDepth()), 1);
    await p.keyboard.press('Control+y');
    assert.equal(await cellOf(p, 33 * 108 + 20), 12);
  } finally {
    await other.close();
  }
});

test('a link, opened or pasted, is a labyrinth of its own: the work in progress stays', async () => {
  await page.click('#share');
  await waitFor(page, () => window.editor.shared, 'the link');
  const shared = await page.evaluate(() => window.editor.shared);
  const { other, p } = await freshEditor();
  try {
    await p.evaluate(() => window.editor.change([[10 * 108 + 30, 14]], 'work in progress'));
    const work = await p.evaluate(() => ({ entry: window.editor.entry.id, codes: window.editor.codes() }));
    await waitFor(p, () => !window.editor.keeping, 'the work kept');
    // Pasted into the open tab's address: taken at once, as a new entry.
    await p.evaluate((hash) => { location.hash = hash; }, new URL(shared).hash);
    await waitFor(p, (id) => window.editor.entry.id !== id, 'the pasted link opened', 20000, work.entry);
    assert.equal(await p.evaluate(() => location.hash), '', 'the fragment is left in the address');
    assert.deepEqual(await p.evaluate(() => window.editor.codes()), await page.evaluate(() => window.editor.codes()));
    await reload(p);
    assert.notEqual(await p.evaluate(() => window.editor.entry.id), work.entry);
    // Opened in a new tab over the same browser: another entry; the work is in the list.
    const q = await other.context.newPage();
    await q.goto(shared);
    await waitFor(q, () => window.editor && window.editor.ready && window.editor.entry.name.startsWith('From a link'), 'the link opened');
    const list = await q.evaluate(() => window.editor.labyrinths());
    assert.ok(list.some((e) => e.id === work.entry && !e.deleted), 'the work in progress is gone from the list');
    await openEntry(q, work.entry);
    assert.deepEqual(await q.evaluate(() => window.editor.codes()), work.codes);
  } finally {
    await other.close();
  }
});

test('My labyrinths: rename, duplicate, delete and restore, download', async () => {
  const { other, p } = await freshEditor();
  try {
    await p.click('#labyrinths summary');
    const id = await p.evaluate(() => window.editor.entry.id);
    await p.fill(`#labyrinth-list li[data-id="${id}"] input.name`, 'Marsh one');
    await p.press(`#labyrinth-list li[data-id="${id}"] input.name`, 'Enter');
    await waitFor(p, () => window.editor.entry.name === 'Marsh one', 'the rename');
    await p.click(`#labyrinth-list li[data-id="${id}"] button.duplicate`);
    await waitFor(p, (first) => window.editor.entry.id !== first, 'the copy opened', 20000, id);
    assert.equal(await p.evaluate(() => window.editor.entry.name), 'Marsh one (copy)');
    const copy = await p.evaluate(() => window.editor.entry.id);
    await p.click(`#labyrinth-list li[data-id="${copy}"] button.delete`);
    await waitFor(p, (gone) => window.editor.entry.id !== gone, 'another opened', 20000, copy);
    let list = await p.evaluate(() => window.editor.labyrinths());
    assert.equal(list.find((e) => e.id === copy).deleted, true);
    await p.click(`#labyrinth-list li[data-id="${copy}"] button.restore`);
    await waitFor(p, (back) => document.querySelector(`#labyrinth-list li[data-id="${back}"] button.open`), 'the restore', 20000, copy);
    list = await p.evaluate(() => window.editor.labyrinths());
    assert.equal(list.find((e) => e.id === copy).deleted, false);
    const [file] = await Promise.all([p.waitForEvent('download'),
      p.click(`#labyrinth-list li[data-id="${copy}"] button.download`)]);
    const saved = path.join(work, 'entry.001');
    await file.saveAs(saved);
    assert.deepEqual(fs.readFileSync(saved), fs.readFileSync(path.join(given.data, 'levels.001')));
  } finally {
    await other.close();
  }
});

test('the labyrinth an earlier editor kept becomes an entry of its own', async () => {
  const other = await isolated.profile();
  try {
    const p = await other.context.newPage();
    await p.goto(server.url + 'no-such-page.html');  // a page of the origin, to reach its IndexedDB
    await p.evaluate(() => new Promise((resolve, reject) => {
      const opening = indexedDB.open('quellmarsh-editor', 1);
      opening.onupgradeneeded = () => opening.result.createObjectStore('labyrinth');
      opening.onsuccess = () => {
        const t = opening.result.transaction('labyrinth', 'readwrite');
        t.objectStore('labyrinth').put({ codes: new Int16Array(10800).fill(12), room: 23 }, 'current');
        t.oncomplete = () => { opening.result.close(); resolve(); };
        t.onerror = () => reject(t.error);
      };
      opening.onerror = () => reject(opening.error);
    }));
    await p.goto(server.url + 'editor.html');
    await waitFor(p, () => window.editor && window.editor.ready, 'the editor', 30000);
    assert.equal(await p.evaluate(() => window.editor.entry.name), 'The labyrinth kept before');
    assert.equal(await p.evaluate(() => window.editor.codes().every((c) => c === 12)), true);
    assert.equal(await p.evaluate(() => window.editor.room), 23);
  } finally {
    await other.close();
  }
});

test('a browser that keeps nothing: the editor says so, edits, and opens a link', async () => {
  const other = await isolated.profile();
  try {
    await other.context.addInitScript(() => { indexedDB.open = () => { throw new Error('storage is off'); }; });
    const p = await other.context.newPage();
    await p.goto(server.url + 'editor.html');
    await waitFor(p, () => window.editor && window.editor.ready, 'the editor', 30000);
    assert.match(await p.textContent('#message'), /This browser keeps no labyrinth here \(storage is off\): save levels\.001/);
    await p.evaluate(() => window.editor.change([[54 * 108 + 50, 1]], 'a wall'));
    assert.equal(await cellOf(p, 54 * 108 + 50), 1);
    const shared = await page.evaluate(() => QmLabyrinthLink.encode(new Int16Array(10800).fill(1)));
    await p.evaluate((hash) => { location.hash = 'levels=' + hash; }, shared);
    await waitFor(p, () => window.editor.codes().every((c) => c === 1), 'the link opened');
    await p.keyboard.press('Control+z');
    assert.equal(await p.evaluate(() => window.editor.codes().every((c) => c === 1)), false, 'the link not undone');
    assert.equal(await cellOf(p, 54 * 108 + 50), 1, 'undo of the link took the edit before it too');
  } finally {
    await other.close();
  }
});

// --- The screen ---------------------------------------------------------------------------------

test('the map and the room side by side and whole at 1920, 1366 and 1280; stacked below 1000', async () => {
  const { other, p } = await freshEditor();
  try {
    for (const [width, height] of [[1920, 1080], [1366, 768], [1280, 720], [900, 700]]) {
      await p.setViewportSize({ width, height });
      await waitFor(p, ([w, h]) => String(window.editor.fitted) === String([w, h]), 'the page fitted', 20000, [width, height]);
      const [map, room] = await Promise.all(['#map-view', '#room'].map((s) => p.locator(s).boundingBox()));
      const where = `${width} x ${height}: map ${JSON.stringify(map)}, room ${JSON.stringify(room)}`;
      assert.ok(map.x >= 0 && room.x >= 0 && map.x + map.width <= width && room.x + room.width <= width, where);
      if (width >= 1000) {
        assert.ok(room.x >= map.x + map.width, 'not side by side: ' + where);
        assert.ok(map.y + map.height <= height && room.y + room.height <= height, 'not whole: ' + where);
        assert.ok(room.width > width * 0.4, 'the window not used: ' + where);
      } else {
        assert.ok(room.y >= map.y + map.height, 'not stacked: ' + where);
      }
      assert.ok(Math.abs(room.width / room.height - 4 / 3) < 0.02, where);
    }
    // A click on a cell of the map opens its room, the cell shown.
    await p.setViewportSize({ width: 1366, height: 768 });
    await waitFor(p, () => String(window.editor.fitted) === '1366,768', 'the page fitted again');
    await p.mouse.click(...await p.evaluate(() => window.editor.mapPoint(23, 4, 6)));
    assert.equal(await p.evaluate(() => window.editor.room), 23);
    await p.mouse.move(...await p.evaluate(() => window.editor.mapPoint(91, 2, 3)));
    assert.match(await p.textContent('#map-hover'), /^Room 91, row 3, column 4: \w+/);
    // Zoomed, the same cell is still found under the pointer; a drag pans without opening.
    await p.keyboard.press('+');
    await p.keyboard.press('+');
    assert.ok(await p.evaluate(() => window.editor.mapZoom) > 1.5);
    await p.mouse.click(...await p.evaluate(() => window.editor.mapPoint(45, 0, 0)));
    assert.equal(await p.evaluate(() => window.editor.room), 45);
    const from = await p.evaluate(() => window.editor.mapPoint(45, 4, 6));
    await p.mouse.move(...from);
    await p.mouse.down();
    await p.mouse.move(from[0] - 120, from[1] - 60, { steps: 5 });
    await p.mouse.up();
    assert.equal(await p.evaluate(() => window.editor.room), 45);
    const after = await p.evaluate(() => window.editor.mapPoint(45, 4, 6));
    assert.ok(Math.abs(after[0] - (from[0] - 120)) < 2 && Math.abs(after[1] - (from[1] - 60)) < 2, JSON.stringify(after));
    await p.mouse.wheel(0, 300);
    await p.keyboard.press('0');
    assert.equal(await p.evaluate(() => window.editor.mapZoom), 1);
  } finally {
    await other.close();
  }
});

// --- The tools ------------------------------------------------------------------------------------

test('the tools: each changes the cells it should, in one undo step', async () => {
  const { other, p } = await freshEditor();
  try {
    const room = (r) => p.evaluate((n) => window.editor.codes().slice((n - 1) * 108, n * 108), r);
    const at = (row, column) => row * 12 + column;
    // [tool, tile, from, to, the cells expected to become the tile]
    const strokes = [
      ['line', 1, [2, 2], [2, 6], [at(2, 2), at(2, 3), at(2, 4), at(2, 5), at(2, 6)]],
      ['frame', 12, [3, 3], [5, 5], [at(3, 3), at(3, 4), at(3, 5), at(4, 3), at(4, 5), at(5, 3), at(5, 4), at(5, 5)]],
      ['rect', 13, [6, 7], [7, 8], [at(6, 7), at(6, 8), at(7, 7), at(7, 8)]],
    ];
    for (const [tool, tile, from, to, cells] of strokes) {
      const before = await room(55);
      await p.click(`.tile[data-code="${tile}"]`);
      await rectangle(p, from, to, tool);
      const after = await room(55);
      const changed = after.map((c, i) => (c !== before[i] ? i : -1)).filter((i) => i >= 0);
      assert.deepEqual(changed, cells.filter((i) => before[i] !== tile).sort((a, b) => a - b), tool);
      for (const i of cells) assert.equal(after[i], tile, tool + ' cell ' + i);
      await p.keyboard.press('Control+z');
      assert.deepEqual(await room(55), before, tool + ' undone');
    }
    // Fill: the joined Empty cells of the room's middle.
    const before = await room(55);
    await p.click('.tile[data-code="11"]');
    await p.check('input[value=fill]');
    await p.mouse.click(...await cellPoint(p, 4, 5));
    const filled = await room(55);
    assert.ok(filled.filter((c, i) => c === 11 && before[i] === 0).length > 20);
    assert.ok(filled.every((c, i) => c === before[i] || (before[i] === 0 && c === 11)));
    await p.keyboard.press('Control+z');
    // Pick: a right click takes the tile under the pointer, Alt+click too.
    await p.click('.tile[data-code="5"]');
    await p.mouse.click(...await cellPoint(p, 0, 0), { button: 'right' });
    assert.equal(await p.evaluate(() => window.editor.tile), before[0]);
    await p.click('.tile[data-code="5"]');
    await p.keyboard.down('Alt');
    await p.mouse.click(...await cellPoint(p, 4, 5));
    await p.keyboard.up('Alt');
    assert.equal(await p.evaluate(() => window.editor.tile), before[at(4, 5)]);
    assert.deepEqual(await room(55), before, 'picking changed the room');
    // Select and move: the corner block goes two cells right, Empty behind it.
    await rectangle(p, [0, 0], [0, 0], 'select');
    await p.mouse.move(...await cellPoint(p, 0, 0));
    await p.mouse.down();
    await p.mouse.move(...await cellPoint(p, 1, 2), { steps: 4 });
    await p.mouse.up();
    const moved = await room(55);
    assert.deepEqual([moved[at(0, 0)], moved[at(1, 2)]], [0, before[0]]);
    await p.keyboard.press('Control+z');
    assert.deepEqual(await room(55), before);
    // Rooms: 55 and 56 swapped, in one step.
    const room56 = await room(56);
    await p.click('#swap-room');
    await p.mouse.click(...await p.evaluate(() => window.editor.mapPoint(56, 4, 4)));
    assert.deepEqual([await room(55), await room(56)], [room56, before]);
    await p.keyboard.press('Control+z');
    assert.deepEqual([await room(55), await room(56)], [before, room56]);
  } finally {
    await other.close();
  }
});

test('a stroke past the room\'s edge paints no edge cell, and stays in its room', async () => {
  const { other, p } = await freshEditor();
  try {
    const before = await p.evaluate(() => window.editor.codes());
    await p.click('.tile[data-code="1"]');
    await p.check('input[value=paint]');
    await p.mouse.move(...await cellPoint(p, 4, 9));
    await p.mouse.down();
    const box = await p.locator('#room-over').boundingBox();
    const [, y] = await cellPoint(p, 4, 9);
    // Straight out, past the edge cells (the pointer held by the room), and round the corner.
    await p.mouse.move(box.x + box.width + 40, y);
    await p.mouse.move(box.x + box.width + 40, box.y - 40, { steps: 4 });
    await p.mouse.move(box.x + box.width / 2, box.y - 40, { steps: 4 });
    // The room next door opened in the middle of the stroke takes none of it.
    await p.keyboard.press('ArrowLeft');
    assert.equal(await p.evaluate(() => window.editor.room), 54);
    await p.mouse.move(...await cellPoint(p, 4, 4), { steps: 4 });
    await p.mouse.up();
    const after = await p.evaluate(() => window.editor.codes());
    const changed = after.map((c, i) => (c !== before[i] ? i : -1)).filter((i) => i >= 0);
    for (const i of changed) {
      const cell = i % 108, row = Math.floor(cell / 12), column = cell % 12;
      assert.ok(Math.floor(i / 108) === 54 && row > 0 && row < 8 && column > 0 && column < 11, 'cell ' + i + ' painted');
    }
    assert.ok(changed.length >= 1);
  } finally {
    await other.close();
  }
});

test('keys: Caps Lock makes no key of a door; Ctrl+C copies selected text, not the room', async () => {
  const { other, p } = await freshEditor();
  try {
    const press = (key, caps, shift = false) => p.evaluate(([k, c, s]) => document.body.dispatchEvent(
      new KeyboardEvent('keydown', { key: k, modifierCapsLock: c, shiftKey: s, bubbles: true })), [key, caps, shift]);
    await press('G', true);
    assert.equal(await p.evaluate(() => window.editor.tile), 2, 'Caps Lock: g is the door');
    await press('g', true, true);
    assert.equal(await p.evaluate(() => window.editor.tile), 7, 'Caps Lock and Shift: G is the key');
    // With the verdict's text selected Ctrl+C is the browser's.
    await p.evaluate(() => getSelection().selectAllChildren(document.getElementById('room-name')));
    await p.keyboard.press('Control+c');
    assert.equal(await p.isDisabled('#paste-room'), true, 'the room was copied over selected text');
    await p.evaluate(() => getSelection().removeAllRanges());
    await p.keyboard.press('Control+c');
    assert.equal(await p.isDisabled('#paste-room'), false);
    assert.equal(await p.textContent('#message'), 'Room 55 copied.');
    // Share with no clipboard: the link is shown, selected, to copy by hand.
    await p.evaluate(() => { Object.defineProperty(navigator, 'clipboard', { value: { writeText: () => Promise.reject(new Error('denied')) } }); });
    await p.click('#share');
    await waitFor(p, () => window.editor.shared, 'the link');
    const shown = await p.evaluate(() => {
      const field = document.getElementById('share-link');
      return { value: field.value, selected: field.value.slice(field.selectionStart, field.selectionEnd), visible: !document.getElementById('share-line').hidden };
    });
    const shared = await p.evaluate(() => window.editor.shared);
    assert.deepEqual(shown, { value: shared, selected: shared, visible: true });
  } finally {
    await other.close();
  }
});

// --- The verdict --------------------------------------------------------------------------------

test('the verdict points: no green key said first, its rooms links, the cell marked; the message line is fresh', async () => {
  const { other, p } = await freshEditor();
  try {
    await verdictOf(p);
    assert.match(await p.textContent('#message'), /^Opened|^The shipped/);
    // The only green key (Key02, code 7) taken out.
    const keys = await p.evaluate(() => window.editor.codes().map((c, i) => (c === 7 ? i : -1)).filter((i) => i >= 0));
    assert.equal(keys.length, 1);
    await p.evaluate((i) => window.editor.change([[i, 0]], 'the green key out'), keys[0]);
    assert.equal(await p.textContent('#message'), '', 'the message line kept its old words');
    const v = await verdictOf(p);
    assert.equal(v.status, 'not_winnable');
    assert.match(v.text, /^There is no green key \(Key02 ‘G’\): the green door \(DoorG ‘g’\) in room 45 can never open\.$/);
    const marks = await p.evaluate(() => window.editor.marks);
    assert.ok(marks.length >= 1 && marks.every((m) => m.room === 45), JSON.stringify(marks));
    const door = await p.evaluate(() => window.editor.codes().slice(44 * 108, 45 * 108).indexOf(2));
    assert.ok(marks.some((m) => m.cell === door));
    // The mark is drawn on the map at the door's cell.
    const red = await p.evaluate(([cell]) => {
      const over = document.getElementById('map-over');
      const [x, y] = window.editor.mapPoint(45, Math.floor(cell / 12), cell % 12);
      const box = over.getBoundingClientRect();
      const c = window.editor.layout().scale;
      const px = Math.round((x - box.left) * over.width / box.width), py = Math.round((y - box.top) * over.height / box.height);
      const r = Math.ceil(over.width / 10 / 12);
      const data = over.getContext('2d').getImageData(px - r, py - r, 2 * r + 1, 2 * r + 1).data;
      let n = 0;
      for (let i = 0; i < data.length; i += 4) n += data[i] > 200 && data[i + 1] < 80 && data[i + 3] > 200;
      return n + c * 0;
    }, [door]);
    assert.ok(red > 0, 'no red mark at the door on the map');
    // A room named is a link that opens it.
    await p.click('#verdict-text a.room-link');
    assert.equal(await p.evaluate(() => window.editor.room), 45);
    // Undo, a new edit: Redo is disabled and changes nothing.
    await p.keyboard.press('Control+z');
    assert.match(await p.textContent('#message'), /^Undone: /);
    await p.evaluate(() => window.editor.change([[44 * 108 + 60, 1]], 'another edit'));
    assert.equal(await p.textContent('#message'), '');
    assert.equal(await p.isDisabled('#redo'), true);
    const codes = await p.evaluate(() => window.editor.codes());
    await p.keyboard.press('Control+y');
    assert.deepEqual(await p.evaluate(() => window.editor.codes()), codes);
  } finally {
    await other.close();
  }
});

// --- The check's bounds: memory, time, a worker lost --------------------------------------

// The start room's border walled: a verdict at once, in any labyrinth.
const walledIn = () => {
  const list = [];
  for (let cell = 0; cell < 108; ++cell) {
    const row = Math.floor(cell / 12), column = cell % 12;
    if (row === 0 || row === 8 || column === 0 || column === 11) list.push([54 * 108 + cell, 1]);
  }
  return list;
};

test('a check past the page\'s memory: its progress after a second, "not proven here", and the page goes on', async () => {
  const { other, p } = await freshEditor('editor.html?checkMemory=60');
  try {
    // What the progress line and the verdict's head say, and when, from the check's start.
    await p.evaluate(() => {
      window.seen = [];
      const note = (id) => new MutationObserver(() => window.seen.push({ id, at: performance.now(),
        started: window.editor.checkStartedAt, text: document.getElementById(id).textContent }))
        .observe(document.getElementById(id), { childList: true, subtree: true, characterData: true });
      note('progress');
      note('verdict-text');
    });
    await openFile(p, 'doors-2x100.txt', DOORS);
    await waitFor(p, () => window.editor.entry.name === 'doors-2x100.txt', 'the labyrinth opened');
    // While it runs the page answers: another room opens and is drawn.
    await waitFor(p, () => /states searched so far/.test(document.getElementById('progress').textContent),
      'the progress', VERDICT_MS);
    await p.keyboard.press('ArrowLeft');
    assert.deepEqual(await p.evaluate(() => [window.editor.room, window.editor.checking]), [54, true]);
    await p.keyboard.press('ArrowRight');
    const v = await verdictOf(p);
    assert.equal(v.status, 'search_limit', v.text);
    assert.equal(v.stoppedByMemory, true);
    assert.equal(v.maxMemory, 60e6);
    assert.ok(v.states > 100000, String(v.states));
    assert.equal(v.text, 'Not proven here: the check needs more memory than this page gives it (60 MB) and stopped after ' +
      v.states.toLocaleString('en') + ' states. qmz levels check on the command line can finish it.');
    assert.match(v.detail, /^It had entered \d+ rooms by then\.$/);
    const seen = await p.evaluate(() => window.seen);
    const progress = seen.filter((e) => e.id === 'progress' && /states searched so far/.test(e.text));
    assert.ok(progress.length >= 1, JSON.stringify(seen.slice(0, 10)));
    for (const e of progress) {
      assert.ok(e.at - e.started >= 1000, 'progress shown ' + Math.round(e.at - e.started) + ' ms into the check');
      assert.match(e.text, /^The check plays the game’s own passes over the labyrinth: \d+\.\d s, [\d,]+ states searched so far, \d+ rooms? searched…$/);
    }
    const counts = progress.map((e) => Number(/([\d,]+) states/.exec(e.text)[1].replace(/,/g, '')));
    assert.deepEqual(counts, [...counts].sort((a, b) => a - b), 'the states went back');
    assert.ok(counts.at(-1) <= v.states);
    // The verdict takes the progress line's place.
    assert.match(await p.textContent('#progress'), /^Checked in \d+\.\d s \([\d,]+ states, \d+ rooms searched/);
    // The next edit gets its own verdict from the same worker.
    await p.evaluate((list) => window.editor.change(list, 'the start room walled'), walledIn());
    const walled = await verdictOf(p);
    assert.equal(walled.text, 'The start room is closed: no way leads out of room 55, the only room that can be reached.');
    assert.equal(await p.evaluate(() => window.editor.workersLost), 0);
  } finally {
    await other.close();
  }
});

test('a check worker that fails or goes silent: the verdict says so, the edit stays, a new worker checks the next', async () => {
  const other = await isolated.profile();
  // The page's worker, made to fail on the check of a labyrinth whose first cell is 12, and
  // to say nothing more on one whose first cell is 13.
  await other.context.route('**/editor_worker.js', async (route) => {
    const response = await route.fetch();
    const body = await response.text() + `
      const real = self.onmessage;
      self.onmessage = (event) => {
        const job = event.data;
        if (job.type === 'job' && job.kind === 'check' && job.codes[0] === 12) throw new Error('planted');
        if (job.type === 'job' && job.kind === 'check' && job.codes[0] === 13) { self.close(); return; }
        return real(event);
      };`;
    await route.fulfill({ response, body });
  });
  try {
    const p = await other.context.newPage();
    p.on('pageerror', (error) => console.error('editor page error:', error.message));
    // Asked for more memory than its share, the check is given its share.
    await p.goto(server.url + 'editor.html?checkMemory=5000');
    await waitFor(p, () => window.editor && window.editor.ready, 'the editor', 30000);
    assert.equal((await verdictOf(p)).maxMemory, 230e6);
    const corner = await cellOf(p, 0);
    assert.ok(![12, 13].includes(corner));
    await p.evaluate(() => window.editor.setSilentCheck(2000));
    const cases = [
      [12, /^The check cannot run: the check worker failed: .*planted; the labyrinth is kept, and the next edit is checked by a new worker$/],
      [13, /^The check cannot run: its worker said nothing for 2 s and was ended; the labyrinth is kept, and the next edit is checked by a new worker$/],
    ];
    for (const [code, says] of cases) {
      const lost = await p.evaluate(() => window.editor.workersLost);
      const depth = await p.evaluate(() => window.editor.undoDepth());
      await p.evaluate((c) => window.editor.change([[0, c]], 'the corner'), code);
      const failed = await verdictOf(p, 30000);
      assert.match(failed.text, says);
      assert.equal(await p.evaluate(() => window.editor.workersLost), lost + 1);
      assert.equal(await cellOf(p, 0), code, 'the edit is lost');
      assert.equal(await p.evaluate(() => window.editor.undoDepth()), depth + 1);
      assert.equal(await p.evaluate(() => window.editor.checking), false);
      // The next edit is checked by the new worker.
      await p.evaluate((list) => window.editor.change(list, 'the corner back, the start room walled'), [[0, corner], ...walledIn()]);
      const again = await verdictOf(p);
      assert.equal(again.text, 'The start room is closed: no way leads out of room 55, the only room that can be reached.');
    }
  } finally {
    await other.close();
  }
});

test('two edits in a row: only the second\'s verdict is shown; an edit during a long check cancels it', async () => {
  const { other, p } = await freshEditor();
  try {
    await verdictOf(p);
    // The second edit comes once the first's check runs: that check runs out, unshown.
    const first = await p.evaluate(async () => {
      const e = window.editor;
      const shown = e.shown.length, stale = e.staleAnswers;
      e.change([[22 * 108 + 50, 1]], 'one');
      await new Promise((resolve) => setTimeout(resolve, 0));
      const running = e.checkingVersion === e.version;
      e.change([[22 * 108 + 51, 1]], 'two');
      return { shown, stale, running, version: e.version };
    });
    assert.ok(first.running, 'the check of the first edit had not started');
    await verdictOf(p);
    const shown = await p.evaluate((n) => window.editor.shown.slice(n), first.shown);
    assert.deepEqual(shown, [first.version], 'a verdict of the first edit was shown');
    assert.equal(await p.evaluate(() => window.editor.staleAnswers), first.stale + 1);
    // The cancel: a check longer than the cancel delay (shortened here) ended by an edit.
    const cancelled = await p.evaluate(() => window.editor.checksCancelled);
    await p.evaluate(() => window.editor.setLongCheck(0));
    // The check of 'three' starts in the task after it; 'four' comes in the task after that,
    // long before the worker can answer (a check takes tens of milliseconds).
    const last = await p.evaluate(async () => {
      const e = window.editor;
      e.change([[22 * 108 + 52, 1]], 'three');
      await new Promise((resolve) => setTimeout(resolve, 0));
      const running = e.checkingVersion === e.version;
      e.change([[22 * 108 + 53, 1]], 'four');
      return running ? e.version : -1;
    });
    assert.notEqual(last, -1, 'the check of the first edit had not started');
    assert.equal(await p.evaluate(() => window.editor.checksCancelled), cancelled + 1);
    const v = await verdictOf(p);
    assert.equal(await p.evaluate(() => window.editor.shown.at(-1)), last);
    assert.ok(v.status === 'winnable' || v.status === 'not_winnable', v.text);
  } finally {
    await other.close();
  }
});

test('damaged links are refused and leave the address: code 19, a small link that unpacks to a lot', async () => {
  const { other, p } = await freshEditor();
  try {
    const zlib = await import('node:zlib');
    const nineteen = new Uint8Array(10800);
    nineteen[77] = 19;
    const cases = [
      [zlib.deflateRawSync(Buffer.from(nineteen)).toString('base64url'), /the link holds code 19, which is no tile/],
      [zlib.deflateRawSync(Buffer.alloc(10 << 20)).toString('base64url'), /the link holds more than 10800 cells/],
    ];
    for (const [text, says] of cases) {
      const before = await p.evaluate(() => ({ entry: window.editor.entry.id, count: 0 }));
      const count = (await p.evaluate(() => window.editor.labyrinths())).length;
      await p.evaluate((t) => { location.hash = 'levels=' + t; }, text);
      await waitFor(p, () => document.getElementById('message').className === 'bad', 'the refusal');
      assert.match(await p.textContent('#message'), says);
      assert.equal(await p.evaluate(() => location.hash), '');
      assert.equal(await p.evaluate(() => window.editor.entry.id), before.entry);
      assert.equal((await p.evaluate(() => window.editor.labyrinths())).length, count);
      await p.evaluate(() => { document.getElementById('message').className = ''; });
    }
    // The game page refuses them too, plays the shipped labyrinth and clears its address.
    const game = await other.context.newPage();
    await game.goto(server.url + 'index.html#levels=' + cases[1][0]);
    await waitFor(game, () => /Cannot load the labyrinth: the link holds more than 10800 cells/.test(document.getElementById('status').textContent),
      'the game page\'s refusal', 30000);
    assert.equal(await game.evaluate(() => location.hash), '');
  } finally {
    await other.close();
  }
});

test('Play from this room: the game page restores the editor\'s save pair as the game does', async () => {
  const { other, p } = await freshEditor();
  try {
    const v = await verdictOf(p);
    // Room 45, where the green door is opened: the route enters it with the green key.
    const entering = v.route.find((point) => point[0] === 45);
    assert.ok(entering, 'the route passes room 45');
    assert.deepEqual(entering.slice(3), [2, 1, 1, 1]);
    // The slider steps the tank along the route, opening the room it is in.
    const step = v.route.indexOf(entering);
    await p.evaluate((i) => {
      const slider = document.getElementById('route-step');
      slider.value = i;
      slider.dispatchEvent(new Event('input'));
    }, v.route.findIndex((point) => point[0] === 45));
    assert.deepEqual(await p.evaluate(() => [window.editor.room, window.editor.routeStep]), [45, step]);
    await p.evaluate(() => window.editor.open(45));
    await p.click('#play-here-box summary');
    const [game] = await Promise.all([other.context.waitForEvent('page'), p.click('#play-here')]);
    game.on('pageerror', (error) => console.error('game page error:', error.message));
    const address = new URL(await p.evaluate(() => window.editor.played), server.url);
    const bytes = (name) => Buffer.from(address.searchParams.get(name), 'base64url');
    assert.equal(bytes('savegame').toString('latin1'), ['45', entering[2], entering[1], 2, 1, 1, 1, 123].map((n) => n + '\r\n').join(''));
    // The headless run restores the same pair: its screen at the room's first wait is the page's.
    const saves = fs.mkdtempSync(path.join(work, 'saves-'));
    fs.writeFileSync(path.join(saves, 'savegame.001'), bytes('savegame'));
    fs.writeFileSync(path.join(saves, 'robostat.001'), bytes('robostat'));
    fs.writeFileSync(path.join(saves, 'restore.txt'), 'key 2\nshot restored.png\n');
    execFileSync(given.quellmarsh, ['--headless', '--data', given.data, '--save-dir', saves, '--script', 'restore.txt',
      '--report', 'restore.json'], { cwd: saves });
    const report = JSON.parse(fs.readFileSync(path.join(saves, 'restore.json'), 'utf8'));
    assert.equal(report.state.room, 45);
    assert.deepEqual(report.state.key_state, [2, 1, 1, 1]);
    await waitFor(game, () => window.qm && !window.qm.scriptRunning && window.qm.at === 'wait', 'the restored room');
    assert.equal(await waitForCanvas(game, readIndexedPng(path.join(saves, 'restored.png'))), 0, 'restored room pixels differ');
    // Set by hand: the green key not found.
    await p.selectOption('#key-1', '1');
    const [again] = await Promise.all([other.context.waitForEvent('page'), p.click('#play-here')]);
    const second = new URL(await p.evaluate(() => window.editor.played), server.url);
    assert.match(Buffer.from(second.searchParams.get('savegame'), 'base64url').toString('latin1'), /^45\r\n[\d.]+\r\n[\d.]+\r\n1\r\n1\r\n1\r\n1\r\n123\r\n$/);
    await again.close();
  } finally {
    await other.close();
  }
});

test('Watch 4×, played to its end in the game page: the win, as in the headless run', async () => {
  assert.ok(watched, 'the route is being watched');
  const { end, report, error } = await watched;
  if (error) throw error;
  // The program ends after the win screen's key, the last line of the script.
  assert.ok(end.win, JSON.stringify(end));
  assert.ok(!end.ending || end.ending.why === 'win', JSON.stringify(end));
  assert.equal(end.win.strength, report.state.strength);
  assert.equal(end.passes, report.passes);
});
