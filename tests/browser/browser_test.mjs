// The page in Debian's Chromium against the native headless run of the same keys: the title,
// the story and a room after driving show the same colour indices pixel for pixel; a game
// saved in the page survives a reload and restores to the same screen and the same files;
// the page sounds the game's events through Web Audio from the first key press on; two keys
// typed within one pass play in two passes, as in the window.
//
//   node browser_test.mjs --web build-web --quellmarsh build/quellmarsh --data build/data
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import {
  canvasIndices, copyData, differences, headless, launch, options, readIndexedPng, serve,
  waitFor, waitForCanvas,
} from './harness.mjs';

const given = options(process.argv);
// Scripts the page plays are served beside it.
const served = path.join(given.web, 'browser-test');
fs.mkdirSync(served, { recursive: true });

// Drives right into the room, then pauses, so the page stands still on the same screen.
const DRIVE = 'key 1\nkey space\nkey right\npasses 40\nkey down\npasses 25\nkey p\npasses 1\nshot drive.png\n';
// Drives, then quits with a save.
const SAVE = 'key 1\nkey space\nkey right\npasses 30\nkey down\npasses 12\nkey q\npasses 1\ntype y\nkey enter\n';

// A new game quit at once with a save: a room entered, a game saved.
const QUIT = 'key 1\nkey space\npasses 1\nkey q\npasses 1\ntype y\nkey enter\n';

// A new game, stopped and paused in the first room: the script runs out at the pause.
const PAUSED = 'key 1\nkey space\npasses 5\nkey p\npasses 1\n';
// What the window records for the keys the test types after it: space ends the pause, three
// passes go by, then S and P, typed within one pass, are handed over one a pass.
const TWO_KEYS = 'key space\npasses 3\nkey s\npasses 1\nkey p\npasses 1\n';

let server, browser, page, shots, quitSounds, twoKeys;

before(async () => {
  const dir = copyData(given.data);
  headless(given.quellmarsh, dir, 'title.txt', 'shot title.png\nkey 3\nshot story.png\n');
  headless(given.quellmarsh, dir, 'drive.txt', DRIVE);
  const saved = headless(given.quellmarsh, dir, 'save.txt', SAVE);
  assert.equal(saved.ended, 'quit');
  const restored = headless(given.quellmarsh, dir, 'restore.txt', 'key 2\nshot restored.png\n');
  assert.equal(restored.at, 'wait');
  shots = {};
  for (const name of ['title', 'story', 'drive', 'restored']) shots[name] = readIndexedPng(path.join(dir, name + '.png'));
  for (const name of ['savegame.001', 'robostat.001']) shots[name] = fs.readFileSync(path.join(dir, name));
  fs.writeFileSync(path.join(served, 'drive.txt'), DRIVE);
  fs.writeFileSync(path.join(served, 'save.txt'), SAVE);
  fs.writeFileSync(path.join(served, 'paused.txt'), PAUSED);
  fs.rmSync(dir, { recursive: true, force: true });
  // In a folder of its own: its save must not replace the one above.
  const quitDir = copyData(given.data);
  quitSounds = headless(given.quellmarsh, quitDir, 'quit.txt', QUIT).sounds.map((s) => s.event);
  fs.rmSync(quitDir, { recursive: true, force: true });
  const keysDir = copyData(given.data);
  twoKeys = headless(given.quellmarsh, keysDir, 'keys.txt', PAUSED + TWO_KEYS);
  fs.rmSync(keysDir, { recursive: true, force: true });

  server = await serve(given.web);
  browser = await launch();
  page = await browser.context.newPage();
  page.on('pageerror', (error) => console.error('page error:', error.message));
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.stop();
});

test('the title and the story look as in the headless run, keys pressed in the page', async () => {
  await page.goto(server.url);
  await waitFor(page, () => window.qm && window.qm.at === 'wait', 'the title');
  const canvas = await canvasIndices(page);
  assert.deepEqual([canvas.width, canvas.height], [640, 480]);
  assert.equal(await waitForCanvas(page, shots.title), 0, 'title pixels differ');
  // The canvas is shown at 4:3: by whole factors without smoothing, or sharp scaling from
  // a whole-factor copy (page_test.mjs checks the fit).
  const look = await page.evaluate(() => {
    const view = document.getElementById('view');
    const shown = view.hidden ? document.getElementById('screen') : view;
    const style = getComputedStyle(shown);
    return { sharp: !view.hidden, rendering: style.imageRendering, w: parseFloat(style.width), h: parseFloat(style.height) };
  });
  if (!look.sharp) assert.equal(look.rendering, 'pixelated');
  assert.ok(Math.abs(look.w * 3 - look.h * 4) <= 4, JSON.stringify(look));

  await page.keyboard.press('3');
  assert.equal(await waitForCanvas(page, shots.story), 0, 'story pixels differ');
});

