#!/usr/bin/env node
// What the web edition costs a browser: the bytes the page loads, and the
// time from the page's load event (and from the start of navigation) to the
// announcement standing on row 1, median and worst of a number of fresh
// loads in headless Chromium. The site is served from 127.0.0.1.
//
//   node bench/web_bench.mjs [SITE] [--loads N]     (SITE: build-web/site)
//
// Needs the packages of tests/web (npm ci --prefix tests/web).
import path from 'node:path';
import { launch, serve } from '../tests/web/harness.js';

const args = process.argv.slice(2);
const loadsAt = args.indexOf('--loads');
const loads = loadsAt >= 0 ? Number(args.splice(loadsAt, 2)[1]) : 20;
const site = path.resolve(args[0] || 'build-web/site');

// Runs in the page before its own scripts: notes when row 1 first shows the
// announcement.
function watchForAnnouncement() {
  new MutationObserver((changes, observer) => {
    const row = document.querySelector('[data-row="1"]');
    if (row && row.textContent.startsWith('I am going to ')) {
      window.announcedAt = performance.now();
      observer.disconnect();
    }
  }).observe(document, { subtree: true, childList: true, characterData: true });
}

const server = await serve(site);
const browser = await launch();
const fromLoad = [];
const fromStart = [];
let bytes = 0;
try {
  for (let i = 0; i < loads; i++) {
    const page = await browser.newPage();
    await page.setCacheEnabled(false);
    await page.evaluateOnNewDocument(watchForAnnouncement);
    const before = server.bytes;
    await page.goto(server.url, { waitUntil: 'load' });
    await page.waitForFunction(() => window.announcedAt !== undefined);
    const [announced, loaded] = await page.evaluate(() =>
      [window.announcedAt, performance.getEntriesByType('navigation')[0].loadEventStart]);
    bytes = server.bytes - before;
    fromLoad.push(announced - loaded);
    fromStart.push(announced);
    await page.close();
  }
} finally {
  await browser.close();
  await server.close();
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const ms = (value) => `${value.toFixed(1)} ms`;
console.log(`bytes the page loads: ${bytes} (budget 400,000)`);
console.log(`load event to announcement, ${loads} loads: median ${ms(median(fromLoad))}, worst ${ms(Math.max(...fromLoad))} (budget 300 ms)`);
console.log(`navigation start to announcement: median ${ms(median(fromStart))}, worst ${ms(Math.max(...fromStart))}`);
