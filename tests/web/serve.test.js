// The built site's files and how they are served, without a browser: the
// budget, the .gz beside each file, the manifest, and the headers of
// scripts/serve-site.py (which scripts/web runs) as a browser and a cache
// read them.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { after, before, test } from 'node:test';
import zlib from 'node:zlib';
import { root, serve } from './harness.js';
import { freePort } from './processes.js';

const site = path.resolve(process.env.CARRYON_SITE || 'build-web/site');
let server;
before(async () => { server = await serve(site); });
after(async () => { await server?.close(); });

const files = fs.readdirSync(site).filter((name) => !name.endsWith('.gz')).sort();

test('the site is at most 150 KB, and 50 KB gzipped', () => {
  const size = (names) => names.reduce((sum, name) => sum + fs.statSync(path.join(site, name)).size, 0);
  const raw = size(files);
  const gzipped = size(files.map((name) => `${name}.gz`));
  assert.ok(raw <= 150_000, `the site is ${raw} bytes`);
  assert.ok(gzipped <= 50_000, `the site is ${gzipped} bytes gzipped`);
});

test('each file has a .gz beside it that gives its bytes, with no name or time in it', () => {
  for (const name of files) {
    const packed = fs.readFileSync(path.join(site, `${name}.gz`));
    assert.ok(zlib.gunzipSync(packed).equals(fs.readFileSync(path.join(site, name))), name);
    // RFC 1952: MTIME in bytes 4 to 7, FLG.FNAME is bit 3 of byte 3.
    assert.equal(packed.readUInt32LE(4), 0, `${name}.gz carries a time`);
    assert.equal(packed[3] & 0x08, 0, `${name}.gz carries a file name`);
  }
});

test('the manifest makes the game installable with its own icon, and the worker lists the site', () => {
  const manifest = JSON.parse(fs.readFileSync(path.join(site, 'carryon.webmanifest'), 'utf8'));
  for (const field of ['name', 'short_name', 'start_url', 'theme_color', 'background_color'])
    assert.ok(manifest[field], `the manifest has no ${field}`);
  assert.equal(manifest.display, 'standalone');
  assert.ok(manifest.icons.length > 0);
  for (const icon of manifest.icons) {
    const svg = fs.readFileSync(path.join(site, icon.src), 'utf8');
    assert.match(svg, /<path [^>]*d="M[^"]+"/, `${icon.src} draws nothing`);
  }
  const page = fs.readFileSync(path.join(site, 'index.html'), 'utf8');
  for (const tag of [/<meta name="description" content="[^"]{50,}"/, /<meta name="theme-color"/,
    /<link rel="icon" href="icon\.svg"/, /<link rel="manifest" href="carryon\.webmanifest"/, /<noscript>/])
    assert.match(page, tag);
  // Every script the page names loads without holding up the first paint.
  for (const script of page.matchAll(/<script\b[^>]*\bsrc=[^>]*>/g)) assert.match(script[0], /\b(defer|async)\b/);
  const worker = fs.readFileSync(path.join(site, 'sw.js'), 'utf8');
  const listed = Object.fromEntries(Array.from(worker.matchAll(/^  '([^']+)': '([0-9a-f]{64})',?$/gm), (m) => [m[1], m[2]]));
  const digest = (name) => crypto.createHash('sha256').update(fs.readFileSync(path.join(site, name))).digest('hex');
  assert.deepEqual(listed, Object.fromEntries(files.filter((name) => name !== 'sw.js').map((name) => [name, digest(name)])));
  assert.match(worker, /const cacheName = 'carryon-[0-9a-f]{16}';/);
});

// One request to the server, its body as sent (not decoded).
function get(pathname, headers = {}, method = 'GET') {
  return new Promise((resolve, reject) => {
    http.request(new URL(pathname, server.url), { method, headers }, (response) => {
      const chunks = [];
      response.on('data', (chunk) => chunks.push(chunk));
      response.on('end', () => resolve({ status: response.statusCode, headers: response.headers, body: Buffer.concat(chunks) }));
    }).on('error', reject).end();
  });
}

test('each file goes out with its type, a validator, no-cache and gzip where it is accepted', async () => {
  const types = { html: 'text/html', js: 'text/javascript', css: 'text/css', wasm: 'application/wasm',
    svg: 'image/svg+xml', webmanifest: 'application/manifest+json' };
  for (const name of files) {
    const original = fs.readFileSync(path.join(site, name));
    const plain = await get(`/${name}`);
    assert.equal(plain.status, 200, name);
    assert.equal(plain.headers['content-type'].split(';')[0], types[name.split('.').pop()], name);
    assert.equal(plain.headers['content-encoding'], undefined, name);
    assert.equal(plain.headers['cache-control'], 'no-cache', name);
    assert.equal(plain.headers.vary, 'Accept-Encoding', name);
    assert.ok(plain.body.equals(original), name);
    const packed = await get(`/${name}`, { 'Accept-Encoding': 'br, gzip;q=0.8, deflate' });
    assert.equal(packed.headers['content-encoding'], 'gzip', name);
    assert.equal(packed.headers['content-type'], plain.headers['content-type'], name);
    assert.ok(zlib.gunzipSync(packed.body).equals(original), name);
    assert.ok(packed.body.length < original.length, name);
    // Two representations, two validators: a cache never takes one for the other.
    assert.match(plain.headers.etag, /^"[0-9a-f]{32}"$/);
    assert.notEqual(packed.headers.etag, plain.headers.etag, name);
    const refused = await get(`/${name}`, { 'Accept-Encoding': 'gzip;q=0, identity' });
    assert.equal(refused.headers['content-encoding'], undefined, `${name}: gzip;q=0 refuses gzip`);
  }
});

test('a request that names the copy it holds is answered 304, without a body', async () => {
  const first = await get('/carryon.wasm', { 'Accept-Encoding': 'gzip' });
  for (const held of [first.headers.etag, `W/${first.headers.etag}`, `"other", ${first.headers.etag}`, '*']) {
    const again = await get('/carryon.wasm', { 'Accept-Encoding': 'gzip', 'If-None-Match': held });
    assert.equal(again.status, 304, held);
    assert.equal(again.body.length, 0);
    assert.equal(again.headers.etag, first.headers.etag);
    assert.equal(again.headers['cache-control'], 'no-cache');
  }
  // Another representation's tag is no match: the plain file comes in full.
  const plain = await get('/carryon.wasm', { 'If-None-Match': first.headers.etag });
  assert.equal(plain.status, 200);
  assert.equal(plain.body.length, fs.statSync(path.join(site, 'carryon.wasm')).size);
  const head = await get('/', { 'Accept-Encoding': 'gzip' }, 'HEAD');
  assert.equal(head.status, 200);
  assert.equal(head.body.length, 0);
  assert.equal(head.headers['content-type'], 'text/html; charset=utf-8');
  assert.equal(Number(head.headers['content-length']), fs.statSync(path.join(site, 'index.html.gz')).size);
});

test('nothing outside the site and no hidden file is served', async () => {
  const outside = path.relative(site, path.join(root, 'README.md'));
  for (const pathname of ['/no-such-file.js', `/${outside}`, '/%2e%2e/%2e%2e/README.md', '/..%2fREADME.md', '/.hidden'])
    assert.equal((await get(pathname)).status, 404, pathname);
});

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
