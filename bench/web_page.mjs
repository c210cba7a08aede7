// The page's figures in Debian's Chromium (headless): the download size of each file
// compressed, page load to the title shown, the browser's CPU at the title and while driving,
// and the passes per second held over a minute.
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

function browserPid(profileHint) {
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const cmdline = fs.readFileSync(`/proc/${entry}/cmdline`, 'utf8');
      if (cmdline.includes(profileHint) && !cmdline.includes('--type=')) return Number(entry);
    } catch { /* gone */ }
  }
  throw new Error('no browser process');
}

async function cpuOver(rootPid, page, ms) {
  const before = cpuSeconds(rootPid);
  await page.waitForTimeout(ms);
  return (cpuSeconds(rootPid) - before) / (ms / 1000) * 100;
}

const server = await serve(given.web);
const browser = await launch();
const pid = browserPid('qm-chromium-');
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
console.log(`CPU at the title: ${(await cpuOver(pid, page, 10000)).toFixed(1)} % of one core (browser, all processes)`);

fs.mkdirSync(path.join(given.web, 'browser-test'), { recursive: true });
fs.writeFileSync(path.join(given.web, 'browser-test', 'bench.txt'),
  'key 1\nkey space\nkey right\npasses 1000000000\n');
await page.goto(server.url + '?script=browser-test/bench.txt');
await waitFor(page, () => window.qm && window.qm.at === 'pass' && window.qm.passes > 50, 'driving');
const start = await page.evaluate(() => ({ passes: window.qm.passes, at: performance.now() }));
const cpu = await cpuOver(pid, page, seconds * 1000);
const end = await page.evaluate(() => ({ passes: window.qm.passes, at: performance.now() }));
const rate = (end.passes - start.passes) / ((end.at - start.at) / 1000);
console.log(`driving: ${rate.toFixed(2)} passes/s over ${seconds} s; CPU ${cpu.toFixed(1)} % of one core`);
await browser.close();
server.stop();
