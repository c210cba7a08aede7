// The page around the game in Debian's Chromium: what it packs, the picture fitted to the
// viewport by the window's rule, the status line, presenting only what changed, touch
// controls at a phone's size and a phone on its side, the sound's settings (a kept volume
// that is no number), a win and its best time kept, one key after an ending, a fetched file
// that is no levels file, the pace after a watched script, a script naming the saved game.
//
//   node page_test.mjs --web build-web --quellmarsh build/quellmarsh --data build/data
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, test } from 'node:test';
import {
  canvasIndices, copyData, headless, launch, options, readIndexedPng, serve, waitFor,
  waitForCanvas,
} from './harness.mjs';

const given = options(process.argv);
const served = path.join(given.web, 'browser-test');
fs.mkdirSync(served, { recursive: true });
const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');

// Room 55 from the start: the latched down arrow drives the tank down to the wall above
// row 8, then right drives it along row 7 to the east wall. Each drive ends at a wall, so
// taps at any moment come to the same screens.
const DOWN = 'key 1\nkey space\npasses 200\nshot down.png\n';
const RIGHT = DOWN + 'key right\npasses 300\nshot right.png\n';
// At the room's first wait.
const ROOM = 'key 1\n';
// A pause in the room, then the keyboard plays on.
const PAUSE = 'key 1\nkey space\npasses 5\nkey p\npasses 1\n';
// Against the wall, the latched arrow pushing every pass: passes run, nothing changes.
const WALL = 'key 1\nkey space\npasses 200\n';
const SAVE = 'key 1\nkey space\npasses 3\nkey q\npasses 1\ntype y\nkey enter\n';

let server, browser, shots;

before(async () => {
  const dir = copyData(given.data);
  headless(given.quellmarsh, dir, 'right.txt', RIGHT);
  headless(given.quellmarsh, dir, 'room.txt', ROOM + 'shot room.png\n');
  headless(given.quellmarsh, dir, 'title.txt', 'shot title.png\n');
  shots = {};
  for (const name of ['down', 'right', 'room', 'title']) shots[name] = readIndexedPng(path.join(dir, name + '.png'));
  fs.rmSync(dir, { recursive: true, force: true });
  for (const [name, text] of Object.entries({ ROOM, PAUSE, WALL, SAVE })) {
    fs.writeFileSync(path.join(served, name.toLowerCase() + '.txt'), text);
  }
  server = await serve(given.web);
  browser = await launch();
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.stop();
});

async function freshPage(context = browser.context) {
  const page = await context.newPage();
  page.on('pageerror', (error) => console.error('page error:', error.message));
  return page;
}

test('the page packs the 28 pictures and levels.001, and nothing else of the data folder', async () => {
  const page = await freshPage();
  await page.goto(server.url);
  await waitFor(page, () => window.qm && window.qm.at === 'wait', 'the title');
  const packed = await page.evaluate(() => FS.readdir('/data').filter((n) => n !== '.' && n !== '..').sort());
  const listed = fs.readFileSync(path.join(repo, 'assets/data_files.cmake'), 'utf8')
    .match(/\b[a-z0-9_]+\.(001|123)\b/g);
  const expected = [...new Set(listed)].sort();
  assert.equal(expected.length, 29);
  assert.deepEqual(packed, expected);
  await page.close();
});

// The box the picture is shown in, the stage it sits in, and the shown canvas's backing.
async function shownBox(page) {
  return page.evaluate(() => {
    const view = document.getElementById('view');
    const shown = view.hidden ? document.getElementById('screen') : view;
    const box = shown.getBoundingClientRect();
    const stage = document.getElementById('stage').getBoundingClientRect();
    return {
      smooth: !view.hidden, box: { x: box.x, y: box.y, w: box.width, h: box.height },
      stage: { x: stage.x, y: stage.y, w: stage.width, h: stage.height },
      backing: { w: shown.width, h: shown.height },
      scroll: { w: document.documentElement.scrollWidth, h: document.documentElement.scrollHeight },
    };
  });
}

