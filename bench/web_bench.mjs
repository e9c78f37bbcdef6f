#!/usr/bin/env node
// What the web edition costs a browser, beside a peer: a page of xterm.js
// (npm's @xterm/xterm, its DOM renderer) that writes the same announcement
// and echoes keys, served the same way. Measured: the bytes the page loads;
// the time from the load event (and from the start of navigation) to the
// announcement standing on row 1, median and worst of a number of fresh
// loads of each page, taken in turn (each in a browser context of its own:
// no cache, no service worker); the browser's CPU time, and the layouts it
// makes, while the game waits at the invitation and at the answer line,
// in a real window with its scrollbars shown (every process of headless
// Chromium, from /proc); with --sweep, the fit at a sweep of window sizes;
// and Lighthouse's four scores, desktop and mobile. All of it in the
// machine's Chromium, or with CARRYON_BROWSER=firefox or webkit (as the web
// tests take it) only the sweep, in that browser. The pages are served
// from 127.0.0.1 by scripts/serve-site.py.
//
//   node bench/web_bench.mjs [SITE] [--loads N] [--idle S] [--no-lighthouse]
//                            [--sweep] [--update-docs FILE]
//                                         (SITE: build-web/site, N: 20, S: 10)
//
// --update-docs writes the figures into FILE (docs/web.md) between its
// marks (see updateDocs). Needs the packages of tests/web (npm ci --prefix
// tests/web) and of bench (npm ci --prefix bench).
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import zlib from 'node:zlib';
import { browserName, idleWork, launch, layoutOf, openGame, press, resizeWindow, serve, type } from '../tests/web/harness.js';

const args = process.argv.slice(2);
function option(name, fallback) {
  const at = args.indexOf(name);
  return at >= 0 ? args.splice(at, 2)[1] : fallback;
}
function flag(name) {
  const at = args.indexOf(name);
  if (at >= 0) args.splice(at, 1);
  return at >= 0;
}
const loads = Number(option('--loads', 20));
const idleSeconds = Number(option('--idle', 10));
const docs = option('--update-docs', null);
const withLighthouse = !flag('--no-lighthouse');
const withSweep = flag('--sweep');
const site = path.resolve(args[0] || 'build-web/site');
const here = path.dirname(fileURLToPath(import.meta.url));
const report = [];
const say = (line) => {
  console.log(line);
  report.push(line);
};

// The peer: xterm.js writing the announcement into an 80 x 25 terminal,
// echoing what is typed; gzipped beside itself as the site is.
function peerSite() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'carryon-xterm-'));
  const xterm = path.join(here, 'node_modules/@xterm/xterm');
  fs.copyFileSync(path.join(xterm, 'lib/xterm.js'), path.join(dir, 'xterm.js'));
  fs.copyFileSync(path.join(xterm, 'css/xterm.css'), path.join(dir, 'xterm.css'));
  fs.writeFileSync(path.join(dir, 'index.html'), `<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>xterm.js echo</title>
<link rel="stylesheet" href="xterm.css"><script src="xterm.js"></script></head>
<body style="margin:0;background:#000"><div id="terminal"></div><script>
const terminal = new Terminal({ cols: 80, rows: 25 });
terminal.open(document.getElementById('terminal'));
terminal.write('I am going to Alabama! Do you want to come with me? (Y/N)\\r\\n');
terminal.onData((data) => terminal.write(data === '\\r' ? '\\r\\n' : data));
terminal.focus();
</script></body></html>
`);
  for (const name of fs.readdirSync(dir)) {
    fs.writeFileSync(path.join(dir, `${name}.gz`), zlib.gzipSync(fs.readFileSync(path.join(dir, name)), { level: 9 }));
  }
  return dir;
}

// Runs in the page before its own scripts: notes when row 1 (the game's, or
// the terminal's first row) first shows the announcement.
function watchForAnnouncement() {
  new MutationObserver((changes, observer) => {
    const row = document.querySelector('[data-row="1"], .xterm-rows > :first-child');
    if (row && row.textContent.startsWith('I am going to ')) {
      window.announcedAt = performance.now();
      observer.disconnect();
    }
  }).observe(document, { subtree: true, childList: true, characterData: true });
}

async function measureLoad(browser, server) {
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
  const bytes = server.bytes - before;
  await context.close();
  return { fromLoad: announced - loaded, fromStart: announced, bytes };
}

