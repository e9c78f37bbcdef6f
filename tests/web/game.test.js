// Whole games in the browser: won, refused, ended by N, and new runs after
// the end without a reload.
import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { closeGame, destinationOf, exactly, inWebKit, launch, openGame, press, prompt, screenOf, serve, type,
  waitForRow, waitForScreen } from './harness.js';

const site = path.resolve(process.env.CARRYON_SITE || 'build-web/site');
let server;
let browser;
before(async () => { server = await serve(site); browser = await launch(); });
after(async () => { await browser?.close(); await server?.close(); });

const accepted = "You're allowed on my airplane! Press any key.";

test('a whole game won, letter by letter, and N ends the run', async () => {
  const game = await openGame(browser, server.url);
  const destination = destinationOf(await screenOf(game));
  assert.equal((await screenOf(game)).cursor[2], 'hidden', 'the invitation waits with the cursor hidden');
  await press(game, 'y');
  const last = (s) => s.rows.filter((row) => row !== '').pop();
  for (const [i, letter] of [...destination].entries()) {
    // The answer's case never matters; the key after each item is not shown.
    await waitForScreen(game, (s) => last(s) === prompt.trimEnd() && s.cursor[2] === 'underline', 'the prompt');
    await type(game, `${i % 2 ? letter.toLowerCase() : letter.toUpperCase()}ox`);
    await press(game, 'Enter');
    const judged = await waitForScreen(game, (s) => last(s) === accepted || last(s).startsWith('You win'), 'the acceptance');
    assert.equal(judged.cursor[2], 'hidden', 'the pause and the last question wait with the cursor hidden');
    // Any key ends the pause, Ctrl+C too; none of them is shown.
    if (i < destination.length - 1) await press(game, ['q', 'ArrowDown', 'Control+c'][i % 3]);
  }
  // Rows 1 to 24 scroll once the game outgrows them; row 25 stays blank.
  const winRow = Math.min(3 * destination.length + 2, 23);
  const won = await waitForRow(game, winRow, exactly('You win! Play again? (Y/N)'));
  assert.deepEqual(won.rows.slice(winRow - 3), [accepted, '', 'You win! Play again? (Y/N)', ...Array(25 - winRow).fill('')]);
  for (const row of won.rows.filter((r) => r.startsWith(prompt.trimEnd()))) assert.match(row, /^What are you going to bring\? [A-Za-z]ox$/);
  await press(game, 'n');
  const ended = await waitForScreen(game, (s) => s.ended, 'the offer of a new run');
  assert.deepEqual(ended.rows, won.rows, 'the final screen stays');
  assert.deepEqual(ended.cursor, [winRow + 1, 1, 'underline']);
  await closeGame(game);
});

