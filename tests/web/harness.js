// The built site in a browser of the machine's own (headless Chromium, or
// with CARRYON_BROWSER=firefox headless Firefox ESR, or with webkit
// WebKitGTK's MiniBrowser on an Xvfb server) with an empty profile, served
// by scripts/serve-site.py as scripts/web serves it, and helpers that read
// the game's screen from the page and type on it with real key events. The
// browsers run as players have them: scrollbars shown, pages in a real
// window unless a test emulates a device.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';
import { launchWebKit } from './webdriver.js';

export const prompt = 'What are you going to bring? ';
export const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const browserName = process.env.CARRYON_BROWSER || 'chromium';
if (!['chromium', 'firefox', 'webkit'].includes(browserName)) throw new Error(`CARRYON_BROWSER: no such browser: ${browserName}`);
export const inFirefox = browserName === 'firefox';
export const inWebKit = browserName === 'webkit';
export const inChromium = browserName === 'chromium';
// The size of a browser's window where no test asks for another.
export const windowSize = { width: 1024, height: 768 };

// Serves `dir` on 127.0.0.1 at a free port with the site's own server and
// counts the body bytes it sends, as its log of each request tells them.
export async function serve(dir) {
  // The server ends with this process, however it ends: its input closes.
  const child = spawn('python3', [path.join(root, 'scripts/serve-site.py'), '--port', '0', '--stop-at-eof', dir],
    { stdio: ['pipe', 'pipe', 'pipe'] });
  const served = { bytes: 0, requests: [] };
  readline.createInterface({ input: child.stderr }).on('line', (line) => {
    const logged = /"(\w+) (\S+) [^"]*" (\d{3}) (\d+|-)$/.exec(line);
    if (!logged) return process.stderr.write(`serve-site: ${line}\n`);
    const bytes = logged[4] === '-' ? 0 : Number(logged[4]);
    served.requests.push({ method: logged[1], path: logged[2], status: Number(logged[3]), bytes });
    served.bytes += bytes;
  });
  const exited = new Promise((resolve) => child.once('exit', resolve));
  served.url = await new Promise((resolve, reject) => {
    readline.createInterface({ input: child.stdout }).on('line', (line) => {
      const url = /serving on (http:\S+\/)/.exec(line);
      if (url) resolve(url[1]);
    });
    exited.then((code) => reject(new Error(`serve-site.py ended with ${code}`)));
  });
  served.close = async () => { child.kill('SIGTERM'); await exited; };
  return served;
}

// The browser CARRYON_BROWSER names, in a profile of its own that goes with
// it. `prefs` are Firefox's preferences for this launch; `args` more of
// Chromium's command line; with `env` (a DISPLAY among it) Chromium shows
// its window there rather than running headless.
export async function launch({ prefs = {}, args: extraArgs = [], env } = {}) {
  if (inWebKit) return launchWebKit();
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), `carryon-${browserName}-`));
  const window = `--window-size=${windowSize.width},${windowSize.height}`;
  let options;
  if (inFirefox) {
    // The machine has no network: besides what puppeteer switches off, the
    // services that would still look for one.
    const offline = { 'network.captive-portal-service.enabled': false, 'network.connectivity-service.enabled': false,
      'dom.push.connection.enabled': false, 'network.dns.disablePrefetch': true, 'network.trr.mode': 5,
      'browser.region.network.url': '', 'toolkit.telemetry.enabled': false };
    options = { browser: 'firefox', executablePath: process.env.FIREFOX || '/usr/bin/firefox-esr', args: [window],
      extraPrefsFirefox: { ...offline, ...prefs } };
  } else {
    // The machine has no network: nothing of the browser's own may try one.
    const args = ['--disable-gpu', '--disable-quic', '--no-first-run', window,
      '--disable-background-networking', '--disable-component-update', '--disable-sync', ...extraArgs];
    if (process.getuid?.() === 0) args.push('--no-sandbox');
    // Players' Chromium draws scrollbars, which puppeteer would hide.
    options = { executablePath: process.env.CHROMIUM || '/usr/bin/chromium', args, ignoreDefaultArgs: ['--hide-scrollbars'] };
  }
  const browser = await puppeteer.launch({ ...options, headless: !env, env: { ...process.env, ...env },
    defaultViewport: null, userDataDir: profile });
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await close();
    fs.rmSync(profile, { recursive: true, force: true, maxRetries: 5 });
  };
  return browser;
}