// The loads of each page, taken in turn so that neither meets a busier machine.
async function measureLoads(browser, servers) {
  const results = Object.fromEntries(Object.keys(servers).map((name) => [name, { fromLoad: [], fromStart: [], bytes: 0 }]));
  for (let i = 0; i < loads; i++) {
    for (const [name, server] of Object.entries(servers)) {
      const { fromLoad, fromStart, bytes } = await measureLoad(browser, server);
      results[name].fromLoad.push(fromLoad);
      results[name].fromStart.push(fromStart);
      results[name].bytes = bytes;
    }
  }
  return results;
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
// own time counted (a process that ends meanwhile takes its time along, one
// that starts brings all of it), and the page's layouts per second.
async function idleCost(browser, game) {
  // Past the start: the service worker's copy of the site, the first frames.
  await new Promise((resolve) => setTimeout(resolve, 3000));
  const before = treeCpuTicks(browser.process().pid);
  const { layouts } = await idleWork(game, idleSeconds * 1000);
  let ticks = 0;
  for (const [pid, now] of treeCpuTicks(browser.process().pid)) ticks += now - (before.get(pid) ?? 0);
  return { cpu: ticks / 100 * 10 / idleSeconds, layouts: layouts / idleSeconds };  // USER_HZ is 100 on Linux
}

async function measureIdle(browser, server) {
  const game = await openGame(browser, server.url);
  const invitation = await idleCost(browser, game);
  await press(game, 'y');
  await game.page.waitForFunction(() => document.getElementById('screen').dataset.cursorStyle === 'underline', { polling: 50 });
  await type(game, 'pack');
  await game.page.waitForFunction(() => /What are you going to bring\? pack$/.test(
    document.querySelector('[data-row="2"]').textContent.trimEnd()), { polling: 50 });
  const answerLine = await idleCost(browser, game);
  await game.page.close();
  return { invitation, answerLine };
}

// Window sizes at which the width decides the size, 10 px apart, and what
// the fit makes of each: the sizes at which anything is cut off or scrolls.
async function measureSweep(browser, server) {
  const game = await openGame(browser, server.url);
  const widths = Array.from({ length: 145 }, (_, i) => 480 + 10 * i);
  const wrong = [];
  for (const width of widths) {
    await resizeWindow(game, width, Math.round(width * 0.75) + 80);
    const layout = await layoutOf(game);
    if (!layout.visible || layout.overflows) wrong.push(`${width}: ${Math.round(layout.screen.right - layout.view.right)} px`);
  }
  await game.page.close();
  return { sizes: widths.length, wrong };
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

// Writes the report between the marks of `file`: "web_bench" for
// Chromium's, "web_bench webkit" (and firefox) for another browser's sweep.
function updateDocs(file) {
  const text = fs.readFileSync(file, 'utf8');
  const name = browserName === 'chromium' ? 'web_bench' : `web_bench ${browserName}`;
  const marks = new RegExp(`(<!-- ${name}: begin -->\\n)[^]*?(<!-- ${name}: end -->)`);
  if (!marks.test(text)) throw new Error(`${file} has no ${name} marks`);
  const block = `\`\`\`\n${report.join('\n')}\n\`\`\`\n`;
  fs.writeFileSync(file, text.replace(marks, (_, begin, end) => `${begin}${block}${end}`));
}

const server = await serve(site);
const peerDir = peerSite();
const peer = await serve(peerDir);
async function measureChromium() {
  const loaded = await withBrowser((browser) => measureLoads(browser, { carryon: server, 'xterm.js': peer }));
  // The game's budgets, beside its figures.
  const budget = (name, text) => (name === 'carryon' ? ` (budget ${text})` : '');
  for (const [name, { fromLoad, fromStart, bytes }] of Object.entries(loaded)) {
    say(`${name}: ${bytes.toLocaleString('en')} bytes loaded (gzip where the server has it${name === 'carryon' ? ", the service worker's copy included" : ''})${budget(name, '400,000')}`);
    say(`${name}: load event to announcement, ${loads} loads: median ${ms(median(fromLoad))}, worst ${ms(Math.max(...fromLoad))}${budget(name, "the xterm.js page's")}`);
    say(`${name}: navigation start to announcement: median ${ms(median(fromStart))}, worst ${ms(Math.max(...fromStart))}`);
  }
  const idle = await withBrowser((browser) => measureIdle(browser, server));
  for (const [where, { cpu, layouts }] of [['the invitation', idle.invitation], ['the answer line', idle.answerLine]]) {
    say(`browser CPU per 10 s waiting at ${where}, scrollbars shown: ${cpu.toFixed(2)} s, ${layouts.toFixed(1)} layouts a second${where === 'the answer line' ? ' (budget 0.1 s, no layouts)' : ''}`);
  }
}

async function lighthouseScores() {
  for (const [form, { scores, failed, listed, errors }] of Object.entries(await runLighthouse(server.url))) {
    say(`Lighthouse ${form}: ${Object.entries(scores).map(([name, score]) => `${name} ${score}`).join(', ')}`);
    if (failed.length) say(`  not passed: ${failed.join('; ')}`);
    if (listed.length) say(`  listed, unscored: ${listed.join('; ')}`);
    if (errors.length) {
      say(`  audits that could not run: ${errors.map((audit) => audit.id).join(', ')}`);
      say(`    the first one's error: ${errors[0].errorMessage}`);
    }
  }
}

const inChromium = browserName === 'chromium';
try {
  if (inChromium) await measureChromium();
  if (withSweep) {
    const { sizes, wrong } = await withBrowser((browser) => measureSweep(browser, server));
    say(`fit in ${browserName} at ${sizes} window widths from 480 to 1920 px: ${wrong.length} cut off or scrolling${wrong.length ? ` (${wrong.join(', ')})` : ''}`);
  }
  if (withLighthouse && inChromium) await lighthouseScores();
  if (docs) updateDocs(docs);
} finally {
  await server.close();
  await peer.close();
  fs.rmSync(peerDir, { recursive: true, force: true });
}
