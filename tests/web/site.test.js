// The site as a whole in the browser: what the page loads, all of it from
// the site, and the screen fitted to the window.
import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { closeGame, launch, openGame, serve } from './harness.js';

const site = path.resolve(process.env.CARRYON_SITE || 'build-web/site');
let server;
let browser;
before(async () => { server = await serve(site); browser = await launch(); });
after(async () => { await browser?.close(); await server?.close(); });

test('everything the page loads is under 50 KB as sent (gzip), all of it from the site', async () => {
  const requested = [];
  const game = await openGame(browser, server.url, (page) => page.on('request', (request) => requested.push(request.url())));
  await game.page.waitForNetworkIdle({ idleTime: 200 });
  // The service worker's copy of the site is checked with the server: 304s.
  assert.ok(server.bytes > 0 && server.bytes < 50_000, `the page loaded ${server.bytes} bytes`);
  assert.deepEqual(requested.filter((url) => !url.startsWith(server.url)), []);
  await closeGame(game);
});

function measure() {
  const screen = document.getElementById('screen').getBoundingClientRect();
  const bar = document.getElementById('bar').getBoundingClientRect();
  const rows = Array.from(document.querySelectorAll('[data-row]'), (row) => row.getBoundingClientRect().height);
  const probe = document.createElement('span');
  probe.textContent = 'x'.repeat(80);
  document.querySelector('[data-row="25"]').appendChild(probe);
  const line = probe.getBoundingClientRect().width;
  probe.remove();
  return { width: window.innerWidth, screen: [screen.left, screen.right, screen.top, screen.bottom],
    bar: bar.bottom, rows, line, font: getComputedStyle(document.getElementById('screen')).fontSize };
}

test('the screen fits windows large and small, in whole-pixel rows', async () => {
  const game = await openGame(browser, server.url);
  for (const [width, height] of [[1920, 1080], [1024, 640], [640, 900], [320, 240]]) {
    // The page fits itself at the window's resize event; this listener runs after its own.
    const resized = game.page.evaluate(() => new Promise((resolve) =>
      window.addEventListener('resize', () => resolve(), { once: true })));
    await game.page.setViewport({ width, height });
    await resized;
    const layout = await game.page.evaluate(measure);
    const [left, right, top, bottom] = layout.screen;
    const what = `${width} x ${height}: ${JSON.stringify(layout)}`;
    assert.ok(left >= 0 && right <= width && top >= 0 && layout.bar <= height, what);
    assert.ok(layout.line <= right - left + 0.5, `80 columns fit the screen: ${what}`);
    assert.equal(new Set(layout.rows).size, 1, what);
    assert.ok(Number.isInteger(layout.rows[0]) && /^\d+px$/.test(layout.font), what);
    assert.ok(bottom - top >= 25 * layout.rows[0], what);
    if (width >= 1024) assert.ok(right - left > width * 0.6 || bottom - top > height * 0.6, `the screen fills the window: ${what}`);
  }
  await closeGame(game);
});
