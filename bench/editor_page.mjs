// The labyrinth editor's figures in Debian's Chromium (headless), on the shipped labyrinth:
// the first verdict after opening (the check, then the replay of its route with the orbs),
// the verdict after each of a table of one-room edits (and after its undo), how soon a paint
// stroke is drawn while a check runs, and the memory of the page's renderer process (the
// page, its two wasm modules and the two workers, the check's and the replay's) at its peak,
// resident, proportional and private, beside that of every renderer of the browser; and how
// much of the page's resident memory is Chromium's own program file, and how much of that is
// shared with the browser's other processes (its code and data as the program file holds
// them: no page asked for them). With --labyrinth, that labyrinth (a text map or a
// levels.001) is then opened as a user opens a file: the time to its verdict, its check's
// wasm memory as the worker reports it, and the page's renderer at its peak meanwhile.
//
//   ./scripts/web && (cd tests/browser && npm ci) &&
//   node bench/editor_page.mjs --web build-web --quellmarsh build/quellmarsh --data build/data \
//     [--labyrinth tests/browser/labyrinths/doors-2x100.txt]
//
// QM_BENCH_EDITS=N measures only the first N edits of the table.
import fs from 'node:fs';
import { launch, options, serve, waitFor } from '../tests/browser/harness.mjs';

const given = options(process.argv);
const VERDICT_MS = 300000;

// One room each: [what, room, [[row, column, code], ...]] with rows and columns from 1.
const EDITS = [
  ['a wall moved in room 23', 23, [[5, 6, 1]]],
  ['a corridor cut in room 54', 54, [[5, 1, 1], [6, 1, 1]]],
  ['the green key moved in room 91', 91, [[8, 3, 7]]],
  ['a door closed in room 45', 45, [[1, 6, 2], [1, 7, 2]]],
  ['room 12 emptied', 12, 'empty'],
].slice(0, Number(process.env.QM_BENCH_EDITS || 5));

// The renderer processes of the browser this program started, in MB: the editor page's (the
// one whose threads run its workers) resident, proportional (its shared pages divided among
// the processes sharing them) and private (its pages no other process maps: what Chrome's task
// manager shows as a tab's memory footprint), and every renderer's resident memory added up
// (the page's, the blank first page's, the browser's own and a spare one).
function rendererMegabytes(rootPid) {
  const parent = new Map();
  const rss = new Map();
  const page = { rss: 0, pss: 0, uss: 0 };
  const kb = (text, field) => Number(new RegExp(`^${field}:\\s+(\\d+)`, 'm').exec(text)[1]);
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const cmdline = fs.readFileSync(`/proc/${entry}/cmdline`, 'utf8');
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      parent.set(Number(entry), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
      if (!cmdline.includes('--type=renderer')) continue;
      const status = fs.readFileSync(`/proc/${entry}/status`, 'utf8');
      rss.set(Number(entry), kb(status, 'VmRSS') / 1024);
      const threads = fs.readdirSync(`/proc/${entry}/task`)
        .map((task) => fs.readFileSync(`/proc/${entry}/task/${task}/comm`, 'utf8'));
      if (threads.some((name) => name.startsWith('DedicatedWorker'))) {
        const rollup = fs.readFileSync(`/proc/${entry}/smaps_rollup`, 'utf8');
        page.pid = Number(entry);
        page.rss = kb(rollup, 'Rss') / 1024;
        page.pss = kb(rollup, 'Pss') / 1024;
        page.uss = (kb(rollup, 'Private_Clean') + kb(rollup, 'Private_Dirty')) / 1024;
      }
    } catch { /* gone */ }
  }
  let all = 0;
  for (const [pid, mb] of rss) {
    for (let p = pid; p > 1; p = parent.get(p) ?? 0) {
      if (p === rootPid) { all += mb; break; }
    }
  }
  return { ...page, all };
}

