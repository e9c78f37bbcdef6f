#!/usr/bin/env node
// What the web edition costs a browser: the bytes the page loads, the time
// from the page's load event (and from the start of navigation) to the
// announcement standing on row 1, median and worst of a number of fresh
// loads (each in a browser context of its own: no cache, no service worker);
// the browser's CPU time while the game waits at the invitation and at the
// answer line (every process of headless Chromium, from /proc); and
// Lighthouse's four scores, desktop and mobile, against the machine's
// Chromium. The site is served from 127.0.0.1 by scripts/serve-site.py.
//
//   node bench/web_bench.mjs [SITE] [--loads N] [--idle S] [--no-lighthouse]
//                                         (SITE: build-web/site, N: 20, S: 10)
//
// Needs the packages of tests/web (npm ci --prefix tests/web) and, for
// Lighthouse, those of bench (npm ci --prefix bench).
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { launch, serve } from '../tests/web/harness.js';

const args = process.argv.slice(2);
function option(name, fallback) {
  const at = args.indexOf(name);
  return at >= 0 ? Number(args.splice(at, 2)[1]) : fallback;
}
const loads = option('--loads', 20);
const idleSeconds = option('--idle', 10);
const noLighthouseAt = args.indexOf('--no-lighthouse');
const withLighthouse = noLighthouseAt < 0;
if (!withLighthouse) args.splice(noLighthouseAt, 1);
const site = path.resolve(args[0] || 'build-web/site');
const rowOne = /^I am going to [A-Z][a-z]+! Do you want to come with me\? \(Y\/N\)/;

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

async function measureLoads(browser, server) {
  const fromLoad = [];
  const fromStart = [];
  let bytes = 0;
  for (let i = 0; i < loads; i++) {
    const context = await browser.createBrowserContext();
    const page = await context.newPage();
    await page.setCacheEnabled(false);
    await page.evaluateOnNewDocument(watchForAnnouncement);
    const before = server.bytes;
    await page.goto(server.url, { waitUntil: 'load' });
    await page.waitForFunction(() => window.announcedAt !== undefined, { polling: 20 });
    const [announced, loaded] = await page.evaluate(() =>
      [window.announcedAt, performance.getEntriesByType('navigation')[0].loadEventStart]);
    // The service worker's copy of the site comes after the game starts.
    await page.waitForNetworkIdle({ idleTime: 300 });
    bytes = server.bytes - before;
    fromLoad.push(announced - loaded);
    fromStart.push(announced);
    await context.close();
  }
  return { fromLoad, fromStart, bytes };
}

// The CPU ticks (user and system) of `pid` and of every process below it,
// by process.
function treeCpuTicks(pid) {
  const children = new Map();
  const times = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    let stat;
    try { stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8'); } catch { continue; }
    // The fields after the command's name, which may hold spaces and parentheses.
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    const parent = Number(fields[1]);
    if (!children.has(parent)) children.set(parent, []);
    children.get(parent).push(Number(entry));
    times.set(Number(entry), Number(fields[11]) + Number(fields[12]));
  }
  const ticks = new Map();
  for (const queue = [pid]; queue.length;) {
    const next = queue.pop();
    ticks.set(next, times.get(next) ?? 0);
    queue.push(...(children.get(next) ?? []));
  }
  return ticks;
}

// The browser's CPU seconds per 10 s over `idleSeconds`, every process's
// own time counted: a process that ends meanwhile takes its time along, one
// that starts brings all of it.
async function idleCpu(browser) {
  // Past the start: the service worker's copy of the site, the first frames.
  await new Promise((resolve) => setTimeout(resolve, 3000));
  const before = treeCpuTicks(browser.process().pid);
  await new Promise((resolve) => setTimeout(resolve, idleSeconds * 1000));
  let ticks = 0;
  for (const [pid, now] of treeCpuTicks(browser.process().pid)) ticks += now - (before.get(pid) ?? 0);
  return ticks / 100 * 10 / idleSeconds;  // USER_HZ is 100 on Linux
}

