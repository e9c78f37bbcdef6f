'use strict';
// carryon's service worker: it keeps the whole site in one cache from the
// first visit on, so that a reload without a network still starts the game,
// and answers from that cache first. The build names the cache after a hash
// of the site's files and lists them here with the SHA-256 of each, so a new
// build is a new worker: it fills a cache of its own with fresh copies, takes
// over, and deletes the old caches. A copy that is not of its build (a host
// still serving an older file) fails the install, and the old cache stays
// in use until a later visit finds the files agreeing. A page keeps what it
// loaded at its start, so taking over at once never gives it a file of
// another build.
const cacheName = 'carryon-@SITE_VERSION@';
const files = {
@SITE_FILES@
};

async function hex(bytes) {
  const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
  return Array.from(digest, (byte) => byte.toString(16).padStart(2, '0')).join('');
}

// no-cache: every copy is checked with the server, never taken unasked from
// the browser's HTTP cache.
async function fill(cache) {
  await Promise.all(Object.entries(files).map(async ([file, digest]) => {
    const response = await fetch(file, { cache: 'no-cache' });
    if (!response.ok) throw new Error(`${file}: HTTP ${response.status}`);
    if (await hex(await response.clone().arrayBuffer()) !== digest) throw new Error(`${file} is of another build`);
    await cache.put(file, response);
  }));
}

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(cacheName).then(fill).then(() => self.skipWaiting(), async (error) => {
    await caches.delete(cacheName);
    throw error;
  }));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names
      .filter((name) => name.startsWith('carryon-') && name !== cacheName)
      .map((name) => caches.delete(name))))
    .then(() => self.clients.claim()));
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET') return;
  const url = new URL(request.url);
  const scope = new URL(self.registration.scope);
  if (url.origin !== scope.origin || !url.pathname.startsWith(scope.pathname)) return;
  // The site's one page answers a visit to the folder, whatever the query.
  const page = request.mode === 'navigate' &&
    (url.pathname === scope.pathname || url.pathname === `${scope.pathname}index.html`);
  event.respondWith(caches.open(cacheName)
    .then((cache) => cache.match(page ? 'index.html' : request))
    .then((cached) => cached || fetch(request)));
});
