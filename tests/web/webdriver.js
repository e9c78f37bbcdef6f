// WebKitGTK for the web tests: its MiniBrowser driven by WebKitWebDriver
// (Debian's webkit2gtk-driver) over W3C WebDriver classic, on an Xvfb
// server of its own. The browser and its pages offer the few calls of
// puppeteer's that the tests use, so that the same tests run here too;
// what WebDriver classic cannot do (scripts before the page's own, touch,
// the network switched off) the tests skip with the reason.
import fs from 'node:fs';
import { freePort, start, startXvfb, stop } from './processes.js';

// Debian puts MiniBrowser in the library folder of the machine's
// architecture, beside the WebKitGTK it was built with.
function findMiniBrowser() {
  if (process.env.MINIBROWSER) return process.env.MINIBROWSER;
  for (const folder of fs.readdirSync('/usr/lib').filter((name) => name.endsWith('-linux-gnu'))) {
    for (const webkit of fs.readdirSync(`/usr/lib/${folder}`).filter((name) => name.startsWith('webkit2gtk-')).sort().reverse()) {
      const binary = `/usr/lib/${folder}/${webkit}/MiniBrowser`;
      if (fs.existsSync(binary)) return binary;
    }
  }
  throw new Error('no MiniBrowser: install webkit2gtk-driver');
}


// WebDriver's own values for the keys the tests name as puppeteer does.
const keyValues = {
  Backspace: '\uE003', Tab: '\uE004', Enter: '\uE006', NumpadEnter: '\uE007', Shift: '\uE008', Control: '\uE009',
  Alt: '\uE00A', Pause: '\uE00B', Escape: '\uE00C', Space: ' ', PageUp: '\uE00E', PageDown: '\uE00F', End: '\uE010',
  Home: '\uE011', ArrowLeft: '\uE012', ArrowUp: '\uE013', ArrowRight: '\uE014', ArrowDown: '\uE015', Insert: '\uE016',
  Delete: '\uE017', Meta: '\uE03D', Minus: '-', Equal: '=', BracketLeft: '[', BracketRight: ']', Backslash: '\\',
  Semicolon: ';', Quote: "'", Backquote: '`', Comma: ',', Period: '.', Slash: '/',
};
for (let n = 1; n <= 12; n++) keyValues[`F${n}`] = String.fromCharCode(0xE031 + n - 1);
for (let n = 0; n <= 9; n++) keyValues[`Numpad${n}`] = String.fromCharCode(0xE01A + n);
export function keyValue(name) {
  if (keyValues[name]) return keyValues[name];
  if (/^Key[A-Z]$/.test(name)) return name.slice(3).toLowerCase();
  if (/^Digit[0-9]$/.test(name)) return name.slice(5);
  if ([...name].length === 1) return name;
  throw new Error(`no WebDriver key for ${name}`);
}

class Session {
  constructor(base) { this.base = base; }

  async send(method, path, body) {
    const response = await fetch(`${this.base}${path}`, { method,
      headers: { 'Content-Type': 'application/json; charset=utf-8' }, body: body && JSON.stringify(body) });
    const { value } = await response.json();
    if (!response.ok) throw new Error(`WebDriver ${method} ${path}: ${value.error}: ${value.message}`);
    return value;
  }
}

// The tests' functions run in the page as the bodies of WebDriver scripts;
// what they return (a promise's value too) comes back as JSON.
const script = (fn) => `return (${fn}).apply(null, arguments);`;

// A key pressed and let go, as WebDriver's key actions.
const stroke = (value) => [{ type: 'keyDown', value }, { type: 'keyUp', value }];

class WebDriverKeyboard {
  constructor(page) { this.page = page; }
  actions(list) {
    return this.page.command('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions: list }] });
  }
  down(key) { return this.actions([{ type: 'keyDown', value: keyValue(key) }]); }
  up(key) { return this.actions([{ type: 'keyUp', value: keyValue(key) }]); }
  press(key) { return this.actions(stroke(keyValue(key))); }
  // The modifiers held around one key, in one command.
  chord(modifiers, key) {
    const held = modifiers.map(keyValue);
    return this.actions([...held.map((v) => ({ type: 'keyDown', value: v })), ...stroke(keyValue(key)),
      ...held.reverse().map((v) => ({ type: 'keyUp', value: v }))]);
  }
  type(text) {
    return this.actions([...text].flatMap(stroke));
  }
}

class WebDriverPage {
  constructor(browser, handle) {
    this.browser = browser;
    this.handle = handle;
    this.keyboard = new WebDriverKeyboard(this);
  }

