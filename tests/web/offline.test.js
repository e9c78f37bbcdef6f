// The site offline and installed: the first visit leaves the whole site in
// the service worker's cache, a reload without a network starts the game
// from it, and a new build replaces the old copy whole.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { closeGame, inFirefox, launch, openGame, serve, waitForRow } from './harness.js';

const site = path.resolve(process.env.CARRYON_SITE || 'build-web/site');
const announcement = /^I am going to [A-Z][a-z]+! Do you want to come with me\? \(Y\/N\)$/;
let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser?.close(); });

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
  const game = await openGame(browser, server.url);
  try {
    const [cache] = await workerReady(game.page);
    assert.match(cache, /^carryon-[0-9a-f]{16}$/);
    await game.page.setOfflineMode(true);
    const asked = server.requests.length;
    await game.page.reload({ waitUntil: 'load' });
    await waitForRow(game, 1, announcement);
    assert.deepEqual(server.requests.slice(asked), [], 'the reload went to the network');
    assert.equal(await game.page.evaluate(() => document.getElementById('failed').hidden), true);
    await game.page.setOfflineMode(false);
  } finally {
    await closeGame(game);
    await server.close();
  }
});

test('a new build of the site replaces the cached one whole, and its cache goes', async () => {
  const copy = fs.mkdtempSync(path.join(os.tmpdir(), 'carryon-site-'));
  for (const name of fs.readdirSync(site)) fs.copyFileSync(path.join(site, name), path.join(copy, name));
  const server = await serve(copy);
  const game = await openGame(browser, server.url);
  try {
    const [first] = await workerReady(game.page);
    // The next build: another page and so another worker, without .gz files
    // to keep the copy short.
    for (const name of fs.readdirSync(copy)) if (name.endsWith('.gz')) fs.rmSync(path.join(copy, name));
    const page = fs.readFileSync(path.join(copy, 'index.html'), 'utf8');
    fs.writeFileSync(path.join(copy, 'index.html'), page.replace('<main>', '<main data-build="next">'));
    const worker = fs.readFileSync(path.join(copy, 'sw.js'), 'utf8');
    fs.writeFileSync(path.join(copy, 'sw.js'), worker.replace(first, 'carryon-0123456789abcdef'));
    await game.page.reload({ waitUntil: 'load' });
    await waitForRow(game, 1, announcement);
    // This page came from the old cache; the new worker takes over after it.
    await game.page.waitForFunction(async () => {
      const names = await caches.keys();
      return names.length === 1 && names[0] === 'carryon-0123456789abcdef';
    }, { timeout: 5000, polling: 100 });
    await game.page.reload({ waitUntil: 'load' });
    await waitForRow(game, 1, announcement);
    assert.equal(await game.page.$eval('main', (main) => main.dataset.build), 'next');
  } finally {
    await closeGame(game);
    await server.close();
    fs.rmSync(copy, { recursive: true, force: true });
  }
});

test('Chromium finds the page installable: manifest, icon, worker', { skip: inFirefox &&
    'Firefox installs no web apps on Linux and has no such check; the manifest is checked in serve.test.js' }, async () => {
  const server = await serve(site);
  const game = await openGame(browser, server.url);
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
