// The editor page's picture for the README: the shipped labyrinth with its proven route, in
// Debian's Chromium (headless). scripts/screenshots runs it.
//
//   node scripts/editor_screenshot.mjs BUILD_WEB OUT.png
import { launch, serve, waitFor } from '../tests/browser/harness.mjs';

const [web, out] = process.argv.slice(2);
if (!web || !out) {
  console.error('usage: node scripts/editor_screenshot.mjs BUILD_WEB OUT.png');
  process.exit(2);
}
const server = await serve(web);
const browser = await launch();
try {
  const page = await browser.context.newPage();
  await page.setViewportSize({ width: 1366, height: 768 });
  await page.goto(server.url + 'editor.html');
  await waitFor(page, () => window.editor && window.editor.ready, 'the editor', 30000);
  await page.waitForFunction(() => window.editor.verdict, null, { timeout: 300000, polling: 100 });
  await page.evaluate(() => document.getElementById('message').textContent = '');
  await page.screenshot({ path: out });
} finally {
  await browser.close();
  server.stop();
}