// Opens the game on a new page; every console error or uncaught exception
// of the page is kept in `game.errors` (not in WebKit: WebDriver classic
// has no events). Bells are counted by the tones the page starts, and keys
// the page left to the browser are listed. `beforeLoad(page)` may watch the
// page from its first request (puppeteer's browsers only); `viewport`, a
// device to emulate (puppeteer's: a phone has isMobile and hasTouch), else
// the page has the browser's real window.
const announcement = /^I am going to [A-Z][a-z]+! Do you want to come with me\? \(Y\/N\)$/;

export async function openGame(browser, url, { beforeLoad = () => {}, viewport } = {}) {
  const page = await browser.newPage();
  await beforeLoad(page);
  if (viewport) await page.setViewport(viewport);
  const errors = [];
  page.on('console', (message) => { if (message.type() === 'error') errors.push(message.text()); });
  page.on('pageerror', (error) => errors.push(String(error)));
  await page.goto(url, { waitUntil: 'load' });
  const game = { page, errors, cdp: inChromium ? await page.createCDPSession() : null };
  // The first screen waits for the WebAssembly to be fetched and compiled,
  // which on a busy machine takes seconds.
  await waitForScreen(game, (screen) => announcement.test(screen.rows[0]), 'the announcement', 20000);
  await watchPage(page);
  return game;
}

// Counts the bells and the keys the page left to the browser (its
// shortcuts, focus moves): the page's audio starts at its first key, after this.
export function watchPage(page) {
  return page.evaluate(() => {
    window.tones = 0;
    window.leftToBrowser = [];
    const modifiers = ['Control', 'Shift', 'Alt', 'Meta'];
    window.addEventListener('keydown', (event) => {
      if (!event.defaultPrevented && !modifiers.includes(event.key)) window.leftToBrowser.push(event.key);
    });
    const create = AudioContext.prototype.createOscillator;
    AudioContext.prototype.createOscillator = function () { window.tones++; return create.call(this); };
  });
}

export async function closeGame(game) {
  await game.page.close();
  assert.deepEqual(game.errors, [], 'the page logged errors');
}

// The screen as its rows' texts without trailing blanks, and the cursor.
export async function screenOf(game) {
  return game.page.evaluate(() => {
    const screen = document.getElementById('screen');
    return {
      rows: Array.from(screen.querySelectorAll('[data-row]'), (row) => row.textContent.replace(/ +$/, '')),
      cursor: [Number(screen.dataset.cursorRow), Number(screen.dataset.cursorCol), screen.dataset.cursorStyle],
      ended: !document.getElementById('ended').hidden,
      tones: window.tones,
      leftToBrowser: window.leftToBrowser,
    };
  });
}

// What the page's live region has announced: each announcement as its lines.
export function announcements(game) {
  return game.page.$$eval('#said > *', (said) => said.map((announcement) => announcement.textContent.split('\n')));
}

// Asks `get()` every `every` ms until `done(value)` holds or `within` ms
// have gone by; gives the last value it got.
export async function poll(get, done, within = 5000, every = 20) {
  let last;
  for (const deadline = Date.now() + within; Date.now() < deadline;) {
    last = await get();
    if (done(last)) return last;
    await new Promise((resolve) => setTimeout(resolve, every));
  }
  return last;
}

// Waits until `check(screen)` holds, for `within` ms; fails with the last
// screen seen.
export async function waitForScreen(game, check, what, within = 5000) {
  const last = await poll(() => screenOf(game), check, within);
  if (check(last)) return last;
  assert.fail(`timed out waiting for ${what}; the screen:\n${last.rows.map((r, i) => `${i + 1}|${r}`).join('\n')}\ncursor ${last.cursor}`);
}

// A pattern that matches `text` exactly, as a row shows it.
export function exactly(text) {
  return new RegExp(`^${text.trimEnd().replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}$`);
}

export function waitForRow(game, row, pattern) {
  return waitForScreen(game, (s) => pattern.test(s.rows[row - 1]), `row ${row} to match ${pattern}`);
}

export function destinationOf(screen) {
  return /^I am going to ([A-Za-z]+)!/.exec(screen.rows[0])[1];
}

// WebDriver's own values for the keys that puppeteer names only for Chromium.
const bidiKeys = { NumpadEnter: '\uE007', Space: ' ' };