for (const [width, height] of [[1920, 969], [1366, 657], [390, 844]]) {
  test(`the picture fills the stage by the window's rule at ${width} × ${height}`, async () => {
    const page = await freshPage();
    await page.setViewportSize({ width, height });
    await page.goto(server.url);
    await waitFor(page, () => window.qm && window.qm.at === 'wait', 'the title');
    const fit = await shownBox(page);
    const { box, stage } = fit;
    // 4:3, centred, inside the stage, and nothing of the page beyond the viewport.
    assert.ok(Math.abs(box.w * 3 - box.h * 4) <= 4, JSON.stringify(fit));
    assert.ok(Math.abs(box.x - stage.x - (stage.w - box.w) / 2) <= 1, JSON.stringify(fit));
    assert.ok(Math.abs(box.y - stage.y - (stage.h - box.h) / 2) <= 1, JSON.stringify(fit));
    assert.ok(box.w <= stage.w + 0.5 && box.h <= stage.h + 0.5, JSON.stringify(fit));
    assert.ok(fit.scroll.w <= width && fit.scroll.h <= height, JSON.stringify(fit));
    if (fit.smooth) {
      // Sharp scaling fills the stage's height or width, from a whole-factor picture.
      assert.ok(Math.abs(box.h - stage.h) <= 1 || Math.abs(box.w - stage.w) <= 1, JSON.stringify(fit));
      assert.equal(fit.backing.w % 640, 0);
      assert.equal(fit.backing.h, fit.backing.w * 3 / 4);
      // No whole factor fills 85 % of the height.
      const factor = Math.min(Math.floor(stage.w / 640), Math.floor(stage.h / 480));
      assert.ok(factor < 1 || factor * 480 < 0.85 * stage.h, JSON.stringify(fit));
      // Its pixels are the raster's, each scaled by the factor.
      const same = await page.evaluate(() => {
        const screen = document.getElementById('screen');
        const view = document.getElementById('view');
        const f = view.width / screen.width;
        const a = screen.getContext('2d').getImageData(0, 0, screen.width, screen.height).data;
        const b = view.getContext('2d').getImageData(0, 0, view.width, view.height).data;
        let differ = 0;
        for (let y = 0; y < screen.height; y += 7) {
          for (let x = 0; x < screen.width; x += 5) {
            const i = (y * screen.width + x) * 4;
            const j = ((y * f + f - 1) * view.width + x * f + f - 1) * 4;
            if (a[i] !== b[j] || a[i + 1] !== b[j + 1] || a[i + 2] !== b[j + 2]) ++differ;
          }
        }
        return differ;
      });
      assert.equal(same, 0, 'the sharp picture differs from the raster');
    } else {
      assert.equal(box.w % 640, 0);
      assert.ok(box.h >= 0.85 * stage.h, JSON.stringify(fit));
    }
    // The page's share: far more than 640 × 480 in a large viewport.
    if (width === 1920) assert.ok(box.w * box.h >= 0.5 * width * height, JSON.stringify(fit));
    await page.close();
  });
}

test('the status line: Press a key at a room\'s wait, Paused at a pause, Game saved after a save; the raster as headless', async () => {
  const page = await freshPage();
  await page.goto(server.url + '?script=browser-test/room.txt');
  await waitFor(page, () => window.qm && !window.qm.scriptRunning && window.qm.at === 'wait', 'the room\'s wait');
  assert.equal(await page.textContent('#status'), 'Press a key');
  assert.equal(await waitForCanvas(page, shots.room), 0, 'the status line changed the raster');

  await page.goto(server.url + '?script=browser-test/pause.txt');
  await waitFor(page, () => window.qm && !window.qm.scriptRunning && window.qm.at === 'wait', 'the pause');
  await waitFor(page, () => document.getElementById('status').textContent === 'Paused', 'Paused');
  // A key ends the pause; the tank stands (space), and the line says nothing.
  await page.keyboard.press('Space');
  await waitFor(page, () => window.qm.at === 'pass' && document.getElementById('status').textContent === '',
    'the pause over');
  // S alone stays the latched command and flips the speed every pass: the line says Slow
  // throughout.
  await page.keyboard.press('s');
  await waitFor(page, () => document.getElementById('status').textContent === 'Slow', 'Slow');
  const seen = new Set();
  for (let i = 0; i < 20; ++i) {
    seen.add(await page.textContent('#status'));
    await page.waitForTimeout(13);
  }
  assert.deepEqual([...seen], ['Slow']);

  await page.goto(server.url + '?script=browser-test/save.txt');
  await waitFor(page, () => window.qm && window.qm.ending !== null, 'the end after the save');
  assert.equal(await page.textContent('#status'), 'Game saved');
  await page.close();
});

