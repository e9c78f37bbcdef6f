// The game on phones and every other screen: the whole 80 x 25 screen in
// view from a small phone to 4K, a tap anywhere that raises the on-screen
// keyboard and keeps it, the keyboard's text and its Enter and Backspace,
// the row of extra keys, the page above the keyboard in both orientations,
// rotation mid-game, paste and composed text, all in Chromium with touch
// emulation.
import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { announcements, closeGame, destinationOf, exactly, failing, inChromium, inFirefox, inputOnScreen, launch, layoutOf, openGame, paste, phone,
  poll, press, prompt, screenOf, serve, showKeyboard, type, typeCharacter, typeOnScreen, waitForRow, waitForScreen } from './harness.js';

const site = path.resolve(process.env.CARRYON_SITE || 'build-web/site');
let server;
let browser;
before(async () => { server = await serve(site); browser = await launch(); });
after(async () => { await browser?.close(); await server?.close(); });

// Firefox over WebDriver BiDi and WebKit over WebDriver classic emulate no
// touch screen, and puppeteer has no on-screen keyboard or input method for
// them (those are CDP's): there the same sizes are windows without touch,
// text is typed on the keyboard, and the cases that need a touch screen or
// an input method are skipped.
const noTouch = !inChromium && 'WebDriver emulates no touch screen, on-screen keyboard or input method';
const device = (width, height) => (inChromium ? phone(width, height) : { width, height });
const typeText = inChromium ? typeOnScreen : type;

const sizes = [
  // viewport, whether it is a touch device
  [phone(390, 844), true], [phone(844, 390), true], [phone(320, 480), true], [phone(480, 320), true],
  [{ width: 1024, height: 600 }, false], [{ width: 1280, height: 800 }, false],
  [{ width: 2560, height: 1440, deviceScaleFactor: 2 }, false], [{ width: 3840, height: 2160 }, false],
];

test('all 80 columns and 25 rows are in view on every screen, the extra keys and a short help on touch screens only', async () => {
  const wrong = [];
  for (const [touchViewport, touchScreen] of sizes) {
    const viewport = inChromium ? touchViewport : { width: touchViewport.width, height: touchViewport.height };
    const touch = touchScreen && inChromium;
    const game = await openGame(browser, server.url, { viewport });
    const layout = await layoutOf(game);
    const problems = failing([
      [!layout.visible, 'not all in view'], [layout.overflows, 'the page scrolls'], [layout.rows.length !== 25, 'rows hidden'],
      [layout.extraKeys !== touch, 'the extra keys'], [!layout.helpFits, 'the help line is cut off'],
      [layout.help.includes('Ctrl+Break') === touch, `the help: ${layout.help}`],
      [layout.helpFont > Math.max(layout.font, 8), 'the help is larger than the game'],
      // iOS Safari zooms in on a focused field with type under 16 px.
      [layout.fieldFont < 16, 'the field zooms'],
    ]);
    if (problems.length) wrong.push(`${viewport.width} x ${viewport.height}: ${problems.join(', ')}: ${JSON.stringify(layout)}`);
    await closeGame(game);
  }
  assert.deepEqual(wrong, []);
});

async function answerLineOnPhone(viewport = device(390, 844)) {
  const game = await openGame(browser, server.url, { viewport });
  await typeText(game, 'y');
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
    await game.page.evaluate(() => {
      document.activeElement.blur();
      window.blurs = 0;
      document.getElementById('keyboard').addEventListener('blur', () => { window.blurs++; });
    });
    const focused = () => game.page.evaluate(() => [document.activeElement.id, window.blurs]);
    // The screen, the page beside it, the help line: a tap on any of them
    // focuses the text field and none takes the focus from it.
    const places = await game.page.evaluate(() => {
      const screen = document.getElementById('screen').getBoundingClientRect();
      const bar = document.getElementById('help').getBoundingClientRect();
      return [[screen.x + screen.width / 2, screen.y + screen.height / 2], [screen.x + screen.width / 2, screen.y / 2],
        [bar.x + 2, bar.y + bar.height / 2], [screen.x + screen.width / 2, (bar.bottom + window.innerHeight) / 2]];
    });
    for (const [x, y] of places) {
      await game.page.touchscreen.tap(x, y);
      assert.deepEqual(await focused(), ['keyboard', 0], `a tap at ${x}, ${y}`);
    }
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
    assert.deepEqual((await announcements(game)).flat().slice(1),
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
    // The extra keys go with the run, and come back with the next.
    await new Promise((resolve) => setTimeout(resolve, 700));
    await typeOnScreen(game, 'q');
    await waitForScreen(game, (s) => s.ended, 'the end');
    assert.equal((await layoutOf(game)).extraKeys, false, 'the extra keys after the run');
    await game.page.click('#new-run');
    await waitForScreen(game, (s) => !s.ended, 'a new run');
    assert.equal((await layoutOf(game)).extraKeys, true, 'the extra keys in a new run');
    await closeGame(game);
  });
}