test('a refused item, Y to a new opening, N at the invitation', async () => {
  const game = await openGame(browser, server.url);
  await press(game, 'Y');
  await waitForRow(game, 2, exactly(prompt));
  await type(game, '9 balloons');
  await press(game, 'Enter');
  const refused = await waitForRow(game, 3, /^Sorry, you're not allowed on my airplane\. Try again\? \(Y\/N\)$/);
  assert.equal(refused.rows[1], prompt + '9 balloons');
  // Keys that do not answer the question are dropped without a trace.
  await press(game, 'x', 'Enter', 'F1', 'Control+c', 'Control+Pause', 'Y');
  const reopened = await waitForScreen(game, (s) => s.rows[2] === '', 'a cleared screen');
  assert.match(reopened.rows[0], /^I am going to /);
  assert.deepEqual(reopened.rows.slice(1), Array(24).fill(''));
  await press(game, 'N');
  const ended = await waitForScreen(game, (s) => s.ended, 'the end');
  assert.deepEqual(ended.rows.slice(1), Array(24).fill(''));
  await closeGame(game);
});

test('a new run after the end, by Enter and by the button, without a reload', async () => {
  const game = await openGame(browser, server.url);
  await game.page.evaluate(() => { window.sameDocument = true; });
  for (const ask of [() => press(game, 'Enter'), () => game.page.click('#new-run')]) {
    await press(game, 'n');
    const ended = await waitForScreen(game, (s) => s.ended, 'the end');
    // Other keys after the end are the browser's again, and change nothing.
    await press(game, 'x', 'Control+c');
    const still = await screenOf(game);
    assert.deepEqual([still.rows, still.ended, still.leftToBrowser.slice(-2)], [ended.rows, true, ['x', 'c']]);
    await ask();
    const fresh = await waitForScreen(game, (s) => !s.ended && /^I am going to /.test(s.rows[0]), 'a new run');
    assert.deepEqual(fresh.cursor[2], 'hidden');
    await press(game, 'y');
    await waitForRow(game, 2, exactly(prompt));
    await press(game, 'Enter', 'n');
  }
  assert.equal(await game.page.evaluate(() => window.sameDocument), true);
  await closeGame(game);
});

// The key that answers the break's last wait, held down a moment too long:
// its repeats land on the New run button, which has the focus by then.
test('a key held down past the end of a run starts no new run', async () => {
  const game = await openGame(browser, server.url);
  for (const key of ['Enter', ' ']) {
    await press(game, 'y');
    await waitForRow(game, 2, exactly(prompt));
    await press(game, 'Control+c');
    await waitForRow(game, 3, exactly('Hit any key to return to system'));
    // After the pause, in which keys are discarded.
    await new Promise((resolve) => setTimeout(resolve, 1500));
    await game.page.keyboard.down(key);
    await waitForScreen(game, (s) => s.ended, 'the end');
    for (let i = 0; i < 5; i++) await game.page.keyboard.down(key);
    await game.page.keyboard.up(key);
    await new Promise((resolve) => setTimeout(resolve, 300));
    const after = await screenOf(game);
    assert.equal(after.ended, true, `a held ${JSON.stringify(key)} started a new run`);
    assert.equal(after.rows[2], 'Hit any key to return to system', 'the last screen stays');
    await press(game, 'Enter');
    await waitForScreen(game, (s) => !s.ended && /^I am going to /.test(s.rows[0]), 'a new run');
  }
  await closeGame(game);
});

test("each opening is drawn from the local time of day, to the hundredth", { skip: inWebKit &&
    "the page's clock is stopped by a script that runs before the page's, which WebDriver classic cannot run" }, async () => {
  // The page's clock stands still at the given local time.
  const destinationAt = async (hundredth) => {
    const page = await browser.newPage();
    await page.evaluateOnNewDocument((ms) => {
      const fixed = new Date(2026, 0, 1, 12, 0, 0, ms).getTime();
      const RealDate = Date;
      window.Date = class extends RealDate { constructor(...args) { super(...(args.length ? args : [fixed])); } };
      window.Date.now = () => fixed;
    }, hundredth * 10);
    await page.goto(server.url, { waitUntil: 'load' });
    // Rows come once the game's code has loaded, after the load event; polled
    // by time, as a page in the background gets no animation frames.
    await page.waitForFunction(() => /^I am going to /.test(document.querySelector('[data-row="1"]')?.textContent),
      { polling: 50 });
    const row = await page.$eval('[data-row="1"]', (element) => element.textContent);
    await page.close();
    return /^I am going to ([A-Za-z]+)!/.exec(row)[1];
  };
  const drawn = [];
  for (const hundredth of [0, 1, 2, 3, 4, 5]) drawn.push(await destinationAt(hundredth));
  assert.equal(await destinationAt(0), drawn[0], 'the same moment draws the same destination');
  assert.ok(new Set(drawn).size > 1, `moments a hundredth apart draw afresh: ${drawn}`);
});

test('a run under way asks before the page closes; an ended one does not', { skip: inWebKit &&
    "WebDriver classic answers a page's prompts itself and tells of none" }, async () => {
  const closing = async (game) => {
    const dialogs = [];
    game.page.on('dialog', (dialog) => { dialogs.push(dialog.type()); dialog.accept(); });
    await game.page.close({ runBeforeUnload: true });
    await new Promise((resolve) => setTimeout(resolve, 500));
    return dialogs;
  };
  const playing = await openGame(browser, server.url);
  await press(playing, 'y');
  await waitForRow(playing, 2, exactly(prompt));
  assert.deepEqual(await closing(playing), ['beforeunload']);
  const ended = await openGame(browser, server.url);
  await press(ended, 'n');
  await waitForScreen(ended, (s) => s.ended, 'the end');
  assert.deepEqual(await closing(ended), []);
});

test('full screen, by its button or by F11, asks for the keyboard lock, so that the keys the browser keeps reach the game', async () => {
  const game = await openGame(browser, server.url);
  await game.page.evaluate(() => {
    window.locks = 0;
    if (navigator.keyboard) navigator.keyboard.lock = async () => { window.locks++; };
  });
  const fullScreen = (on) => game.page.waitForFunction((want) => (document.fullscreenElement === document.documentElement) === want,
    { timeout: 5000 }, on);
  await game.page.click('#full-screen');
  await fullScreen(true);
  await press(game, 'F11');
  await fullScreen(false);
  await press(game, 'F11');
  await fullScreen(true);
  // The lock is Chromium's; elsewhere full screen goes on without it.
  assert.equal(await game.page.evaluate(() => [window.locks, document.activeElement.id].join()),
    `${await game.page.evaluate(() => (navigator.keyboard ? 2 : 0))},keyboard`);
  // In full screen with the lock, Ctrl+W is the answer line's ordinary character.
  await press(game, 'y');
  await waitForRow(game, 2, exactly(prompt));
  await press(game, 'Control+w');
  await waitForRow(game, 2, exactly(`${prompt}\u21a8`));
  await game.page.click('#full-screen');
  await fullScreen(false);
  assert.deepEqual((await screenOf(game)).leftToBrowser, []);
  await closeGame(game);
});