test('no frame is presented over a second of standing still, passes running', async () => {
  const page = await freshPage();
  await page.goto(server.url + '?script=browser-test/wall.txt');
  await waitFor(page, () => window.qm && !window.qm.scriptRunning && window.qm.at === 'pass', 'the wall');
  await page.waitForTimeout(300);
  const before = await page.evaluate(() => ({ frames: window.qm.frames, passes: window.qm.passes }));
  await page.waitForTimeout(1000);
  const later = await page.evaluate(() => ({ frames: window.qm.frames, passes: window.qm.passes }));
  assert.ok(later.passes > before.passes + 30, JSON.stringify({ before, later }));
  assert.equal(later.frames, before.frames, 'frames presented while standing still');
  // Driving presents only the parts that changed.
  await page.keyboard.press('ArrowRight');
  await waitFor(page, (n) => window.qm.frames > n + 5, 'frames while driving', 10000, later.frames);
  const parts = await page.evaluate(() => window.qm.lastPresent.parts);
  const area = parts.reduce((sum, [, , w, h]) => sum + w * h, 0);
  assert.ok(parts.length >= 1 && area < 640 * 480 / 10, JSON.stringify(parts));
  await page.close();
});

test('touch: the controls fit a 390 × 844 phone, and taps on the d-pad drive as the headless arrows', async () => {
  const phone = await launch({ viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true });
  try {
    const page = await freshPage(phone.context);
    await page.goto(server.url);
    await waitFor(page, () => window.qm && window.qm.at === 'wait', 'the title');
    assert.equal(await page.isVisible('#touch'), true, 'no touch controls');
    const overflow = await page.evaluate(() => {
      const out = [];
      for (const element of document.querySelectorAll('body *')) {
        if (element.closest('[hidden]') || element.id === 'screen') continue;
        const r = element.getBoundingClientRect();
        if (r.width === 0 && r.height === 0) continue;
        if (r.left < -0.5 || r.right > innerWidth + 0.5 || r.top < -0.5 || r.bottom > innerHeight + 0.5) {
          out.push(`${element.tagName}#${element.id}.${element.className} ${JSON.stringify(r)}`);
        }
      }
      return { out, scroll: [document.documentElement.scrollWidth, document.documentElement.scrollHeight] };
    });
    assert.deepEqual(overflow.out, []);
    assert.ok(overflow.scroll[0] <= 390 && overflow.scroll[1] <= 844, JSON.stringify(overflow.scroll));
    for (const label of ['Stop', 'Pause', 'Slow', 'Quit', '1', '2', '3', '4', 'y', 'n', 'Enter']) {
      assert.equal(await page.locator('#touch button', { hasText: new RegExp(`^${label}$`) }).count(), 1, label);
    }

    await page.tap('#touch button[data-code="Digit1"]');
    await waitFor(page, () => document.getElementById('status').textContent === 'Press a key', 'the room');
    await page.tap('#dpad .stop');
    assert.equal(await waitForCanvas(page, shots.down, 20000), 0, 'the tank did not drive down to the wall');
    await page.tap('#dpad .right');
    assert.equal(await waitForCanvas(page, shots.right, 20000), 0, 'the tank did not drive right to the wall');
    await page.close();
  } finally {
    await phone.close();
  }
});

test('the mute and the volume are kept across a reload; the Keys panel opens and closes', async () => {
  const page = await freshPage();
  await page.goto(server.url);
  await waitFor(page, () => window.qm && window.qm.at === 'wait', 'the title');
  await page.fill('#volume', '40');
  await page.check('#mute');
  await page.keyboard.press('1');  // the first key starts the sound
  await waitFor(page, () => window.qm.audioState() !== 'none', 'the sound started');
  assert.equal(await page.evaluate(() => window.qm.gain()), 0);
  await page.keyboard.press('F9');
  assert.equal(await page.evaluate(() => window.qm.muted), false);
  assert.ok(Math.abs(await page.evaluate(() => window.qm.gain()) - 0.16) < 1e-9);
  await page.keyboard.press('F9');
  await page.reload();
  await waitFor(page, () => window.qm && window.qm.at === 'wait', 'the title after a reload');
  assert.deepEqual(await page.evaluate(() => ({ muted: window.qm.muted, volume: window.qm.volume,
    box: document.getElementById('mute').checked, slider: document.getElementById('volume').value })),
  { muted: true, volume: 40, box: true, slider: '40' });

  assert.equal(await page.isVisible('#keys-panel'), false);
  await page.click('#keys');
  assert.equal(await page.isVisible('#keys-panel'), true);
  assert.match(await page.textContent('#keys-panel'), /pause/);
  await page.click('#keys');
  assert.equal(await page.isVisible('#keys-panel'), false);
  await page.close();
});