// What the keyboard leaves of the height, panned or not, and the smallest
// type the width allows the whole screen.
const keyboards = [[390, 844, 508, 0, 8], [390, 844, 508, 336, 8], [844, 390, 190, 0, 8], [844, 390, 190, 200, 8],
  [320, 480, 220, 0, 6]];
for (const [width, height, left, top, legible] of keyboards) {
  test(`with the keyboard open the answer row and the extra keys stay in view, legible (${width} x ${height}, ${left} px left, ${top} down)`, { skip: noTouch }, async () => {
    const game = await answerLineOnPhone(phone(width, height));
    await showKeyboard(game, { height: left, top });
    const check = async (what) => {
      const layout = await layoutOf(game);
      const problems = failing([[!layout.visible, 'not all in view'], [!layout.rows.includes(layout.cursorRow), 'the answer row hidden'],
        [layout.font < legible, 'illegible'], [!layout.cursorOnCell, 'the cursor is off its cell']]);
      assert.deepEqual(problems, [], `${what}: ${JSON.stringify(layout)}`);
      return layout;
    };
    // CARRYON_SCREENSHOTS names a folder for pictures of what the player sees.
    const picture = (when) => process.env.CARRYON_SCREENSHOTS && game.page.screenshot({ captureBeyondViewport: false,
      path: path.join(process.env.CARRYON_SCREENSHOTS, `keyboard-${width}x${height}-${top}-${when}.png`),
      clip: { x: 0, y: top, width, height: left } });
    await check('the keyboard open');
    await picture('open');
    // The rows shown follow the answer row down the screen as line after
    // line is refused, to the bottom row of the scrolling rows.
    for (let row = 2; row < 24; row += 3) {
      await typeOnScreen(game, 'a,b');
      await inputOnScreen(game, 'insertLineBreak');
      await waitForScreen(game, (s) => s.cursor[0] === Math.min(row + 3, 24) && s.cursor[2] === 'underline', 'the prompt again');
    }
    await check('further down');
    await picture('further');
    // The whole screen comes back when the keyboard closes.
    await showKeyboard(game, null);
    assert.equal((await check('the keyboard closed')).rows.length, 25);
    await closeGame(game);
  });
}

// Input methods that compose (Samsung Keyboard, SwiftKey, handwriting, CJK)
// hold a word open while it is typed: a key tapped meanwhile acts after it.
const keysMidWord = [
  // what, the key, the line after it, the cursor's column
  ['an extra key', (game) => tapKey(game, '←'), 'xyab', prompt.length + 4],
  ['a key of its own', (game) => press(game, 'ArrowLeft'), 'xyab', prompt.length + 4],
  ['Enter', (game) => inputOnScreen(game, 'insertLineBreak'), 'xyab', null],
];
test('a key tapped while a word is composed acts after the word', { skip: noTouch }, async () => {
  for (const [what, tap, line, column] of keysMidWord) {
    const game = await answerLineOnPhone(phone(390, 844));
    await typeOnScreen(game, 'xy');
    await game.cdp.send('Input.imeSetComposition', { text: 'ab', selectionStart: 2, selectionEnd: 2 });
    await tap(game);
    // The word ends where the key took it: what is typed next is a word of its own.
    const screen = await waitForScreen(game, (s) => s.rows[1] === prompt + line && (column === null || s.cursor[1] === column),
      `${what}: ${line}`);
    if (column === null) assert.match(screen.rows[2], /^(You're allowed|Sorry)/, what);
    await closeGame(game);
  }
});

test('rotating the phone mid-game leaves the whole screen in view, and the game goes on', async () => {
  const game = await answerLineOnPhone();
  await typeText(game, 'half');
  for (const viewport of [device(844, 390), device(390, 844), device(844, 390)]) {
    await game.page.setViewport(viewport);
    // The page fits itself at the resize that follows.
    const layout = await poll(() => layoutOf(game), (fitted) => fitted.visible && !fitted.overflows, 2000);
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

// iOS's keyboard, its Backspace held, deletes words after the first
// characters; the answer line has no such key, and goes on a character at
// a time.
test("an on-screen keyboard's word deletions delete a character each, as Backspace and Delete do", async () => {
  const game = await answerLineOnPhone();
  await typeText(game, 'one two');
  await waitForRow(game, 2, exactly(`${prompt}one two`));
  for (let i = 0; i < 4; i++) await inputOnScreen(game, 'deleteWordBackward');
  await waitForScreen(game, (s) => s.rows[1] === `${prompt}one` && s.cursor[1] === 33, 'the line one');
  await press(game, 'Home');
  await inputOnScreen(game, 'deleteWordForward');
  const screen = await waitForRow(game, 2, exactly(`${prompt}ne`));
  assert.deepEqual(screen.cursor, [2, 30, 'underline']);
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
