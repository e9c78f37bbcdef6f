// The site as a whole: what the page loads stays within its budget, and
// scripts/web serves it as a browser needs it.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import net from 'node:net';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { closeGame, launch, openGame, serve } from './harness.js';

const site = path.resolve(process.env.CARRYON_SITE || 'build-web/site');
const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
let server;
let browser;
before(async () => { server = await serve(site); browser = await launch(); });
after(async () => { await browser?.close(); await server?.close(); });

test('everything the page loads is under 400 KB', async () => {
  const game = await openGame(browser, server.url);
  await game.page.waitForNetworkIdle({ idleTime: 200 });
  assert.ok(server.bytes > 0 && server.bytes < 400_000, `the page loaded ${server.bytes} bytes`);
  await closeGame(game);
});

async function freePort() {
  const probe = net.createServer();
  await new Promise((resolve) => probe.listen(0, '127.0.0.1', resolve));
  const { port } = probe.address();
  await new Promise((resolve) => probe.close(resolve));
  return port;
}

test('scripts/web serves the site on 127.0.0.1, the wasm as application/wasm', async () => {
  const port = await freePort();
  const child = spawn('bash', [path.join(root, 'scripts/web'), '--port', String(port)], { stdio: 'ignore' });
  try {
    let response;
    for (let tries = 0; tries < 300 && !response; tries++) {
      response = await fetch(`http://127.0.0.1:${port}/carryon.wasm`).catch(() => null);
      if (!response) await new Promise((resolve) => setTimeout(resolve, 200));
    }
    assert.ok(response, 'scripts/web did not serve');
    assert.equal(response.status, 200);
    assert.equal(response.headers.get('content-type'), 'application/wasm');
    const page = await fetch(`http://127.0.0.1:${port}/`);
    assert.match(await page.text(), /<div id="screen"/);
  } finally {
    child.kill('SIGINT');
  }
});