// The resident pages of the program file a process runs, and those of them other processes
// map too, in MB.
function programMegabytes(pid) {
  const program = fs.readlinkSync(`/proc/${pid}/exe`);
  const kb = { Rss: 0, Shared_Clean: 0, Shared_Dirty: 0 };
  let inProgram = false;
  for (const line of fs.readFileSync(`/proc/${pid}/smaps`, 'utf8').split('\n')) {
    const mapping = /^[0-9a-f]+-[0-9a-f]+ \S+ \S+ \S+ \S+\s*(.*)$/.exec(line);
    if (mapping) {
      inProgram = mapping[1] === program;
      continue;
    }
    const field = /^(\w+):\s+(\d+) kB/.exec(line);
    if (inProgram && field && field[1] in kb) kb[field[1]] += Number(field[2]);
  }
  return { rss: kb.Rss / 1024, shared: (kb.Shared_Clean + kb.Shared_Dirty) / 1024 };
}

const server = await serve(given.web);
const browser = await launch();
// The renderers descend from the browser this program started.
const browserPid = process.pid;
const peak = { rss: 0, pss: 0, uss: 0, all: 0 };
function sample() {
  const now = rendererMegabytes(browserPid);
  for (const what of Object.keys(peak)) peak[what] = Math.max(peak[what], now[what]);
}
const sampler = setInterval(sample, 200);
const median = (list) => [...list].sort((a, b) => a - b)[Math.floor((list.length - 1) / 2)];
const megabytes = (bytes) => Math.round(bytes / 1e6);