// The shipped labyrinth with the exit in the start room's south wall, below the tank: the
// tank's drive south from the room's wait wins in its 61st pass.
function winningLevels() {
  const levels = fs.readFileSync(path.join(given.data, 'levels.001'));
  const record = (55 - 1) * 108 + (8 - 1) * 12 + 2;
  levels.writeInt16LE(18, (record - 1) * 128);
  return levels;
}

test('a win shows its time, rooms and strength beside the best time, which a reload keeps', async () => {
  fs.writeFileSync(path.join(served, 'win.001'), winningLevels());
  // A profile of its own: no best time yet.
  const fresh = await launch();
  try {
    const page = await freshPage(fresh.context);
    const address = server.url + '?levels=browser-test/win.001';
    await page.goto(address);
    await waitFor(page, () => window.qm && window.qm.at === 'wait' && window.qm.levels, 'the title');
    await page.keyboard.press('1');
    await waitFor(page, () => window.qm.status === 'Press a key', 'the room');
    await page.keyboard.press('x');
    await waitFor(page, () => window.qm.win !== null, 'the win');
    // 61 passes of 20 ms from the first room on, however the page's timers ran; full strength.
    const words = 'You won in 0:01.22, 1 room entered, strength 123 left; a new best time';
    assert.deepEqual(await page.evaluate(() => window.qm.win),
      { words, hundredths: 122, rooms: 1, strength: 123, best: null, newBest: true });
    assert.equal(await page.textContent('#won'), words);
    // The win screen's key ends the run and starts the next at once, as in the window.
    await page.keyboard.press('x');
    await waitFor(page, () => window.qm.runs === 2 && window.qm.at === 'wait', 'the next run');
    assert.deepEqual(await page.evaluate(() => window.qm.lastEnding), { status: 0, why: 'win' });

    // Kept in the save folder's IndexedDB: a reload reads it back. A slower win keeps it.
    await page.reload();
    await waitFor(page, () => window.qm && window.qm.at === 'wait' && window.qm.levels, 'the title after a reload');
    assert.match(await page.evaluate(() => FS.readFile('/saves/besttime.txt', { encoding: 'utf8' })),
      /^time = 0:01\.22\nrooms = 1\nstrength = 123\n$/m);
    assert.equal(await page.isVisible('#won'), false);
    await page.keyboard.press('1');
    await waitFor(page, () => window.qm.status === 'Press a key', 'the room');
    await page.keyboard.press('x');  // the room's wait
    await page.keyboard.press('Space');  // the tank stands, on its way south
    await waitFor(page, (n) => window.qm.passes > n + 10, 'passes standing', 10000,
      await page.evaluate(() => window.qm.passes));
    await page.keyboard.press('ArrowDown');
    await waitFor(page, () => window.qm.win !== null, 'the second win');
    const slower = await page.evaluate(() => window.qm.win);
    const { words: slowerWords, hundredths, ...figures } = slower;
    assert.ok(hundredths > 122 + 2 * 10, JSON.stringify(slower));
    assert.deepEqual(figures, { rooms: 1, strength: 123, best: 122, newBest: false });
    assert.match(slowerWords, /^You won in 0:\d\d\.\d\d, 1 room entered, strength 123 left; best 0:01\.22$/);
    assert.equal(await page.textContent('#won'), slowerWords);
    // The win screen's key plays again: the new run shows no win.
    await page.keyboard.press('x');
    await waitFor(page, () => window.qm.runs === 2 && window.qm.at === 'wait', 'the next run');
    assert.deepEqual([await page.isVisible('#won'), await page.evaluate(() => window.qm.win)], [false, null]);
    assert.match(await page.evaluate(() => FS.readFile('/saves/besttime.txt', { encoding: 'utf8' })),
      /^time = 0:01\.22$/m);
    await page.close();
  } finally {
    await fresh.close();
  }
});

