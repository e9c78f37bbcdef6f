// The game on phones and every other screen: the whole 80 x 25 screen in
// view from a small phone to 4K, a tap that raises the on-screen keyboard,
// its text and its Enter and Backspace, the row of extra keys, rotation
// mid-game, paste and composed text, all in Chromium with touch emulation.
import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { closeGame, destinationOf, exactly, inFirefox, inputOnScreen, launch, layoutOf, openGame, paste, phone, press,
  prompt, screenOf, serve, type, typeCharacter, typeOnScreen, waitForRow, waitForScreen } from './harness.js';

const site = path.resolve(process.env.CARRYON_SITE || 'build-web/site');
let server;
let browser;
before(async () => { server = await serve(site); browser = await launch(); });
after(async () => { await browser?.close(); await server?.close(); });

// Firefox over WebDriver BiDi emulates no touch screen, and puppeteer has
// no on-screen keyboard or input method for it (those are CDP's): there the
// same sizes are windows without touch, text is typed on the keyboard, and
// the cases that need a touch screen or an input method are skipped.
const noTouch = inFirefox && 'Firefox over WebDriver BiDi emulates no touch screen, on-screen keyboard or input method';
const device = (width, height) => (inFirefox ? { width, height } : phone(width, height));
const typeText = inFirefox ? type : typeOnScreen;

const sizes = [
  // viewport, whether it is a touch device
  [phone(390, 844), true], [phone(844, 390), true], [phone(320, 480), true], [phone(480, 320), true],
  [{ width: 1024, height: 600 }, false], [{ width: 1280, height: 800 }, false],
  [{ width: 2560, height: 1440, deviceScaleFactor: 2 }, false], [{ width: 3840, height: 2160 }, false],
];

test('all 80 columns and 25 rows are in view on every screen, the extra keys on touch screens only', async () => {
  for (const [touchViewport, touchScreen] of sizes) {
    const viewport = inFirefox ? { width: touchViewport.width, height: touchViewport.height } : touchViewport;
    const touch = touchScreen && !inFirefox;
    const game = await openGame(browser, server.url, { viewport: viewport });
    const layout = await layoutOf(game);
    const what = `${viewport.width} x ${viewport.height}: ${JSON.stringify(layout)}`;
    assert.ok(layout.visible, what);
    assert.equal(layout.overflows, false, `nothing to scroll to: ${what}`);
    const extraKeys = await game.page.$eval('#extra-keys', (keys) => !keys.hidden && keys.getBoundingClientRect().height > 0);
    assert.equal(extraKeys, touch, `the extra keys: ${what}`);
    await closeGame(game);
  }
});

async function answerLineOnPhone(viewport = device(390, 844)) {
  const game = await openGame(browser, server.url, { viewport: viewport });
  if (inFirefox) await press(game, 'y');
  else await typeOnScreen(game, 'y');
  await waitForRow(game, 2, exactly(prompt));
  return game;
}

const tapKey = (game, label) => game.page.$$eval('#extra-keys button', (buttons, text) => {
  const button = buttons.find((b) => b.textContent === text);
  const box = button.getBoundingClientRect();
  return [box.x + box.width / 2, box.y + box.height / 2];
}, label).then(([x, y]) => game.page.touchscreen.tap(x, y));

for (const [width, height] of [[390, 844], [844, 390]]) {
  test(`a tap raises the keyboard; its text, Enter and Backspace and the extra keys play the game (${width} x ${height})`, { skip: noTouch }, async () => {
    const game = await openGame(browser, server.url, { viewport: phone(width, height) });
    await game.page.evaluate(() => document.activeElement.blur());
    const box = await game.page.$eval('#screen', (screen) => screen.getBoundingClientRect().toJSON());
    await game.page.touchscreen.tap(box.x + box.width / 2, box.y + box.height / 2);
    assert.equal(await game.page.evaluate(() => document.activeElement.id), 'keyboard', 'a tap focuses the text field');
    const letter = destinationOf(await screenOf(game))[0];
    await typeOnScreen(game, 'y');
    await waitForRow(game, 2, exactly(prompt));
    // Android's keyboards send keydown "Unidentified" (229) and the text in input events.
    await game.cdp.send('Input.dispatchKeyEvent', { type: 'rawKeyDown', key: 'Unidentified', windowsVirtualKeyCode: 229 });
    await typeOnScreen(game, `${letter}x`);
    await waitForRow(game, 2, exactly(`${prompt}${letter}x`));
    for (const key of ['Home', 'Del', 'Ins']) await tapKey(game, key);
    await typeOnScreen(game, letter);
    await tapKey(game, 'End');
    await typeOnScreen(game, 'yz');
    await inputOnScreen(game, 'deleteContentBackward');
    await waitForScreen(game, (s) => s.rows[1] === `${prompt}${letter}xy` && s.cursor.join() === `2,33,underline`,
      'Home, Del, Ins, End and Backspace');
    assert.equal(await game.page.evaluate(() => document.activeElement.id), 'keyboard', 'the extra keys keep the focus');
    await inputOnScreen(game, 'insertLineBreak');
    await waitForRow(game, 3, exactly("You're allowed on my airplane! Press any key."));
    // The live region has the rows as they were finished.
    assert.deepEqual((await game.page.$$eval('#said > *', (lines) => lines.map((line) => line.textContent))).slice(1),
      [prompt.trim(), `${letter}xy`, "You're allowed on my airplane! Press any key."]);
    await typeOnScreen(game, 'q');
    await waitForRow(game, 5, exactly(prompt));
    await typeOnScreen(game, 'abc');
    await tapKey(game, 'Esc');
    await typeOnScreen(game, 'de');
    await tapKey(game, '←');
    await tapKey(game, 'Tab');
    await tapKey(game, 'Ctrl+C');
    await waitForRow(game, 5, exactly(`${prompt}d${' '.repeat(7)}*Break*`));
    await closeGame(game);
  });
}

