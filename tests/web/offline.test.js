// The site offline and installed: the first visit leaves the whole site in
// the service worker's cache, a reload without a network starts the game
// from it, and a new build replaces the old copy whole.
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { closeGame, inChromium, launch, openGame, serve, waitForRow } from './harness.js';

const site = path.resolve(process.env.CARRYON_SITE || 'build-web/site');
const announcement = /^I am going to [A-Z][a-z]+! Do you want to come with me\? \(Y\/N\)$/;
let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser?.close(); });

// Opens the game; a reload mid-run asks first whether to leave the page (a
// run in progress is guarded against a tab closed by accident), and the
// player here says yes. Where the game does not open, the server is closed,
// so that the failure ends the run rather than an open server holding it.
async function openRun(server) {
  try {
    const game = await openGame(browser, server.url);
    game.page.on('dialog', (dialog) => (dialog.type() === 'beforeunload' ? dialog.accept() : dialog.dismiss()));
    return game;
  } catch (error) {
    await server.close();
    throw error;
  }
}

// Resolves once the service worker has filled its cache and controls the page.
function workerReady(page) {
  return page.evaluate(async () => {
    await navigator.serviceWorker.ready;
    if (!navigator.serviceWorker.controller)
      await new Promise((resolve) => navigator.serviceWorker.addEventListener('controllerchange', resolve, { once: true }));
    return caches.keys();
  });
}

test('after the first visit a reload without a network starts the game', async () => {
  const server = await serve(site);
  const game = await openRun(server);
  try {
    const [cache] = await workerReady(game.page);
    assert.match(cache, /^carryon-[0-9a-f]{16}$/);
    // The server gone: nothing answers on its port.
    await server.close();
    await game.page.reload({ waitUntil: 'load' });
    await waitForRow(game, 1, announcement);
    assert.equal(await game.page.evaluate(() => document.getElementById('failed').hidden), true);
  } finally {
    await closeGame(game);
    await server.close();
  }
});

// The next build of the site in `copy`: another page, and so another worker
// with the page's new digest, unless `digest` is false, as from a host that
// serves the new worker before the new page. Without .gz files, so that the
// copy need not be packed again.
function nextBuild(copy, cache, { digest = true } = {}) {
  for (const name of fs.readdirSync(copy)) if (name.endsWith('.gz')) fs.rmSync(path.join(copy, name));
  const page = fs.readFileSync(path.join(copy, 'index.html'), 'utf8').replace('<main>', '<main data-build="next">');
  fs.writeFileSync(path.join(copy, 'index.html'), page);
  let worker = fs.readFileSync(path.join(copy, 'sw.js'), 'utf8').replace(cache, 'carryon-0123456789abcdef');
  if (digest) worker = worker.replace(/'index\.html': '[0-9a-f]{64}'/, `'index.html': '${crypto.createHash('sha256').update(page).digest('hex')}'`);
  fs.writeFileSync(path.join(copy, 'sw.js'), worker);
}

test('a new build replaces the cached site whole, and a worker whose files disagree replaces nothing', async () => {
  const copy = fs.mkdtempSync(path.join(os.tmpdir(), 'carryon-site-'));
  for (const name of fs.readdirSync(site)) fs.copyFileSync(path.join(site, name), path.join(copy, name));
  const server = await serve(copy);
  const game = await openRun(server);
  const build = () => game.page.$eval('main', (main) => main.dataset.build);
  const cachesNow = () => game.page.evaluate(() => caches.keys());
  try {
    const [first] = await workerReady(game.page);
    nextBuild(copy, first, { digest: false });
    await game.page.reload({ waitUntil: 'load' });
    await waitForRow(game, 1, announcement);
    // The new worker's install fails.
    const ended = await game.page.evaluate(async () => {
      const registration = await navigator.serviceWorker.getRegistration();
      await registration.update();
      const worker = registration.installing;
      if (!worker) return 'no new worker';
      await new Promise((resolve) => {
        const check = () => { if (worker.state === 'redundant' || worker.state === 'activated') resolve(); };
        worker.addEventListener('statechange', check);
        check();
      });
      return worker.state;
    });
    assert.equal(ended, 'redundant');
    assert.deepEqual(await cachesNow(), [first]);
    await game.page.reload({ waitUntil: 'load' });
    await waitForRow(game, 1, announcement);
    assert.equal((await build()) ?? null, null, 'a page of the new build came from a worker that could not check it');

    nextBuild(copy, first);
    await game.page.reload({ waitUntil: 'load' });
    await waitForRow(game, 1, announcement);
    // This page came from the old cache; the new worker takes over after it.
    await game.page.waitForFunction(async () => {
      const names = await caches.keys();
      return names.length === 1 && names[0] === 'carryon-0123456789abcdef';
    }, { timeout: 5000, polling: 100 });
    await game.page.reload({ waitUntil: 'load' });
    await waitForRow(game, 1, announcement);
    assert.equal(await build(), 'next');
  } finally {
    await closeGame(game);
    await server.close();
    fs.rmSync(copy, { recursive: true, force: true });
  }
});

test('Chromium finds the page installable: manifest, icon, worker', { skip: !inChromium &&
    'only Chromium checks a page for installing on Linux; the manifest is checked in serve.test.js' }, async () => {
  const server = await serve(site);
  const game = await openRun(server);
  try {
    await workerReady(game.page);
    const { installabilityErrors } = await game.cdp.send('Page.getInstallabilityErrors');
    assert.deepEqual(installabilityErrors, []);
    const { url, errors } = await game.cdp.send('Page.getAppManifest');
    assert.ok(url.endsWith('/carryon.webmanifest'));
    assert.deepEqual(errors, []);
  } finally {
    await closeGame(game);
    await server.close();
  }
});