// The same keys from the title on: the title, down to the wall, right to the wall.
async function playFromTheTitle(page) {
  assert.equal(await waitForCanvas(page, shots.title), 0, 'the title differs');
  await page.keyboard.press('1');
  await page.keyboard.press('Space');
  assert.equal(await waitForCanvas(page, shots.down, 20000), 0, 'down to the wall differs');
  await page.keyboard.press('ArrowRight');
  assert.equal(await waitForCanvas(page, shots.right, 20000), 0, 'right to the wall differs');
}

test('play again: after a fatal report the next key starts a run equal to a fresh load, shot for shot, the sound kept', async () => {
  // A profile of its own: nothing saved, so 2 at the menu ends in the fatal report.
  const fresh = await launch();
  try {
    const page = await freshPage(fresh.context);
    await page.goto(server.url);
    await waitFor(page, () => window.qm && window.qm.at === 'wait', 'the title');
    await playFromTheTitle(page);
    await page.keyboard.press('q');
    await page.keyboard.press('n');
    await page.keyboard.press('Enter');
    await waitFor(page, () => window.qm.ending !== null, 'the quit');
    assert.equal(await page.textContent('#status'), 'Quit without saving');
    // Q with an answer ends the program: a key does not play again, the button does.
    await page.keyboard.press('x');
    await page.waitForTimeout(300);
    assert.deepEqual(await page.evaluate(() => [window.qm.runs, window.qm.at]), [1, 'ended']);
    await page.click('#play-again');
    await waitFor(page, () => window.qm.runs === 2 && window.qm.at === 'wait', 'the second run');
    assert.equal(await page.isVisible('#play-again'), false);
    assert.equal(await waitForCanvas(page, shots.title), 0, 'the title differs');

    await page.keyboard.press('2');
    await waitFor(page, () => window.qm.status === 'No saved game yet', 'the fatal report');
    // The report's last wait: its key ends the run and starts the next at once, as in the
    // window, with no second key.
    await page.keyboard.press('x');
    await waitFor(page, () => window.qm.runs === 3 && window.qm.at === 'wait', 'the third run');
    assert.equal(await page.isVisible('#play-again'), false);
    assert.equal(await page.textContent('#status'), '');
    await playFromTheTitle(page);
    assert.deepEqual(await page.evaluate(() => [window.qm.audioContexts, window.qm.audioState()]), [1, 'running']);
    await page.close();
  } finally {
    await fresh.close();
  }
});

test('the status line says the truth from the title on: no "Loading…" at the title or the menu', async () => {
  const page = await freshPage();
  await page.goto(server.url);
  await waitFor(page, () => window.qm && window.qm.at === 'wait', 'the title');
  assert.equal(await page.textContent('#status'), '');
  await page.keyboard.press('x');
  await waitFor(page, () => window.qm.at === 'wait' && window.qm.passes === 0, 'the menu');
  assert.equal(await page.textContent('#status'), '');
  await page.close();
});

test('a kept volume that is no number plays at the full volume and the page starts', async () => {
  for (const value of ['"abc"', '{}', '[1,2]', 'null']) {
    const page = await freshPage();
    await page.goto(server.url);
    await page.evaluate((kept) => {
      localStorage.setItem('quellmarsh.volume', kept);
      localStorage.setItem('quellmarsh.muted', 'false');
    }, value);
    await page.reload();
    await waitFor(page, () => window.qm && window.qm.at === 'wait', 'the title ' + value);
    await page.keyboard.press('1');
    await page.keyboard.press('x');
    await waitFor(page, () => window.qm.passes > 10, 'passes with the volume ' + value);
    assert.equal(await page.evaluate(() => window.qm.volume), 100, value);
    assert.equal(await page.evaluate(() => window.qm.gain()), 1, value);
    assert.equal(await page.inputValue('#volume'), '100', value);
    await page.evaluate(() => localStorage.removeItem('quellmarsh.volume'));
    await page.close();
  }
});