// Presses each key: a puppeteer key name, or modifiers joined by + as in
// 'Control+ArrowLeft'.
export async function press(game, ...keys) {
  const keyboard = game.page.keyboard;
  for (const key of keys) {
    const parts = key.split('+');
    let main = parts.pop() || '+';
    if (inFirefox) main = bidiKeys[main] ?? main;
    if (keyboard.chord) {
      await keyboard.chord(parts, main);
      continue;
    }
    for (const modifier of parts) await keyboard.down(modifier);
    await keyboard.press(main);
    for (const modifier of parts.reverse()) await keyboard.up(modifier);
  }
}

export async function type(game, text) {
  await game.page.keyboard.type(text);
}

// A key that types `character` and that puppeteer's own layout lacks.
export async function typeCharacter(game, character) {
  // WebDriver BiDi sends any one character as a key of its own.
  if (!game.cdp) return game.page.keyboard.press(character);
  for (const type of ['keyDown', 'keyUp'])
    await game.cdp.send('Input.dispatchKeyEvent', { type, key: character, text: type === 'keyDown' ? character : undefined });
}

// A phone's screen in portrait or landscape, with touch.
export function phone(width, height) {
  return { width, height, isMobile: true, hasTouch: true, deviceScaleFactor: 3 };
}

// Text as an on-screen keyboard sends it: input events, no key events.
export async function typeOnScreen(game, text) {
  await game.cdp.send('Input.insertText', { text });
}

// An input event of `inputType` on the page's text field, as an on-screen
// keyboard sends Enter and Backspace.
export async function inputOnScreen(game, inputType) {
  await game.page.$eval('#keyboard', (field, type) => {
    if (field.dispatchEvent(new InputEvent('beforeinput', { inputType: type, bubbles: true, cancelable: true })))
      field.dispatchEvent(new InputEvent('input', { inputType: type, bubbles: true }));
  }, inputType);
}