async function measureIdle(browser, server) {
  const page = await browser.newPage();
  await page.setViewport({ width: 1024, height: 640 });
  await page.goto(server.url, { waitUntil: 'load' });
  await page.waitForFunction((pattern) => new RegExp(pattern).test(document.querySelector('[data-row="1"]')?.textContent),
    { polling: 50 }, rowOne.source);
  const invitation = await idleCpu(browser);
  await page.keyboard.press('y');
  await page.waitForFunction(() => document.getElementById('screen').dataset.cursorStyle === 'underline', { polling: 50 });
  await page.keyboard.type('pack');
  await page.waitForFunction(() => /What are you going to bring\? pack$/.test(
    document.querySelector('[data-row="2"]').textContent.trimEnd()), { polling: 50 });
  const answerLine = await idleCpu(browser);
  await page.close();
  return { invitation, answerLine };
}

function notPassed(lhr, weighs) {
  return Object.values(lhr.categories).flatMap((category) => category.auditRefs
    .filter((ref) => weighs(ref.weight) && lhr.audits[ref.id].score !== null && lhr.audits[ref.id].score < 1 &&
      !['informative', 'notApplicable', 'manual'].includes(lhr.audits[ref.id].scoreDisplayMode))
    .map((ref) => `${category.title}: ${ref.id} (${lhr.audits[ref.id].displayValue || lhr.audits[ref.id].score})`));
}

// Lighthouse in a Chromium of its own, started by chrome-launcher on a free port.
async function runLighthouse(url) {
  const { default: lighthouse } = await import('lighthouse');
  const { default: desktopConfig } = await import('lighthouse/core/config/desktop-config.js');
  const chromeLauncher = await import('chrome-launcher');
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'carryon-lighthouse-'));
  const flags = ['--headless=new', '--disable-gpu', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--disable-quic'];
  if (process.getuid?.() === 0) flags.push('--no-sandbox');
  const chrome = await chromeLauncher.launch({ chromePath: process.env.CHROMIUM || '/usr/bin/chromium',
    chromeFlags: flags, userDataDir: profile, logLevel: 'silent' });
  const results = {};
  try {
    for (const [form, config] of [['desktop', desktopConfig], ['mobile', undefined]]) {
      const { lhr } = await lighthouse(url, { port: chrome.port, output: 'json', logLevel: 'error' }, config);
      results[form] = { scores: Object.fromEntries(Object.values(lhr.categories).map((category) =>
        [category.title, Math.round(category.score * 100)])),
      // What keeps a category below 100 (its weighted audits that did not
      // pass), and what it lists besides (the unweighted ones).
      failed: notPassed(lhr, (weight) => weight > 0), listed: notPassed(lhr, (weight) => weight === 0),
      errors: Object.values(lhr.audits).filter((audit) => audit.scoreDisplayMode === 'error') };
    }
  } finally {
    await chrome.kill();
    fs.rmSync(profile, { recursive: true, force: true, maxRetries: 5 });
  }
  return results;
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const ms = (value) => `${value.toFixed(1)} ms`;
// A browser of its own for each part, so that none pays for another's pages.
async function withBrowser(measure) {
  const browser = await launch();
  try {
    return await measure(browser);
  } finally {
    await browser.close();
  }
}

const server = await serve(site);
try {
  const { fromLoad, fromStart, bytes } = await withBrowser((browser) => measureLoads(browser, server));
  console.log(`bytes the page loads (gzip where the server has it): ${bytes}, the service worker's copy included (budget 400,000)`);
  console.log(`load event to announcement, ${loads} loads: median ${ms(median(fromLoad))}, worst ${ms(Math.max(...fromLoad))} (budget 300 ms)`);
  console.log(`navigation start to announcement: median ${ms(median(fromStart))}, worst ${ms(Math.max(...fromStart))}`);
  const idle = await withBrowser((browser) => measureIdle(browser, server));
  console.log(`browser CPU per 10 s waiting at the invitation: ${idle.invitation.toFixed(2)} s`);
  console.log(`browser CPU per 10 s waiting at the answer line: ${idle.answerLine.toFixed(2)} s (budget 0.1 s)`);
  if (withLighthouse) {
    for (const [form, { scores, failed, listed, errors }] of Object.entries(await runLighthouse(server.url))) {
      console.log(`Lighthouse ${form}: ${Object.entries(scores).map(([name, score]) => `${name} ${score}`).join(', ')}`);
      if (failed.length) console.log(`  not passed: ${failed.join('; ')}`);
      if (listed.length) console.log(`  listed, unscored: ${listed.join('; ')}`);
      if (errors.length) {
        console.log(`  audits that could not run: ${errors.map((audit) => audit.id).join(', ')}`);
        console.log(`    the first one's error: ${errors[0].errorMessage}`);
      }
    }
  }
} finally {
  await server.close();
}
