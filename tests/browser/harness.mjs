// What the browser test and the page's measurements share: the headless runs of the native
// program, a server for build-web/, Debian's Chromium under playwright-core, and the canvas
// read back as colour indices.
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import { chromium } from 'playwright-core';

// The game's 16 colours, as the headless run's shots name them.
export const PALETTE = ['000000', '0000AA', '00AA00', '00AAAA', 'AA0000', 'AA00AA', 'AA5500',
  'AAAAAA', '555555', '5555FF', '55FF55', '55FFFF', 'FF5555', 'FF55FF', 'FFFF55', 'FFFFFF'];

export function options(argv) {
  const named = {};
  for (let i = 2; i < argv.length; i += 2) named[argv[i].replace(/^--/, '')] = argv[i + 1];
  for (const need of ['web', 'quellmarsh', 'data']) {
    if (!named[need]) throw new Error(`usage: ${path.basename(argv[1])} --web DIR --quellmarsh PROGRAM --data DIR`);
    named[need] = path.resolve(named[need]);
  }
  return named;
}

// The indices of an 8-bit indexed PNG as the headless run writes it (not interlaced).
export function readIndexedPng(file) {
  const bytes = fs.readFileSync(file);
  let offset = 8;
  let width = 0, height = 0;
  const data = [];
  while (offset < bytes.length) {
    const length = bytes.readUInt32BE(offset);
    const type = bytes.toString('latin1', offset + 4, offset + 8);
    const body = bytes.subarray(offset + 8, offset + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || body[9] !== 3 || body[12] !== 0) throw new Error(`${file}: not 8-bit indexed`);
    } else if (type === 'IDAT') {
      data.push(body);
    }
    offset += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(data));
  const pixels = new Uint8Array(width * height);
  let previous = new Uint8Array(width);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (width + 1)];
    const row = raw.subarray(y * (width + 1) + 1, (y + 1) * (width + 1));
    const out = new Uint8Array(width);
    for (let x = 0; x < width; ++x) {
      const a = x > 0 ? out[x - 1] : 0, b = previous[x], c = x > 0 ? previous[x - 1] : 0;
      let predictor = 0;
      if (filter === 1) predictor = a;
      else if (filter === 2) predictor = b;
      else if (filter === 3) predictor = (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        predictor = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      out[x] = (row[x] + predictor) & 0xFF;
    }
    pixels.set(out, y * width);
    previous = out;
  }
  return { width, height, pixels };
}

// Runs the native program's headless run over script in dir (a copy of the data directory).
export function headless(program, dir, name, script) {
  fs.writeFileSync(path.join(dir, name), script);
  execFileSync(program, ['--headless', '--script', name, '--report', name + '.json'], { cwd: dir });
  return JSON.parse(fs.readFileSync(path.join(dir, name + '.json'), 'utf8'));
}

export function copyData(dataDir) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'qm-browser-'));
  for (const file of fs.readdirSync(dataDir)) fs.copyFileSync(path.join(dataDir, file), path.join(dir, file));
  return dir;
}

async function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
    server.on('error', reject);
  });
}

// python3's http.server over dir on 127.0.0.1 (or the command given, with the port last);
// resolves once it answers.
export async function serve(dir, command = ['python3', '-m', 'http.server', '--bind', '127.0.0.1', '--directory', dir]) {
  const port = await freePort();
  const child = spawn(command[0], [...command.slice(1), String(port)], { stdio: 'ignore' });
  const url = `http://127.0.0.1:${port}/`;
  for (let i = 0; i < 100; ++i) {
    try {
      const response = await fetch(url + 'index.html');
      if (response.ok) return { url, pid: child.pid, stop: () => child.kill() };
    } catch { /* not up yet */ }
    await new Promise((r) => setTimeout(r, 100));
  }
  child.kill();
  throw new Error('the server did not start');
}

export function chromiumPath() {
  for (const dir of (process.env.PATH || '').split(':')) {
    const candidate = path.join(dir, 'chromium');
    if (fs.existsSync(candidate)) return candidate;
  }
  throw new Error('no chromium on PATH (Debian package chromium)');
}

// Debian's Chromium, headless, in a fresh profile; the sandbox only off for root. more: the
// context's options besides (a touch screen, a viewport).
export async function launch(more = {}) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'qm-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: chromiumPath(),
    headless: true,
    chromiumSandbox: process.getuid() !== 0,
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
    viewport: { width: 1024, height: 800 },
    ...more,
  });
  return {
    context,
    close: async () => {
      await context.close();
      fs.rmSync(profile, { recursive: true, force: true });
    },
  };
}

// One Debian Chromium, headless, whose contexts are fresh profiles of their own (nothing kept
// between them): cheaper than a browser for each.
export async function launchIsolated() {
  const browser = await chromium.launch({
    executablePath: chromiumPath(),
    headless: true,
    chromiumSandbox: process.getuid() !== 0,
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
  return {
    // A fresh profile: { context, close } as launch() gives.
    profile: async (more = {}) => {
      const context = await browser.newContext({ viewport: { width: 1024, height: 800 }, ...more });
      return { context, close: () => context.close() };
    },
    close: () => browser.close(),
  };
}

// The canvas as colour indices (-1 for a colour outside the palette).
export async function canvasIndices(page) {
  return page.evaluate((palette) => {
    const canvas = document.getElementById('screen');
    const rgba = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    const index = new Map(palette.map((hex, i) => [parseInt(hex, 16), i]));
    // One character per pixel, 'A' + index ('?' outside the palette): quick to hand over.
    let text = '';
    for (let i = 0; i < rgba.length; i += 4) {
      const rgb = (rgba[i] << 16) | (rgba[i + 1] << 8) | rgba[i + 2];
      text += index.has(rgb) ? String.fromCharCode(65 + index.get(rgb)) : '?';
    }
    return { width: canvas.width, height: canvas.height, text };
  }, PALETTE).then(({ width, height, text }) => ({
    width, height, pixels: Array.from(text, (c) => (c === '?' ? -1 : c.charCodeAt(0) - 65)),
  }));
}

export function differences(a, b) {
  if (a.width !== b.width || a.height !== b.height) return Infinity;
  let count = 0;
  for (let i = 0; i < a.pixels.length; ++i) count += a.pixels[i] !== b.pixels[i];
  return count;
}

// Waits until the canvas shows expected pixel for pixel; the last difference count if not.
export async function waitForCanvas(page, expected, timeoutMs = 15000) {
  const until = Date.now() + timeoutMs;
  let last = Infinity;
  while (Date.now() < until) {
    last = differences(await canvasIndices(page), expected);
    if (last === 0) return 0;
    await page.waitForTimeout(100);
  }
  return last;
}

export async function waitFor(page, predicate, what, timeoutMs = 20000, arg = null) {
  try {
    await page.waitForFunction(predicate, arg, { timeout: timeoutMs, polling: 50 });
  } catch {
    throw new Error(`timed out waiting for ${what}; the page: ${JSON.stringify(await page.evaluate(() => ({
      at: window.qm && window.qm.at, ending: window.qm && window.qm.ending,
      status: document.getElementById('status').textContent })))}`);
  }
}
