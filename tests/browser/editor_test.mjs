// The labyrinth editor in Debian's Chromium against the native tools: the map as qmz levels
// render draws it, the verdict of the level check after edits and their undoing, the route
// replayed with the orbs and watched to the win in the game page, the files round-tripped
// through qmz levels build, a shared link, Play on an edited labyrinth as the headless run
// shows it, and damaged files refused with nothing lost.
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
  PALETTE, canvasIndices, copyData, headless, launch, options, readIndexedPng, serve, waitFor,
  waitForCanvas,
} from './harness.mjs';

const given = options(process.argv);
const qmz = path.resolve(given.qmz || path.join(path.dirname(given.quellmarsh), 'tools', 'qmz'));
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'qm-editor-'));
// A first check of the shipped labyrinth takes half a minute in wasm today.
const VERDICT_MS = 180000;
// The replayed route of the shipped labyrinth at 4x in the game page: two minutes and less.
const WATCH_MS = 600000;

let server, browser, page;

before(async () => {
  server = await serve(given.web);
  browser = await launch();
  page = await newEditor();
});

after(async () => {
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

async function verdictOf(p) {
  await p.waitForFunction(() => window.editor.verdict && !window.editor.checking, null,
    { timeout: VERDICT_MS, polling: 100 });
  return p.evaluate(() => {
    const v = window.editor.verdict;
    return { status: v.status, passes: v.passes, events: v.events, route: v.route, routeRooms: v.routeRooms,
      keysNeverTaken: v.keysNeverTaken, roomsReachable: v.roomsReachable, script: v.script, replay: v.replay,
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

// Drags a rectangle of the chosen tile over cells (row, column), counted from 0.
async function rectangle(p, from, to) {
  await p.check('input[value=rect]');
  const box = await p.locator('#room-over').boundingBox();
  const at = ([row, column]) => [box.x + column * 50 + 25, box.y + row * 50 + 25];
  await p.mouse.move(...at(from));
  await p.mouse.down();
  await p.mouse.move(...at(to), { steps: 4 });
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
  assert.match(walled.text, /^Not winnable: the green key \(Key02 ‘G’\) is never taken: it lies in room 91\.$/);
  assert.deepEqual(walled.roomsReachable, [55]);
  // qmz takes the file the editor saves as it is, and says the same.
  const saved = await download(page, '#save-levels');
  const dir = copyData(given.data);
  fs.copyFileSync(saved, path.join(dir, 'levels.001'));
  const check = spawnSync(qmz, ['levels', 'check', '--dir', dir], { encoding: 'utf8' });
  fs.rmSync(dir, { recursive: true, force: true });
  assert.equal(check.status, 1, check.stderr);
  assert.match(check.stdout, /^not winnable/);
  assert.match(check.stdout, /Key02/);
  assert.ok(await page.evaluate(() => window.editor.checksCancelled) >= 0);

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
  const box = await page.locator('#room-over').boundingBox();
  const before = await page.evaluate(() => window.editor.codes());
  const started = await page.evaluate(() => window.editor.checksStarted);
  const version = await page.evaluate(() => window.editor.version);
  await page.mouse.move(box.x + 3 * 50 + 25, box.y + 4 * 50 + 25);
  await page.mouse.down();
  await page.mouse.move(box.x + 5 * 50 + 25, box.y + 4 * 50 + 25, { steps: 3 });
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
  const box = await page.locator('#room-over').boundingBox();
  await page.mouse.click(box.x + 25, box.y + 25);  // the corner block, another stone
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
  await openFile(page, 'levels.001', fs.readFileSync(levels));
  await waitFor(page, () => window.editor.codes()[54 * 108] === 11, 'the file opened');
  assert.ok(await mapOf(page) === mapEdited, 'the map of the file opened is not the edited one');
  await page.keyboard.press('Control+z');
  await openFile(page, 'labyrinth.txt', fs.readFileSync(text));
  await waitFor(page, () => window.editor.codes()[54 * 108] === 11, 'the text opened');
  assert.deepEqual(await page.evaluate(() => window.editor.codes()), edited);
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
  const box = await page.locator('#room-over').boundingBox();
  await page.mouse.click(box.x + 5 * 50 + 25, box.y + 4 * 50 + 25);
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
