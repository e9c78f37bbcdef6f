// Key events from the browser, as keys.js maps them: each key and combination
// to the code a PC's keyboard gives it (256 + n stands for code 0 and the
// scan code n), or to nothing where the browser may keep the key.
import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { closeGame, inChromium, launch, openGame, press, serve } from './harness.js';

const site = path.resolve(process.env.CARRYON_SITE || 'build-web/site');
let server;
let browser;
before(async () => { server = await serve(site); browser = await launch(); });
after(async () => { await browser?.close(); await server?.close(); });

const scan = (n) => 256 + n;
const keys = [
  // F11 alone is the page's full screen.
  ['F1', scan(59)], ['F10', scan(68)], ['Shift+F1', scan(84)], ['Control+F1', scan(94)], ['Alt+F1', scan(104)],
  ['F12', scan(134)], ['Shift+F12', scan(136)], ['Control+F12', scan(138)], ['Alt+F11', scan(139)],
  ['Home', scan(71)], ['End', scan(79)], ['ArrowUp', scan(72)], ['ArrowDown', scan(80)],
  ['ArrowLeft', scan(75)], ['ArrowRight', scan(77)], ['PageUp', scan(73)], ['PageDown', scan(81)],
  ['Insert', scan(82)], ['Delete', scan(83)], ['Shift+ArrowLeft', scan(75)],
  ['Control+ArrowLeft', scan(115)], ['Control+ArrowRight', scan(116)], ['Control+End', scan(117)],
  ['Control+PageDown', scan(118)], ['Control+Home', scan(119)], ['Control+PageUp', scan(132)],
  ['Control+ArrowUp', scan(141)], ['Control+ArrowDown', scan(145)], ['Control+Insert', scan(146)], ['Control+Delete', scan(147)],
  ['Alt+Home', scan(151)], ['Alt+ArrowUp', scan(152)], ['Alt+ArrowLeft', scan(155)], ['Alt+Delete', scan(163)],
  ['Tab', 9], ['Shift+Tab', scan(15)], ['Alt+Tab', scan(165)],
  ['Enter', 13], ['NumpadEnter', 13], ['Shift+Enter', 13], ['Control+Enter', 10], ['Alt+Enter', scan(28)],
  ['Backspace', 8], ['Control+Backspace', 127], ['Alt+Backspace', scan(14)],
  ['Escape', 27], ['Alt+Escape', scan(1)], ['Space', 32], ['Control+Space', 32],
  ['Control+a', 1], ['Control+c', 3], ['Control+Shift+Z', 26], ['Control+BracketLeft', 27],
  ['Control+Backslash', 28], ['Control+BracketRight', 29], ['Control+Digit6', 30], ['Control+Minus', 31],
  ['Control+Digit2', scan(3)], ['Control+Digit1', scan(255)], ['Control+Pause', scan(0)],
  ['Alt+KeyQ', scan(16)], ['Alt+KeyP', scan(25)], ['Alt+KeyA', scan(30)], ['Alt+KeyL', scan(38)],
  ['Alt+KeyZ', scan(44)], ['Alt+KeyM', scan(50)], ['Alt+Digit1', scan(120)], ['Alt+Digit0', scan(129)],
  ['Alt+Minus', scan(130)], ['Alt+Equal', scan(131)], ['Alt+Slash', scan(53)],
  ['a', 97], ['Shift+KeyA', 65], ['Digit7', 55], ['Shift+Digit7', 38], ['Backquote', 96],
  // The keypad with Num Lock off: its arrows and the middle key. WebDriver's
  // keypad keys come with Num Lock on: its digits.
  ['Numpad4', inChromium ? scan(75) : 52], ['Numpad5', inChromium ? scan(76) : 53], ['Numpad9', inChromium ? scan(73) : 57],
  // The browser's: zoom, the system's keys, keys that give the PC nothing.
  ['Control+Equal', null], ['Control+Digit0', null], ['Meta+KeyA', null], ['Pause', null], ['PrintScreen', null],
];

test('every key and combination as the PC gives it', async () => {
  // At the invitation the game drops every key but y and n.
  const game = await openGame(browser, server.url);
  await game.page.evaluate(async () => {
    // The page's own key mapping, as the page has loaded it.
    const { keyNumber } = await import('./keys.js');
    window.mapped = [];
    const ascii = (ch) => (ch.length === 1 && ch < '\x7f' ? ch.charCodeAt(0) : undefined);
    window.addEventListener('keydown', (event) => {
      if (!['Control', 'Shift', 'Alt', 'Meta'].includes(event.key)) window.mapped.push(keyNumber(event, ascii));
    });
  });
  const wrong = [];
  // WebDriver has no key value for Print Screen.
  for (const [key, expected] of keys.filter(([key]) => inChromium || key !== 'PrintScreen')) {
    await press(game, key);
    const got = await game.page.evaluate(() => window.mapped.splice(0));
    if (got.length !== 1 || got[0] !== expected) wrong.push(`${key}: ${JSON.stringify(got)}, not ${expected}`);
  }
  assert.deepEqual(wrong, []);
  assert.match((await game.page.$eval('[data-row="1"]', (row) => row.textContent)), /^I am going to /);
  await closeGame(game);
});
