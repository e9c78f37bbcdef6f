// The built site in a headless browser of the machine's own (Chromium, or
// Firefox ESR with CARRYON_BROWSER=firefox) with an empty profile, served by
// scripts/serve-site.py as scripts/web serves it, and helpers that read the
// game's screen from the page and type on it with real key events.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';

export const prompt = 'What are you going to bring? ';
export const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const browserName = process.env.CARRYON_BROWSER || 'chromium';
if (!['chromium', 'firefox'].includes(browserName)) throw new Error(`CARRYON_BROWSER: no such browser: ${browserName}`);
export const inFirefox = browserName === 'firefox';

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
    served.requests.push({ method: logged[1], path: logged[2], status: Number(logged[3]) });
    if (logged[4] !== '-') served.bytes += Number(logged[4]);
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

// The browser CARRYON_BROWSER names, headless, in a profile of its own that
// goes with it. `prefs` are Firefox's preferences for this launch.
export async function launch({ prefs = {} } = {}) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), `carryon-${browserName}-`));
  let options;
  if (inFirefox) {
    // The machine has no network: besides what puppeteer switches off, the
    // services that would still look for one.
    const offline = { 'network.captive-portal-service.enabled': false, 'network.connectivity-service.enabled': false,
      'dom.push.connection.enabled': false, 'network.dns.disablePrefetch': true, 'network.trr.mode': 5,
      'browser.region.network.url': '', 'toolkit.telemetry.enabled': false };
    options = { browser: 'firefox', executablePath: process.env.FIREFOX || '/usr/bin/firefox-esr',
      extraPrefsFirefox: { ...offline, ...prefs } };
  } else {
    // The machine has no network: nothing of the browser's own may try one.
    const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'];
    if (process.getuid?.() === 0) args.push('--no-sandbox');
    options = { executablePath: process.env.CHROMIUM || '/usr/bin/chromium', args };
  }
  const browser = await puppeteer.launch({ ...options, headless: true, userDataDir: profile });
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await close();
    fs.rmSync(profile, { recursive: true, force: true, maxRetries: 5 });
  };
  return browser;
}

// Opens the game on a new page; every console error or uncaught exception
// of the page is kept in `game.errors`. Bells are counted by the tones the
// page starts. `beforeLoad(page)` may watch the page from its first request;
// `viewport` is puppeteer's (a phone: isMobile and hasTouch).
export async function openGame(browser, url, beforeLoad = () => {}, viewport = { width: 1024, height: 640 }) {
  const page = await browser.newPage();
  beforeLoad(page);
  await page.setViewport(viewport);
  const errors = [];
  page.on('console', (message) => { if (message.type() === 'error') errors.push(message.text()); });
  page.on('pageerror', (error) => errors.push(String(error)));
  await page.evaluateOnNewDocument(() => {
    window.tones = 0;
    // Keys the page left to the browser (its shortcuts, focus moves).
    window.leftToBrowser = [];
    const modifiers = ['Control', 'Shift', 'Alt', 'Meta'];
    window.addEventListener('keydown', (event) => {
      if (!event.defaultPrevented && !modifiers.includes(event.key)) window.leftToBrowser.push(event.key);
    });
    const create = AudioContext.prototype.createOscillator;
    AudioContext.prototype.createOscillator = function () { window.tones++; return create.call(this); };
  });
  await page.goto(url, { waitUntil: 'load' });
  const game = { page, errors, cdp: inFirefox ? null : await page.createCDPSession() };
  await waitForRow(game, 1, /^I am going to [A-Z][a-z]+! Do you want to come with me\? \(Y\/N\)$/);
  return game;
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

// Waits until `check(screen)` holds; fails with the last screen seen.
export async function waitForScreen(game, check, what) {
  let last;
  for (const deadline = Date.now() + 5000; Date.now() < deadline;) {
    last = await screenOf(game);
    if (check(last)) return last;
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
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

// Where the screen stands in what the window shows, and whether all 80
// columns and 25 rows are inside it.
export async function layoutOf(game) {
  return game.page.evaluate(() => {
    const root = document.documentElement;
    const view = window.visualViewport;
    const width = Math.min(root.clientWidth, view.width);
    const height = Math.min(root.clientHeight, view.height);
    const screen = document.getElementById('screen').getBoundingClientRect();
    const probe = document.createElement('span');
    probe.textContent = 'x'.repeat(80);
    document.querySelector('[data-row="25"]').appendChild(probe);
    const line = probe.getBoundingClientRect();
    probe.remove();
    const last = document.querySelector('[data-row="25"]').getBoundingClientRect();
    const box = [screen.left, screen.top, Math.max(screen.right, screen.left + line.width), last.bottom].map(Math.round);
    return { width, height, box, font: getComputedStyle(document.getElementById('screen')).fontSize,
      overflows: root.scrollWidth > root.clientWidth || root.scrollHeight > root.clientHeight,
      visible: box[0] >= 0 && box[1] >= 0 && box[2] <= width && box[3] <= height };
  });
}
