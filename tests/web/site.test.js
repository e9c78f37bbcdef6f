// The site as a whole in the browser: what the page loads, all of it from
// the site and none of it holding up the first paint, the screen fitted to
// real windows of every size by the text as the engine lays it out, and a
// page that does nothing while nothing changes.
import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { closeGame, exactly, failing, idleWork, inWebKit, launch, layoutOf, openGame, press, prompt, resizeWindow,
  serve, type, waitForRow } from './harness.js';

const site = path.resolve(process.env.CARRYON_SITE || 'build-web/site');
let server;
let browser;
before(async () => { server = await serve(site); browser = await launch(); });
after(async () => { await browser?.close(); await server?.close(); });

test('everything the page loads is under 50 KB as sent (gzip), each file once, all of it from the site', async () => {
  const requested = [];
  const asked = server.requests.length;
  const game = await openGame(browser, server.url, { beforeLoad: (page) => page.on?.('request', (request) => requested.push(request.url())) });
  await game.page.evaluate(() => navigator.serviceWorker.ready);
  await new Promise((resolve) => setTimeout(resolve, 300));
  assert.deepEqual(requested.filter((url) => !url.startsWith(server.url)), []);
  // The page's own requests come before its service worker's, which checks
  // each file with the server (304s, where the engine's HTTP cache serves
  // its workers). What the page preloads it uses: it fetches no file twice.
  const all = server.requests.slice(asked);
  const byPage = all.slice(0, all.findIndex((request) => request.path === '/sw.js'));
  const bytes = byPage.reduce((sum, request) => sum + request.bytes, 0);
  assert.ok(bytes > 0 && bytes < 50_000, `the page loaded ${bytes} bytes`);
  // The icon and the manifest are the browser's own requests.
  const paths = byPage.map((request) => request.path).filter((file) => !['/icon.svg', '/carryon.webmanifest'].includes(file));
  assert.deepEqual(paths.filter((file, i) => paths.indexOf(file) !== i), [], `fetched twice: ${paths}`);
  await closeGame(game);
});

test('the page asks for its modules and code at once and compiles the code as it streams', { skip: inWebKit &&
    "the compile is watched by a script that runs before the page's, which WebDriver classic cannot run" }, async () => {
  // A context of its own: no service worker answers from its copy.
  const context = await browser.createBrowserContext();
  const game = await openGame(context, server.url, { beforeLoad: (page) => page.evaluateOnNewDocument(() => {
    window.compiled = [];
    for (const name of ['instantiate', 'instantiateStreaming', 'compile', 'compileStreaming']) {
      const real = WebAssembly[name];
      WebAssembly[name] = function (...args) { window.compiled.push(name); return real.apply(this, args); };
    }
  }) });
  assert.deepEqual(await game.page.evaluate(() => window.compiled), ['compileStreaming', 'instantiate']);
  // No file waits for page.js to name it: the modules it imports are asked
  // for before it has come, and the code while the page is read. No
  // stylesheet holds up the first paint.
  const loading = await game.page.evaluate(() => {
    const entry = (file) => performance.getEntriesByName(new URL(file, location.href).href)[0];
    const read = performance.getEntriesByType('navigation')[0].domInteractive;
    return { sheets: document.querySelectorAll('link[rel="stylesheet"]').length,
      late: ['keys.js', 'layout.js'].filter((file) => !(entry(file).startTime < entry('page.js').responseEnd)),
      codeAskedWhileRead: entry('carryon.wasm').startTime < read };
  });
  assert.deepEqual(loading, { sheets: 0, late: [], codeAskedWhileRead: true });
  await closeGame(game);
  await context.close();
});

// Widths at which the width decides the size (with a height to spare), and
// a few windows whose height decides it.
const windows = [
  ...Array.from({ length: 25 }, (_, i) => 480 + 60 * i).map((width) => [width, Math.round(width * 0.75) + 80]),
  [1920, 600], [1280, 500], [800, 300], [640, 900], [320, 240],
];

test('the screen fits real windows large and small, in whole-pixel rows, the cursor on its cell', { timeout: 120_000 }, async () => {
  const game = await openGame(browser, server.url);
  await press(game, 'y');
  await waitForRow(game, 2, exactly(prompt));
  await type(game, 'fit');
  const wrong = [];
  for (const [width, height] of windows) {
    await resizeWindow(game, width, height);
    const layout = await layoutOf(game);
    const { screen } = layout;
    const problems = failing([
      [!layout.visible, 'not all in view'], [layout.overflows, 'the page scrolls'], [layout.rows.length !== 25, 'rows hidden'],
      [!layout.cursorOnCell, 'the cursor is off its cell'], [!Number.isInteger(layout.cellHeight), 'rows of fractional height'],
      // The screen fills a large window one way or the other.
      [width >= 1024 && height >= 600 && screen.right - screen.left < width * 0.6 && screen.bottom - screen.top < height * 0.6, 'small'],
    ]);
    if (problems.length) wrong.push(`${width} x ${height}: ${problems.join(', ')}: ${JSON.stringify(layout)}`);
  }
  assert.deepEqual(wrong, []);
  await closeGame(game);
});

// Scrollbars shown: a layout that shows or hides one must not set off another.
test('the page does nothing while nothing changes, at the invitation and at the answer line', async () => {
  const game = await openGame(browser, server.url);
  const busy = [];
  const check = async (what) => {
    const work = await idleWork(game, 1000);
    if (work.styleWrites || work.resizes || work.layouts) busy.push(`${what}: ${JSON.stringify(work)}`);
  };
  // WebKit's MiniBrowser gets its window from the X server a little later.
  for (const [width, height] of inWebKit ? [[1024, 768], [800, 600]] : [[1024, 768], [800, 600], [1920, 1080]]) {
    await resizeWindow(game, width, height);
    await new Promise((resolve) => setTimeout(resolve, 300));
    await check(`${width} x ${height} at the invitation`);
  }
  await press(game, 'y');
  await waitForRow(game, 2, exactly(prompt));
  await type(game, 'idle');
  await waitForRow(game, 2, exactly(`${prompt}idle`));
  await new Promise((resolve) => setTimeout(resolve, 300));
  await check('at the answer line');
  assert.deepEqual(busy, []);
  await closeGame(game);
});