  // A command to this page's window, made the session's current one first.
  async command(method, path, body) {
    if (this.browser.current !== this.handle) {
      await this.browser.session.send('POST', '/window', { handle: this.handle });
      this.browser.current = this.handle;
    }
    return this.browser.session.send(method, path, body);
  }

  async goto(url) { await this.command('POST', '/url', { url }); }
  async reload() { await this.command('POST', '/refresh', {}); }
  evaluate(fn, ...args) { return this.command('POST', '/execute/sync', { script: script(fn), args }); }

  $eval(selector, fn, ...args) {
    return this.evaluate(`(selector, source, ...args) => (0, eval)('(' + source + ')')(document.querySelector(selector), ...args)`,
      selector, String(fn), ...args);
  }

  $$eval(selector, fn, ...args) {
    return this.evaluate(`(selector, source, ...args) => (0, eval)('(' + source + ')')(Array.from(document.querySelectorAll(selector)), ...args)`,
      selector, String(fn), ...args);
  }

  async waitForFunction(fn, { timeout = 5000, polling = 50 } = {}, ...args) {
    for (const deadline = Date.now() + timeout; ;) {
      if (await this.evaluate(fn, ...args)) return;
      if (Date.now() > deadline) throw new Error(`timed out waiting for ${fn}`);
      await new Promise((resolve) => setTimeout(resolve, polling));
    }
  }

  async click(selector) {
    const element = await this.command('POST', '/element', { using: 'css selector', value: selector });
    await this.command('POST', `/element/${Object.values(element)[0]}/click`, {});
  }

  async addScriptTag({ path }) {
    await this.evaluate((source) => { (0, eval)(source); }, fs.readFileSync(path, 'utf8'));
  }

  // The window made as large as needed for a page of `width` x `height`.
  async setViewport({ width, height }) {
    const [outer, inner] = await Promise.all([this.command('GET', '/window/rect'),
      this.evaluate(() => [window.innerWidth, window.innerHeight])]);
    await this.command('POST', '/window/rect',
      { width: width + outer.width - inner[0], height: height + outer.height - inner[1] });
  }

  async screenshot({ path }) {
    fs.writeFileSync(path, Buffer.from(await this.command('GET', '/screenshot'), 'base64'));
  }

  // WebDriver classic answers a page's dialogs by the session's prompt
  // handling (leave prompts accepted); there are no events of them.
  on() {}

  async close() {
    await this.command('DELETE', '/window');
    this.browser.current = null;
  }
}

class WebDriverBrowser {
  constructor(session, keeper, stop) {
    this.session = session;
    // The session's first window stays open, so that closing the last page
    // does not end the session.
    this.keeper = keeper;
    this.current = keeper;
    this.stop = stop;
  }

  async newPage() {
    // A new window is opened from the session's current one, which must be open.
    if (this.current === null) {
      await this.session.send('POST', '/window', { handle: this.keeper });
      this.current = this.keeper;
    }
    const { handle } = await this.session.send('POST', '/window/new', { type: 'window' });
    return new WebDriverPage(this, handle);
  }

  async close() {
    await this.session.send('DELETE', '').catch(() => {});
    await this.stop();
  }
}

export async function launchWebKit() {
  const { display, server } = await startXvfb();
  const port = await freePort();
  const driver = start('WebKitWebDriver', [`--port=${port}`], { stdio: 'ignore', env: { ...process.env, DISPLAY: display } });
  const base = `http://127.0.0.1:${port}`;
  for (let tries = 0; ; tries++) {
    const ready = await fetch(`${base}/status`).then((response) => response.json()).then(({ value }) => value.ready, () => false);
    if (ready) break;
    if (tries > 100) throw new Error('WebKitWebDriver did not start');
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  const { sessionId } = await new Session(base).send('POST', '/session', { capabilities: { alwaysMatch: {
    browserName: 'MiniBrowser', 'webkitgtk:browserOptions': { binary: findMiniBrowser(), args: ['--automation'] },
    unhandledPromptBehavior: 'accept' } } });
  const session = new Session(`${base}/session/${sessionId}`);
  const keeper = await session.send('GET', '/window');
  return new WebDriverBrowser(session, keeper, async () => {
    await stop(driver);
    await stop(server);
  });
}