test('a phone upright hints to turn it; on its side the picture grows beside the controls', async () => {
  const phone = await launch({ viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true });
  try {
    const page = await freshPage(phone.context);
    await page.goto(server.url);
    await waitFor(page, () => window.qm && window.qm.at === 'wait', 'the title');
    assert.equal(await page.isVisible('#turn'), true, 'no hint to turn the phone');
    const upright = await shownBox(page);
    await page.setViewportSize({ width: 844, height: 390 });
    await waitFor(page, () => document.getElementById('turn').offsetParent === null, 'the hint gone');
    await page.waitForTimeout(200);
    const side = await shownBox(page);
    assert.ok(side.box.h > upright.box.h * 1.1, JSON.stringify({ upright, side }));
    assert.ok(Math.abs(side.box.w * 3 - side.box.h * 4) <= 4, JSON.stringify(side));
    assert.ok(side.scroll.w <= 844 && side.scroll.h <= 390, JSON.stringify(side));
    // The d-pad and the keys stand beside the picture, not under it.
    const beside = await page.evaluate(() => {
      const r = (id) => document.getElementById(id).getBoundingClientRect();
      return { dpad: r('dpad'), keys: r('touch-keys'), stage: r('stage') };
    });
    assert.ok(beside.dpad.right <= beside.stage.left + 1, JSON.stringify(beside));
    assert.ok(beside.keys.left >= beside.stage.right - 1, JSON.stringify(beside));
    await page.close();
  } finally {
    await phone.close();
  }
});

test('?levels= naming a file that is no levels file is refused in one line; the shipped labyrinth plays', async () => {
  const page = await freshPage();
  await page.goto(server.url + '?levels=quellmarsh.wasm');
  await waitFor(page, () => window.qm && window.qm.at === 'wait', 'the title');
  assert.match(await page.textContent('#status'),
    /^Cannot load the labyrinth: quellmarsh\.wasm is no levels file \(.*\); the shipped one is played\.$/);
  assert.equal(await page.evaluate(() => window.qm.levels), undefined);
  assert.equal(await waitForCanvas(page, shots.title), 0, 'the title differs');
  await page.close();
});

// Passes a second over a second of play: a paced script's pace must not outlive it.
async function passRate(page) {
  const start = await page.evaluate(() => [window.qm.passes, performance.now()]);
  await page.waitForTimeout(1000);
  const end = await page.evaluate(() => [window.qm.passes, performance.now()]);
  return (end[0] - start[0]) * 1000 / (end[1] - start[1]);
}

test('after a script watched at 4×, the keys and play again run at 50 passes a second', async () => {
  const page = await freshPage();
  await page.goto(server.url + '?script=browser-test/wall.txt&pace=4');
  await waitFor(page, () => window.qm && window.qm.scriptRunning && window.qm.passes > 20, 'the script');
  const scripted = await passRate(page);
  await waitFor(page, () => !window.qm.scriptRunning, 'the script ran out', 20000);
  const keys = await passRate(page);
  // Against the wall the passes run without a key; no machine runs them faster than paced.
  assert.ok(scripted > 120, `the script ran at ${scripted} passes a second`);
  assert.ok(keys < 60, `the keys ran at ${keys} passes a second`);
  await page.keyboard.press('q');
  await page.keyboard.press('n');
  await page.keyboard.press('Enter');
  await waitFor(page, () => window.qm.ending !== null, 'the quit');
  await page.click('#play-again');
  await waitFor(page, () => window.qm.runs === 2 && window.qm.at === 'wait', 'the second run');
  await page.keyboard.press('1');
  await page.keyboard.press('x');
  await waitFor(page, () => window.qm.passes > 5, 'passes of the second run');
  const again = await passRate(page);
  assert.ok(again < 60, `play again ran at ${again} passes a second`);
  await page.close();
});

// The page's row of the script loader's guard: a script naming a file of the saved game is
// refused before it plays, whatever the page would do with its report or shot.
test('a script naming a file of the saved game is refused in one line before it plays', async () => {
  for (const line of ['report /saves/savegame.001', 'shot /saves/robostat.001', 'report /saves/besttime.txt']) {
    fs.writeFileSync(path.join(served, 'names-save.txt'), 'key 1\nkey space\n' + line + '\n');
    const page = await freshPage();
    await page.goto(server.url + '?script=browser-test/names-save.txt');
    await waitFor(page, () => window.qm && window.qm.ending !== null, 'the refusal of ' + line);
    assert.deepEqual(await page.evaluate(() => window.qm.ending.status), 2, line);
    assert.match(await page.textContent('#status'), /script line 3: .* is a file of the saved game/, line);
    assert.equal(await page.evaluate(() => window.qm.passes), 0, line);
    await page.close();
  }
});
