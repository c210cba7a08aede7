// The page's figures in Debian's Chromium (headless): the download size of each file
// compressed, page load to the title shown, the browser's CPU at the title, standing still
// in a room and while driving, beside a bare page putting a whole frame at 50 fps (and one
// with only its timer) measured in the same run, and the passes per second held over a
// minute (QM_BENCH_SECONDS).
//
//   ./scripts/web && (cd tests/browser && npm ci) &&
//   node bench/web_page.mjs --web build-web --quellmarsh build/quellmarsh --data build/data
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { launch, options, serve, waitFor } from '../tests/browser/harness.mjs';

const given = options(process.argv);
const seconds = Number(process.env.QM_BENCH_SECONDS || 60);

for (const file of ['index.html', 'page.js', 'page.css', 'quellmarsh.js', 'quellmarsh.wasm', 'quellmarsh.data']) {
  const bytes = fs.readFileSync(path.join(given.web, file));
  const gzip = zlib.gzipSync(bytes, { level: 9 }).length;
  const brotli = zlib.brotliCompressSync(bytes).length;
  console.log(`${file.padEnd(16)} ${String(bytes.length).padStart(8)} B, gzip -9 ${String(gzip).padStart(7)} B, brotli ${String(brotli).padStart(7)} B`);
}

// CPU seconds (user + system) of the browser and every process under it.
function cpuSeconds(rootPid) {
  const parent = new Map();
  const ticks = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      parent.set(Number(entry), Number(fields[1]));
      ticks.set(Number(entry), Number(fields[11]) + Number(fields[12]));
    } catch { /* gone */ }
  }
  let total = 0;
  for (const [pid, t] of ticks) {
    for (let p = pid; p > 1; p = parent.get(p) ?? 0) {
      if (p === rootPid) { total += t; break; }
    }
  }
  return total / 100;  // USER_HZ
}

// The browser this process started: its child other than the server (another browser on
// the machine may have the same name and profile prefix).
function browserPid(serverPid) {
  const children = [];
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (ppid !== process.pid || Number(entry) === serverPid) continue;
      const cmdline = fs.readFileSync(`/proc/${entry}/cmdline`, 'utf8');
      if (!cmdline.includes('--type=')) children.push(Number(entry));
    } catch { /* gone */ }
  }
  if (children.length !== 1) throw new Error(`expected one browser under this process, found ${children.length}`);
  return children[0];
}

async function cpuOver(rootPid, page, ms) {
  const before = cpuSeconds(rootPid);
  await page.waitForTimeout(ms);
  return (cpuSeconds(rootPid) - before) / (ms / 1000) * 100;
}

// The references: a page with only a 50 Hz timer, and a bare page putting a whole 640 x 480
// frame at 50 fps, each on absolute deadlines as the game's pacing.
const BARE = `<!doctype html><canvas id="c" width="640" height="480"></canvas><script>
const context = document.getElementById('c').getContext('2d', { alpha: false });
const frame = new ImageData(640, 480);
const full = new URLSearchParams(location.search).has('frame');
let n = 0, next = performance.now();
function tick() {
  if (full) {
    frame.data[(n++ % (640 * 480)) * 4] ^= 0xFF;
    context.putImageData(frame, 0, 0);
  }
  next += 20;
  setTimeout(tick, Math.max(0, next - performance.now()));
}
tick();
</script>`;
const benchDir = path.join(given.web, 'browser-test');
fs.mkdirSync(benchDir, { recursive: true });
fs.writeFileSync(path.join(benchDir, 'bare.html'), BARE);
// Down to row 7 of the first room, then along it and back, over and over: the tank moves
// in every pass.
fs.writeFileSync(path.join(benchDir, 'bench.txt'),
  'key 1\nkey space\npasses 80\n' + 'key right\npasses 100\nkey left\npasses 100\n'.repeat(2000));
// Into the room, the tank stopped: passes run, the strength bar is redrawn in each.
fs.writeFileSync(path.join(benchDir, 'still.txt'), 'key 1\nkey space\npasses 2\nkey space\npasses 2\n');

const server = await serve(given.web);
// The canvas shown 1:1 at 640 x 480 (its stage 800 wide, about 540 high: the whole factor).
const browser = await launch({ viewport: { width: 800, height: 600 } });
const pid = browserPid(server.pid);
const page = await browser.context.newPage();
const loads = [];
for (let i = 0; i < 5; ++i) {
  await page.goto(server.url, { waitUntil: 'commit' });
  await waitFor(page, () => window.qm && window.qm.firstWaitMs !== null, 'the title');
  loads.push(await page.evaluate(() => window.qm.firstWaitMs));
}
loads.sort((a, b) => a - b);
console.log(`page load to the title: median ${loads[2].toFixed(0)} ms (of ${loads.map((v) => v.toFixed(0)).join(', ')})`);
await page.waitForTimeout(1000);
const measureSeconds = Math.min(seconds, 20);
console.log(`CPU at the title: ${(await cpuOver(pid, page, measureSeconds * 1000)).toFixed(1)} % of one core (browser, all processes)`);

await page.goto(server.url + 'browser-test/bare.html');
await page.waitForTimeout(1000);
const timer = await cpuOver(pid, page, measureSeconds * 1000);
console.log(`a page with only a 50 Hz timer: CPU ${timer.toFixed(1)} % of one core`);

await page.goto(server.url + 'browser-test/bare.html?frame');
await page.waitForTimeout(1000);
const bare = await cpuOver(pid, page, seconds * 1000);
console.log(`a bare page putting a whole 640 x 480 frame at 50 fps: CPU ${bare.toFixed(1)} % of one core`);

await page.goto(server.url + '?script=browser-test/still.txt');
await waitFor(page, () => window.qm && !window.qm.scriptRunning && window.qm.at === 'pass', 'standing in the room');
await page.waitForTimeout(1000);
const still = await page.evaluate(() => ({ passes: window.qm.passes, frames: window.qm.frames }));
const stillCpu = await cpuOver(pid, page, measureSeconds * 1000);
const stillEnd = await page.evaluate(() => ({ passes: window.qm.passes, frames: window.qm.frames }));
console.log(`standing still in a room: CPU ${stillCpu.toFixed(1)} % of one core (goal 3 %); ` +
  `${stillEnd.passes - still.passes} passes, ${stillEnd.frames - still.frames} frames presented`);

await page.goto(server.url + '?script=browser-test/bench.txt');
await waitFor(page, () => window.qm && window.qm.at === 'pass' && window.qm.passes > 50, 'driving');
const start = await page.evaluate(() => ({ passes: window.qm.passes, frames: window.qm.frames, at: performance.now() }));
const cpu = await cpuOver(pid, page, seconds * 1000);
const end = await page.evaluate(() => ({ passes: window.qm.passes, frames: window.qm.frames, at: performance.now() }));
const rate = (end.passes - start.passes) / ((end.at - start.at) / 1000);
console.log(`driving: ${rate.toFixed(2)} passes/s over ${seconds} s, ${end.frames - start.frames} frames; ` +
  `CPU ${cpu.toFixed(1)} % of one core, ${(cpu / bare).toFixed(2)} x the bare full-frame page (goal 1.0)`);
await browser.close();
server.stop();