test('rotating the phone mid-game leaves the whole screen in view, and the game goes on', async () => {
  const game = await answerLineOnPhone();
  await typeText(game, 'half');
  for (const viewport of [device(844, 390), device(390, 844), device(844, 390)]) {
    await game.page.setViewport(viewport);
    // The page fits itself at the resize that follows.
    let layout;
    for (const deadline = Date.now() + 2000; Date.now() < deadline;) {
      layout = await layoutOf(game);
      if (layout.visible && !layout.overflows) break;
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
    assert.ok(layout.visible && !layout.overflows, `${viewport.width} x ${viewport.height}: ${JSON.stringify(layout)}`);
  }
  await typeText(game, 'way');
  const screen = await waitForRow(game, 2, exactly(`${prompt}halfway`));
  assert.deepEqual(screen.cursor, [2, 37, 'underline']);
  await closeGame(game);
});

// Firefox hands a paste event the page makes itself an empty clipboard,
// and WebDriver BiDi has no clipboard to paste from.
const noPaste = inFirefox && "Firefox empties the clipboard of a page's own paste event, and WebDriver BiDi pastes nothing";
test('a paste is typed into the line as typed-ahead keys: the limit, its groups and the bell', { skip: noPaste }, async () => {
  const game = await answerLineOnPhone();
  await paste(game, 'pe§a\u2190r\u266a');
  await waitForRow(game, 2, exactly(`${prompt}pear`));
  await inputOnScreen(game, 'deleteContentBackward');
  await waitForRow(game, 2, exactly(`${prompt}pea`));
  // 300 characters in groups of 16: fifteen groups fill 240, the next three
  // would pass 255 and are refused with a bell each, and the last 12 fit.
  await paste(game, '\u001b' + 'a'.repeat(297));
  const full = await waitForScreen(game, (s) => s.rows.slice(1, 5).join('').length === prompt.length + 252 && s.tones === 3,
    'a line of 252 characters and 3 bells');
  assert.equal(full.rows[1], (prompt + 'pea' + 'a'.repeat(297)).slice(0, 80));
  // A line break in a paste is Enter, as terminal emulators paste it.
  await paste(game, '\tx\n');
  await waitForScreen(game, (s) => s.rows.some((row) => row.startsWith('Sorry') || row.startsWith("You're allowed")), 'the answer judged');
  await closeGame(game);
});

test('composed text enters as typed characters, a composed picture of a control code not at all', { skip: noTouch }, async () => {
  const game = await answerLineOnPhone();
  await game.cdp.send('Input.imeSetComposition', { text: 'e', selectionStart: 1, selectionEnd: 1 });
  await game.cdp.send('Input.imeSetComposition', { text: 'é', selectionStart: 1, selectionEnd: 1 });
  await game.cdp.send('Input.insertText', { text: 'é' });
  await game.cdp.send('Input.imeSetComposition', { text: '♪', selectionStart: 1, selectionEnd: 1 });
  await game.cdp.send('Input.insertText', { text: '♪' });
  await typeOnScreen(game, '§x');
  // A hardware layout's § (German Shift+3), ← (AltGr+Z) and ♪ do nothing either.
  for (const character of ['§', '←', '♪', '♥', '¶', '•']) await typeCharacter(game, character);
  await typeOnScreen(game, 'y');
  const screen = await waitForRow(game, 2, exactly(`${prompt}éxy`));
  assert.deepEqual([screen.cursor, screen.tones], [[2, 33, 'underline'], 0]);
  await closeGame(game);
});