test('a script played in the page drives to the same room screen as the headless run', async () => {
  await page.goto(server.url + '?script=browser-test/drive.txt');
  await waitFor(page, () => window.qm && !window.qm.scriptRunning && window.qm.at === 'wait',
    'the end of the script');
  assert.equal(await waitForCanvas(page, shots.drive), 0, 'room pixels differ after driving');
  const shot = await page.evaluate(() => window.qm.shots['drive.png']);
  assert.equal(differences(shot, shots.drive), 0, 'the page\'s own shot differs');
  // The game plays on with the keyboard once the script is over: an arrow ends the pause
  // (and stays in the buffer, so the tank drives on).
  const passes = await page.evaluate(() => window.qm.passes);
  await page.keyboard.press('ArrowRight');
  await waitFor(page, (before) => window.qm.passes > before + 5, 'passes after the pause', 10000,
    passes);
});

test('a game saved in the page is kept across a reload and restores the same state', async () => {
  await page.goto(server.url + '?script=browser-test/save.txt');
  await waitFor(page, () => window.qm && window.qm.ending !== null, 'the end after the save');
  assert.deepEqual(await page.evaluate(() => window.qm.ending), { status: 0, why: 'quit' });
  assert.equal(await page.isVisible('#play-again'), true, 'no Play again button');

  await page.click('#play-again');
  await waitFor(page, () => window.qm && window.qm.at === 'wait', 'the title after Play again');
  const files = await page.evaluate(() => ['savegame.001', 'robostat.001'].map(
    (name) => Array.from(FS.readFile('/saves/' + name))));
  assert.deepEqual(Buffer.from(files[0]), shots['savegame.001']);
  assert.deepEqual(Buffer.from(files[1]), shots['robostat.001']);

  await page.reload();
  await waitFor(page, () => window.qm && window.qm.at === 'wait', 'the title after a reload');
  await page.keyboard.press('2');
  assert.equal(await waitForCanvas(page, shots.restored), 0, 'restored room pixels differ');
});

test('the page sounds the same events as the headless run, from the first key on; F9 mutes', async () => {
  await page.goto(server.url);
  await waitFor(page, () => window.qm && window.qm.at === 'wait', 'the title');
  // Browsers start sound only on a gesture: nothing before the first key.
  assert.equal(await page.evaluate(() => window.qm.audioState()), 'none');
  await page.keyboard.press('1');
  await waitFor(page, () => window.qm.sounds.length >= 1, 'the room entered sounding');
  const first = await page.evaluate(() => ({ sound: window.qm.sounds[0], state: window.qm.audioState() }));
  assert.equal(first.sound.event, 'room_entered');
  assert.ok(first.sound.rate > 0);
  // The room's blip: 40 + 20 + 40 ms at the context's rate.
  assert.equal(first.sound.frames, 2 * Math.round(0.04 * first.sound.rate) + Math.round(0.02 * first.sound.rate));
  assert.notEqual(first.state, 'none');

  await page.keyboard.press('F9');
  assert.equal(await page.evaluate(() => window.qm.muted), true);
  await page.keyboard.press('F9');
  assert.equal(await page.evaluate(() => window.qm.muted), false);

  await page.keyboard.press('Space');
  await waitFor(page, () => window.qm.at === 'pass' && window.qm.passes > 2, 'passes in the room');
  await page.keyboard.press('q');
  await waitFor(page, () => window.qm.at === 'wait', 'the save question');
  await page.keyboard.press('y');
  await page.keyboard.press('Enter');
  await waitFor(page, () => window.qm && window.qm.ending !== null, 'the end after the save');
  assert.deepEqual(await page.evaluate(() => window.qm.sounds.map((s) => s.event)), quitSounds);
  assert.deepEqual(quitSounds, ['room_entered', 'game_saved']);
});