try {
  const page = await browser.context.newPage();
  await page.goto(server.url + 'editor.html');
  await waitFor(page, () => window.editor && window.editor.ready, 'the editor', 30000);
  await page.waitForFunction(() => window.editor.verdict, null, { timeout: VERDICT_MS, polling: 50 });
  const first = await page.evaluate(() => ({ at: window.editor.verdictAt, check: window.editor.lastCheckMs,
    replay: window.editor.lastReplayMs, status: window.editor.verdict.status,
    runs: window.editor.verdict.replay ? window.editor.verdict.replay.runs : 0,
    memory: window.editor.verdict.workerMemory }));
  console.log(`first verdict after opening: ${Math.round(first.at)} ms from the page's start (the check ${Math.round(first.check)} ms, the replay ${Math.round(first.replay)} ms, ${first.runs} runs), ${first.status}; the check worker's wasm memory ${megabytes(first.memory)} MB`);

  // The verdict after an edit: from the change to the verdict shown.
  async function timed(run, arg) {
    const started = await page.evaluate(run, arg);
    await page.waitForFunction((v) => window.editor.verdict && window.editor.version === v, started.version,
      { timeout: VERDICT_MS, polling: 20 });
    return page.evaluate((t) => ({ ms: window.editor.verdictAt - t, check: window.editor.lastCheckMs,
      replay: window.editor.lastReplayMs, status: window.editor.verdict.status }), started.t);
  }
  const afterEdit = [];
  const afterUndo = [];
  for (const [what, room, cells] of EDITS) {
    const edit = await timed(({ room, cells }) => {
      const list = [];
      if (cells === 'empty') for (let i = 0; i < 108; ++i) list.push([(room - 1) * 108 + i, 0]);
      else for (const [row, column, code] of cells) list.push([(room - 1) * 108 + (row - 1) * 12 + column - 1, code]);
      const t = performance.now();
      window.editor.change(list, 'bench');
      return { t, version: window.editor.version };
    }, { room, cells });
    const undo = await timed(() => {
      const t = performance.now();
      window.editor.undo();
      return { t, version: window.editor.version };
    });
    afterEdit.push(edit.ms);
    afterUndo.push(undo.ms);
    console.log(`${what}: ${edit.status} in ${Math.round(edit.ms)} ms (check ${Math.round(edit.check)} ms, replay ${Math.round(edit.replay)} ms); undone: ${undo.status} in ${Math.round(undo.ms)} ms`);
  }
  const all = [...afterEdit, ...afterUndo];
  if (all.length) console.log(`one-room edit: median ${Math.round(median(all))} ms, max ${Math.round(Math.max(...all))} ms over ${all.length} edits and undos (the verdict shown, from the change)`);

  // A stroke while a check runs: each pointer event to the next frame drawn with it.
  await page.evaluate(() => { window.editor.change([[22 * 108 + 50, 1]], 'bench'); });
  await page.waitForFunction(() => window.editor.checking, null, { timeout: 10000, polling: 10 });
  const latencies = await page.evaluate(async () => {
    const over = document.getElementById('room-over');
    const box = over.getBoundingClientRect();
    const frame = () => new Promise((resolve) => requestAnimationFrame(() => resolve()));
    const out = [];
    const at = (column, row) => ({ clientX: box.left + column * 50 + 25, clientY: box.top + row * 50 + 25,
      button: 0, buttons: 1, pointerId: 1, bubbles: true });
    const send = async (type, init) => {
      const t = performance.now();
      over.dispatchEvent(new PointerEvent(type, init));
      await frame();
      out.push(performance.now() - t);
    };
    await send('pointerdown', at(3, 3));
    for (let column = 4; column <= 8; ++column) await send('pointermove', at(column, 3));
    await send('pointerup', at(8, 3));
    return out;
  });
  console.log(`paint stroke while checking: each of ${latencies.length} events drawn within ${Math.round(Math.max(...latencies))} ms (median ${Math.round(median(latencies))} ms)`);
  await page.evaluate(() => window.editor.undo());
  await page.evaluate(() => window.editor.undo());
  await page.waitForFunction(() => window.editor.verdict, null, { timeout: VERDICT_MS, polling: 50 });
  sample();
  if (!peak.rss) throw new Error('no renderer process ran the editor\'s workers');
  console.log(`page memory: ${Math.round(peak.rss)} MB peak resident, ${Math.round(peak.pss)} MB proportional, ${Math.round(peak.uss)} MB private (the page's renderer: the page, both modules, both workers); every renderer of the browser: ${Math.round(peak.all)} MB resident`);
  const program = programMegabytes(rendererMegabytes(browserPid).pid);
  console.log(`of the page's renderer's resident memory at the end, ${Math.round(program.rss)} MB are pages of Chromium's own program file, ${Math.round(program.shared)} MB of them shared with the browser's other processes`);

  if (given.labyrinth) {
    for (const what of Object.keys(peak)) peak[what] = 0;
    const version = await page.evaluate(() => window.editor.version);
    const opened = await page.evaluate(() => performance.now());
    await page.setInputFiles('#open', given.labyrinth);
    await page.waitForFunction((v) => window.editor.version > v && window.editor.verdict && !window.editor.checking,
      version, { timeout: VERDICT_MS, polling: 50 });
    const v = await page.evaluate(() => ({ at: window.editor.verdictAt, check: window.editor.lastCheckMs,
      replay: window.editor.lastReplayMs, status: window.editor.verdict.status, states: window.editor.verdict.states,
      memory: window.editor.verdict.workerMemory, head: window.editor.verdictHead }));
    sample();
    console.log(`${given.labyrinth} opened: its verdict ${Math.round(v.at - opened)} ms after the file was given (the check ${Math.round(v.check)} ms, the replay ${Math.round(v.replay)} ms), ${v.status} after ${v.states.toLocaleString('en')} states: ${v.head}`);
    console.log(`  the check worker's wasm memory (its high-water mark, as the worker reports it): ${megabytes(v.memory)} MB; the page's renderer meanwhile at most ${Math.round(peak.rss)} MB resident, ${Math.round(peak.pss)} MB proportional, ${Math.round(peak.uss)} MB private`);
  }
} finally {
  clearInterval(sampler);
  await browser.close();
  server.stop();
}