// A paste of `text` onto the focused element, as the browser's paste sends it.
export async function paste(game, text) {
  await game.page.evaluate((pasted) => {
    const data = new DataTransfer();
    data.setData('text/plain', pasted);
    (document.activeElement || document.body).dispatchEvent(
      new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
  }, text);
}

// Where the screen and what stands below it lie in what the player sees
// (the visual viewport), by the text as laid out: the rows shown (all 25,
// or those around the answer row the page shows in a small space), the box
// of their 80 columns, the font, whether anything overflows the page, and
// whether the cursor and the keyboard field stand on the cursor's cell.
export async function layoutOf(game) {
  return game.page.evaluate(() => {
    const root = document.documentElement;
    const view = window.visualViewport;
    const seen = { left: view.offsetLeft, top: view.offsetTop,
      right: view.offsetLeft + Math.min(root.clientWidth, view.width), bottom: view.offsetTop + Math.min(root.clientHeight, view.height) };
    const box = (element) => element.getBoundingClientRect();
    const textBox = (node, start = 0, end = node.length) => {
      const range = document.createRange();
      range.setStart(node, start);
      range.setEnd(node, end);
      return range.getBoundingClientRect();
    };
    const clip = box(document.getElementById('console'));
    const rows = Array.from(document.querySelectorAll('#screen > [data-row]'));
    const shown = rows.filter((row) => box(row).top >= clip.top - 0.5 && box(row).bottom <= clip.bottom + 0.5);
    const lines = shown.map((row) => textBox(row.firstChild));
    const screen = shown.length ? { left: Math.min(...lines.map((l) => l.left)), right: Math.max(...lines.map((l) => l.right)),
      top: box(shown[0]).top, bottom: box(shown.at(-1)).bottom } : null;
    const inside = (b) => b.left >= seen.left - 0.5 && b.top >= seen.top - 0.5 && b.right <= seen.right + 0.5 && b.bottom <= seen.bottom + 0.5;
    const screenElement = document.getElementById('screen');
    const [cursorRow, cursorColumn] = [Number(screenElement.dataset.cursorRow), Number(screenElement.dataset.cursorCol)];
    const cell = textBox(rows[cursorRow - 1].firstChild, cursorColumn - 1, cursorColumn);
    const field = box(document.getElementById('keyboard'));
    const cursor = box(document.getElementById('cursor'));
    const keys = Array.from(document.querySelectorAll('#extra-keys:not([hidden]) button'), box);
    const bar = document.getElementById('bar');
    const help = box(bar);
    return {
      view: seen, screen, rows: shown.map((row) => Number(row.dataset.row)), cursorRow,
      font: parseFloat(getComputedStyle(screenElement).fontSize), cellHeight: box(rows[0]).height,
      fieldFont: parseFloat(getComputedStyle(document.getElementById('keyboard')).fontSize),
      helpFont: parseFloat(getComputedStyle(bar).fontSize), help: bar.innerText.trim(), helpFits: bar.scrollWidth <= bar.clientWidth + 1,
      overflows: root.scrollWidth > root.clientWidth || root.scrollHeight > root.clientHeight,
      visible: Boolean(screen) && inside(screen) && keys.every(inside) && inside(help),
      extraKeys: keys.length > 0,
      // Where a cursor is drawn it starts on its cell; the field stands there.
      cursorOnCell: (screenElement.dataset.cursorStyle === 'hidden' || Math.abs(cursor.left - cell.left) < 1) &&
        Math.abs(field.left - cell.left) < 1 && Math.abs(field.top - box(rows[cursorRow - 1]).top) < 1,
    };
  });
}

// What fails of `checks`, pairs of whether a check fails and what it says.
export const failing = (checks) => checks.filter(([fails]) => fails).map(([, what]) => what);

// What a phone's on-screen keyboard leaves the player to see: Android
// Chrome and iOS Safari shrink only the visual viewport, `height` high and
// `top` down the page (panned there to show the focused field); null
// closes the keyboard. The page is told as those browsers tell it.
export async function showKeyboard(game, keyboard) {
  await game.page.evaluate((shown) => {
    const view = window.visualViewport;
    if (shown) {
      Object.defineProperty(view, 'height', { configurable: true, get: () => shown.height });
      Object.defineProperty(view, 'offsetTop', { configurable: true, get: () => shown.top });
    } else {
      delete view.height;
      delete view.offsetTop;
    }
    view.dispatchEvent(new Event('resize'));
    view.dispatchEvent(new Event('scroll'));
  }, keyboard);
  await settled(game);
}

// Sets the size of what the page has of its real window (no emulation),
// and waits until the page has fitted itself to it.
export async function resizeWindow(game, width, height) {
  const inner = () => game.page.evaluate(() => [window.innerWidth, window.innerHeight]);
  const [innerWidth, innerHeight] = await inner();
  if (innerWidth === width && innerHeight === height) return;
  await game.page.evaluate(() => {
    window.carryonResized = new Promise((resolve) => window.addEventListener('resize', resolve, { once: true }));
  });
  if (inFirefox || inWebKit) {
    // WebDriver BiDi sets no window's size, so Firefox's viewport stands
    // in; WebKit's page sets its real window's (webdriver.js).
    await game.page.setViewport({ width, height });
  } else {
    const { windowId, bounds } = await game.cdp.send('Browser.getWindowForTarget');
    await game.cdp.send('Browser.setWindowBounds', { windowId,
      bounds: { width: width + bounds.width - innerWidth, height: height + bounds.height - innerHeight } });
  }
  await poll(inner, ([nowWidth, nowHeight]) => nowWidth === width && nowHeight === height, 3000);
  await game.page.evaluate(() => Promise.race([window.carryonResized, new Promise((resolve) => setTimeout(resolve, 2000))]).then(() => true));
  await settled(game);
}

// Waits for two animation frames' worth of quiet, by the clock (a page in
// the background gets no frames): what a resize sets off has run.
export function settled(game) {
  return game.page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 100)));
}

// What the page did while nothing changed for `milliseconds`: its layout
// changes (style written on its elements), the resize events it drew upon
// itself, and in Chromium the browser's own count of layouts.
export async function idleWork(game, milliseconds) {
  const layouts = async () => (game.cdp
    ? (await game.cdp.send('Performance.getMetrics')).metrics.find((metric) => metric.name === 'LayoutCount').value : 0);
  if (game.cdp) await game.cdp.send('Performance.enable');
  const before = await layouts();
  const counted = await game.page.evaluate(async (wait) => {
    const counts = { styleWrites: 0, resizes: 0 };
    const observer = new MutationObserver((records) => { counts.styleWrites += records.length; });
    observer.observe(document.documentElement, { subtree: true, attributes: true, attributeFilter: ['style', 'hidden'] });
    const resized = () => { counts.resizes++; };
    window.addEventListener('resize', resized);
    window.visualViewport.addEventListener('resize', resized);
    await new Promise((resolve) => setTimeout(resolve, wait));
    observer.disconnect();
    window.removeEventListener('resize', resized);
    window.visualViewport.removeEventListener('resize', resized);
    return counts;
  }, milliseconds);
  return { ...counted, layouts: (await layouts()) - before };
}
