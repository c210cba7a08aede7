// The site the web build makes and ./scripts/web --serve serves: the page's files alone,
// each with its .gz and .br, sent compressed where the browser accepts it, and the game and
// the editor load from it.
//
//   node site_test.mjs --web build-web --quellmarsh build/quellmarsh --data build/data
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { fileURLToPath } from 'node:url';
import { after, before, test } from 'node:test';
import { launch, options, serve, waitFor } from './harness.mjs';

const given = options(process.argv);
const site = path.join(given.web, 'site');
const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const pageFiles = ['index.html', 'page.js', 'page.css', 'labyrinth_link.js', 'download.js', 'quellmarsh.js',
  'quellmarsh.wasm', 'quellmarsh.data'];

let server, browser;

before(async () => {
  server = await serve(site, ['python3', path.join(repo, 'scripts/serve-site'), site]);
  browser = await launch();
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.stop();
});

test('the site holds the page\'s files alone, each beside its .gz and .br of the same bytes', () => {
  const names = fs.readdirSync(site).sort();
  const plain = names.filter((name) => !/\.(gz|br)$/.test(name));
  for (const name of [...pageFiles, 'editor.html', 'editor_worker.js']) assert.ok(plain.includes(name), name);
  for (const name of ['CMakeCache.txt', 'compile_commands.json', 'build.ninja']) assert.ok(!names.includes(name), name);
  for (const name of plain) {
    const bytes = fs.readFileSync(path.join(site, name));
    assert.ok(zlib.gunzipSync(fs.readFileSync(path.join(site, name + '.gz'))).equals(bytes), name + '.gz');
    assert.ok(zlib.brotliDecompressSync(fs.readFileSync(path.join(site, name + '.br'))).equals(bytes), name + '.br');
  }
  assert.equal(names.length, plain.length * 3);
});

test('the server sends the best encoding the browser accepts, and nothing outside the site', async () => {
  const raw = fs.readFileSync(path.join(site, 'quellmarsh.wasm'));
  for (const [accept, encoding] of [['br, gzip', 'br'], ['gzip', 'gzip'], ['br;q=0, gzip', 'gzip'], ['', null]]) {
    const response = await fetch(server.url + 'quellmarsh.wasm', { headers: { 'Accept-Encoding': accept } });
    assert.equal(response.status, 200);
    assert.equal(response.headers.get('content-encoding'), encoding, accept);
    assert.equal(response.headers.get('content-type'), 'application/wasm');
    // fetch undoes the encoding: the bytes are the file's.
    assert.ok(Buffer.from(await response.arrayBuffer()).equals(raw), accept);
  }
  for (const outside of ['CMakeCache.txt', '../CMakeCache.txt', '%2e%2e/CMakeCache.txt', 'compile_commands.json']) {
    const response = await fetch(server.url + outside);
    assert.equal(response.status, 404, outside);
  }
});

test('the game and the editor load from the site, their files sent compressed', async () => {
  const page = await browser.context.newPage();
  const encodings = {};
  page.on('response', (response) => {
    encodings[new URL(response.url()).pathname.slice(1)] = response.headers()['content-encoding'];
  });
  await page.goto(server.url);
  await waitFor(page, () => window.qm && window.qm.at === 'wait', 'the title');
  for (const name of ['page.js', 'quellmarsh.js', 'quellmarsh.wasm', 'quellmarsh.data']) {
    assert.equal(encodings[name], 'br', name);
  }
  await page.goto(server.url + 'editor.html');
  // Every module of the editor comes from the site: the page is whole only with all of them.
  await waitFor(page, () => window.editor && window.editor.ready, 'the editor');
  assert.equal(encodings['editor.js'], 'br');
  await page.close();
});