test('two keys typed within one pass play in two passes, as the window hands them over', async () => {
  assert.equal(twoKeys.at, 'wait', 'the headless run ends paused');
  await page.goto(server.url + '?script=browser-test/paused.txt');
  await waitFor(page, () => window.qm && !window.qm.scriptRunning && window.qm.at === 'wait',
    'the pause the script ends in');
  const paused = await page.evaluate(() => window.qm.passes);
  // Three passes after the pause ends, S and P go to the page at once, before the next pass.
  await page.evaluate((at) => {
    const state = window.qm.state;
    window.qm.state = (where, passes, script) => {
      state(where, passes, script);
      if (where !== 0 || passes !== at) return;
      for (const [key, code] of [['s', 'KeyS'], ['p', 'KeyP']]) {
        window.dispatchEvent(new KeyboardEvent('keydown', { key, code }));
        window.dispatchEvent(new KeyboardEvent('keyup', { key, code }));
      }
    };
  }, paused + 3);
  await page.keyboard.press('Space');
  await waitFor(page, (before) => window.qm.at === 'wait' && window.qm.passes > before,
    'the pause P makes', 10000, paused);
  // S took one pass and P the next: the page pauses where the window's recording does.
  assert.equal(await page.evaluate(() => window.qm.passes), twoKeys.passes);
  assert.equal(twoKeys.passes, paused + 5);
});

// The page closed at random moments of a save (the game's own writes, the sync to the
// browser's store): opened again, it holds the old pair or the new one, whole, and nothing
// else, and the restore plays.
test('a page closed in the middle of a save leaves the old pair or the new, whole', async () => {
  fs.writeFileSync(path.join(served, 'quit.txt'), QUIT);
  const context = browser.context;
  const saves = async (p) => p.evaluate(() => {
    const names = FS.readdir('/saves').filter((n) => n !== '.' && n !== '..').sort();
    const bytes = {};
    for (const name of ['savegame.001', 'robostat.001']) {
      bytes[name] = FS.analyzePath('/saves/' + name).exists
        ? Array.from(FS.readFile('/saves/' + name)).join(',') : null;
    }
    return { names, bytes };
  });
  // Runs script in a page of its own to its end; the saves there afterwards.
  const runToEnd = async (script) => {
    const p = await context.newPage();
    const started = Date.now();
    await p.goto(server.url + '?script=browser-test/' + script);
    await waitFor(p, () => window.qm && window.qm.ending !== null, 'the end of ' + script);
    const took = Date.now() - started;
    const kept = await saves(p);
    await p.close();
    return { took, kept };
  };
  const old = (await runToEnd('quit.txt')).kept;
  const { took, kept: fresh } = await runToEnd('save.txt');
  assert.notDeepEqual(fresh.bytes, old.bytes);
  assert.deepEqual(fresh.names, ['robostat.001', 'savegame.001']);

  const runs = 24;
  let olds = 0, news = 0;
  // The old pair put back in the store, as the page's own loading of a save does it.
  const putBack = async (p) => p.evaluate(async (bytes) => {
    for (const [name, list] of Object.entries(bytes)) {
      FS.writeFile('/saves/' + name, Uint8Array.from(list.split(',').map(Number)));
    }
    return window.qm.syncSaves();
  }, old.bytes);
  await runToEnd('quit.txt');
  for (let run = 0; run < runs; ++run) {
    // Half the cuts anywhere in the run, half around its save and the sync after it.
    const at = run % 2 === 0 ? Math.random() * took : took * (0.75 + Math.random() * 0.35);
    const p = await context.newPage();
    await p.goto(server.url + '?script=browser-test/save.txt', { waitUntil: 'commit' });
    await p.waitForTimeout(at);
    await p.close();

    const again = await context.newPage();
    await again.goto(server.url);
    await waitFor(again, () => window.qm && window.qm.at === 'wait', 'the title after the close');
    const found = await saves(again);
    assert.deepEqual(found.names, ['robostat.001', 'savegame.001'], `closed after ${at} ms`);
    const isOld = JSON.stringify(found.bytes) === JSON.stringify(old.bytes);
    const isNew = JSON.stringify(found.bytes) === JSON.stringify(fresh.bytes);
    assert.ok(isOld || isNew, `closed after ${Math.round(at)} ms: neither the old pair nor the new`);
    olds += isOld;
    news += isNew;
    await again.keyboard.press('2');
    await waitFor(again, () => window.qm.at === 'wait' && window.qm.ending === null,
      'the restored room');
    await again.keyboard.press('Space');
    await waitFor(again, () => window.qm.at === 'pass' && window.qm.ending === null, 'the restored game');
    assert.equal(await putBack(again), 0);
    await again.close();
  }
  console.log(`page closed in a save: ${runs} runs, ${olds} kept the old pair, ${news} the new (a run to its end took ${took} ms)`);
});
