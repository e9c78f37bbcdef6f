// When the game cannot start, the page says why, and what to do: a file the
// server does not have (named), a page opened from a file, a browser without
// WebAssembly, and JavaScript switched off.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { after, before, test } from 'node:test';
import { inFirefox, inWebKit, launch, serve } from './harness.js';

const site = path.resolve(process.env.CARRYON_SITE || 'build-web/site');
let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser?.close(); });

// What the bar under the screen says once the page has given up.
async function failureOf(page) {
  await page.waitForFunction(() => !document.getElementById('failed').hidden, { timeout: 5000, polling: 50 });
  return page.evaluate(() => ({
    reason: document.getElementById('failed').dataset.reason,
    text: document.getElementById('failed').textContent,
    help: !document.getElementById('help').hidden,
  }));
}

// Whether the game wrote its announcement: it must not start where it cannot run.
async function gameStarted(page) {
  await new Promise((resolve) => setTimeout(resolve, 300));
  return page.evaluate(() => /^I am going/.test(document.querySelector('[data-row="1"]')?.textContent ?? ''));
}

// A copy of the site without `missing` and its .gz, served; with `instead`,
// that file's bytes stand in its place.
async function serveWithout(missing, instead) {
  const copy = fs.mkdtempSync(path.join(os.tmpdir(), 'carryon-site-'));
  for (const name of fs.readdirSync(site))
    if (name !== missing && name !== `${missing}.gz`) fs.copyFileSync(path.join(site, name), path.join(copy, name));
  if (instead) fs.copyFileSync(path.join(site, instead), path.join(copy, missing));
  const server = await serve(copy);
  const close = server.close;
  server.close = async () => { await close(); fs.rmSync(copy, { recursive: true, force: true }); };
  return server;
}

test('a file the server does not have is named, and the browser is not blamed', async () => {
  const cases = [['carryon.wasm', /\(HTTP 404 Not Found\)/], ['carryon.js', /\(the script did not load\)/],
    ['page.js', /./], ['keys.js', /./],
    // A host that answers every path with the page.
    ['carryon.wasm', /\(the server sent something else\)/, 'index.html']];
  for (const [missing, detail, instead] of cases) {
    const server = await serveWithout(missing, instead);
    const page = await browser.newPage();
    try {
      await page.goto(server.url);
      const failure = await failureOf(page);
      assert.equal(failure.reason, 'missing-file', missing);
      assert.ok(failure.text.includes(`The game's file ${missing} could not be loaded from the server`), failure.text);
      assert.match(failure.text, detail);
      assert.doesNotMatch(failure.text, /this browser/i);
      assert.equal(failure.help, false);
      assert.equal(await gameStarted(page), false, `the game started without ${missing}`);
    } finally {
      await page.close();
      await server.close();
    }
  }
});

test('a page opened from a file says to serve it over HTTP, and how', async () => {
  const page = await browser.newPage();
  await page.goto(pathToFileURL(path.join(site, 'index.html')).href);
  const failure = await failureOf(page);
  assert.equal(failure.reason, 'file-url');
  assert.match(failure.text, /opened from a file/);
  assert.match(failure.text, /over HTTP: scripts\/web .* http:\/\/127\.0\.0\.1:8000\//);
  await page.close();
});

// WebDriver classic runs no script before the page's own, and cannot
// switch scripts off.
const noEarlyScript = inWebKit && "WebAssembly is taken away by a script before the page's, which WebDriver classic cannot run";
const scriptsOn = inWebKit && 'WebDriver classic cannot switch scripts off, and MiniBrowser has no setting for it';

test('a browser without WebAssembly is told so', { skip: noEarlyScript }, async () => {
  const server = await serve(site);
  const page = await browser.newPage();
  await page.evaluateOnNewDocument(() => { delete globalThis.WebAssembly; });
  await page.goto(server.url);
  const failure = await failureOf(page);
  assert.equal(failure.reason, 'no-webassembly');
  assert.match(failure.text, /runs no WebAssembly/);
  assert.equal(await gameStarted(page), false);
  await page.close();
  await server.close();
});

// Firefox over WebDriver BiDi cannot switch scripts off for one page: a
// browser of its own is started with its preference off.
test('with JavaScript off the page says that the game needs it', { skip: scriptsOn }, async () => {
  const server = await serve(site);
  const noScripts = inFirefox ? await launch({ prefs: { 'javascript.enabled': false } }) : browser;
  const page = await noScripts.newPage();
  try {
    if (!inFirefox) await page.setJavaScriptEnabled(false);
    await page.goto(server.url);
    const shown = await page.evaluate(() => {
      const visible = (element) => element && element.getBoundingClientRect().height > 0;
      return { noscript: visible(document.getElementById('noscript')) && document.getElementById('noscript').textContent,
        help: visible(document.getElementById('help')), rows: document.querySelectorAll('[data-row]').length };
    });
    assert.match(shown.noscript || '', /needs JavaScript, which is off for this page/);
    assert.equal(shown.help, false, 'the help for a running game stays hidden');
    assert.equal(shown.rows, 0, 'no script ran');
  } finally {
    await page.close();
    if (noScripts !== browser) await noScripts.close();
    await server.close();
  }
});
