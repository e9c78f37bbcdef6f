// The answer line in the browser: every editing key and its control-letter
// twin on a line that wraps onto a second row, insert mode and its cursor,
// the break, and the glyphs of typed characters.
import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { closeGame, exactly, inFirefox, inWebKit, launch, openGame, press, prompt, screenOf, serve, type,
  typeCharacter, waitForRow, waitForScreen } from './harness.js';

const site = path.resolve(process.env.CARRYON_SITE || 'build-web/site');
let server;
let browser;
before(async () => { server = await serve(site); browser = await launch(); });
after(async () => { await browser?.close(); await server?.close(); });

async function answerLine() {
  const game = await openGame(browser, server.url);
  await press(game, 'y');
  await waitForRow(game, 2, exactly(prompt));
  return game;
}

// Where a line of the answer stands: from the end of the prompt on row 2,
// wrapping at column 80.
function looksLike(screen, text, position, style) {
  const line = prompt + text;
  const cell = prompt.length + position;
  return screen.rows[1] === line.slice(0, 80).trimEnd() && screen.rows[2] === line.slice(80).trimEnd() &&
    screen.cursor.join() === [2 + Math.floor(cell / 80), cell % 80 + 1, style].join();
}

async function expectLine(game, text, position, style = 'underline') {
  return waitForScreen(game, (s) => looksLike(s, text, position, style),
    `the line ${JSON.stringify(text)} with the ${style} cursor at ${position}`);
}

// 66 characters: the prompt's 29 and 51 of them fill row 2; "kappa" starts row 3.
const base = 'alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu';
const times = (n, key) => Array(n).fill(key);
// F11 is the page's full screen.
const fKeys = Array.from({ length: 12 }, (_, i) => `F${i + 1}`).filter((key) => key !== 'F11');

// Each case starts at the end of `base` with insert mode off.
const editingKeys = [
  // what, keys, their twins, text after, editPosition after, bells
  ['Home', ['Home'], ['Control+k'], base, 0, 0],
  ['End', ['Home', 'End'], ['Home', 'Control+n'], base, 66, 0],
  ['Left', ['ArrowLeft'], ['Control+]'], base, 65, 0],
  ['Left back over the wrap', [...times(3, 'Control+ArrowLeft'), 'ArrowLeft'], [...times(3, 'Control+b'), 'Control+]'], base, 50, 0],
  ['Right', ['Home', 'ArrowRight'], ['Home', 'Control+\\'], base, 1, 0],
  ['Right at the end enters a blank', ['ArrowRight'], ['Control+\\'], base + ' ', 67, 0],
  ['word left', times(2, 'Control+ArrowLeft'), times(2, 'Control+b'), base, 57, 0],
  ['word right', ['Home', 'Control+ArrowRight', 'Control+ArrowRight'], ['Home', 'Control+f', 'Control+f'], base, 11, 0],
  ['Ctrl+End removes the rest, row 3 too', [...times(4, 'Control+ArrowLeft'), 'Control+End'], [...times(4, 'Control+b'), 'Control+e'], base.slice(0, 46), 46, 0],
  ['Esc removes both rows', ['Escape'], ['Control+u'], '', 0, 0],
  ['Backspace', ['Backspace'], ['Control+h'], base.slice(0, -1), 65, 0],
  ['Backspace at 0 removes the first character', ['Home', 'Backspace'], ['Control+k', 'Control+h'], base.slice(1), 0, 0],
  ['Tab to the next stop of 8', ['Tab'], ['Control+i'], base + ' '.repeat(6), 72, 0],
  ['Delete closes the gap', ['Home', 'Delete'], null, base.slice(1), 0, 0],
  ['Delete at the end does nothing', ['Delete'], null, base, 66, 0],
  ['F1 to F12 and Ctrl+Enter do nothing', [...fKeys, 'Control+Enter'], ['Control+j'], base, 66, 0],
  ['keys that beep', ['ArrowUp', 'ArrowDown', 'Control+Home', 'Control+PageDown', 'PageUp', 'Shift+Tab', 'Alt+x'],
    ['Control+g', 'Control+l', 'Control+6', 'Control+Minus'], base, 66, null],
];

test('the editing keys and their twins on a wrapped line', async () => {
  const game = await answerLine();
  for (const [what, keys, twins, text, position, bells] of editingKeys) {
    for (const sequence of twins ? [keys, twins] : [keys]) {
      await press(game, 'Escape');
      await type(game, base);
      await expectLine(game, base, 66);
      const before = (await screenOf(game)).tones;
      await press(game, ...sequence);
      const after = await expectLine(game, text, position).catch((error) => {
        throw new Error(`${what} (${sequence.join(' ')}): ${error.message}`);
      });
      assert.equal(after.tones - before, bells ?? sequence.length, `${what}: bells for ${sequence.join(' ')}`);
    }
  }
  assert.deepEqual((await screenOf(game)).leftToBrowser, []);
  await closeGame(game);
});

const insertMode = [
  // what, keys, text after, editPosition after, cursor
  ['Insert shows the half block', ['Insert'], base, 66, 'halfBlock'],
  ['typed characters are inserted', ['Home', 'Insert', 'X'], 'X' + base, 1, 'halfBlock'],
  ['Ctrl+R switches it back: characters replace', ['Home', 'Control+r', 'X', 'Control+r', 'Y'], 'XY' + base.slice(1), 2, 'underline'],
  ['Delete, Backspace and Tab keep it', ['Home', 'Insert', 'Delete', 'Backspace', 'Tab'], ' '.repeat(8) + base.slice(2), 8, 'halfBlock'],
  ['Home switches it off', ['Insert', 'Home'], base, 0, 'underline'],
  ['Left switches it off', ['Insert', 'ArrowLeft'], base, 65, 'underline'],
  ['Esc switches it off', ['Insert', 'Escape'], '', 0, 'underline'],
];

test('insert mode and its cursor', async () => {
  const game = await answerLine();
  for (const [what, keys, text, position, style] of insertMode) {
    await press(game, 'Escape');
    await type(game, base);
    await expectLine(game, base, 66);
    await press(game, ...keys);
    await expectLine(game, text, position, style).catch((error) => { throw new Error(`${what}: ${error.message}`); });
  }
  await closeGame(game);
});

for (const key of ['Control+c', 'Control+Pause']) {
  test(`${key} while typing breaks the run`, async () => {
    const game = await answerLine();
    await type(game, 'abc');
    await press(game, 'Home', key);
    const broken = await waitForRow(game, 3, exactly('Hit any key to return to system'));
    assert.equal(broken.rows[1], prompt + 'abc*Break*');
    assert.equal(broken.cursor[2], 'hidden');
    // Keys within the short pause are dropped; a key after it ends the run.
    const ended = await (async () => {
      for (let tries = 0; tries < 50; tries++) {
        await press(game, 'z');
        const screen = await screenOf(game);
        if (screen.ended) return screen;
        await new Promise((resolve) => setTimeout(resolve, 50));
      }
      assert.fail('the run did not end');
    })();
    assert.deepEqual(ended.rows.slice(0, 4), [broken.rows[0], prompt + 'abc*Break*', 'Hit any key to return to system', '']);
    assert.deepEqual(ended.cursor, [4, 1, 'underline']);
    await closeGame(game);
  });
}

test("typed characters as code page 437's, the browser's keys kept from it", async () => {
  const game = await answerLine();
  // é is 130, ╬ 206, and Ctrl+A types code 1, shown as ☺; € is not in the page.
  for (const character of ['é', '€', '╬']) await typeCharacter(game, character);
  await press(game, 'Control+a', 'F5', 'Tab');
  await type(game, 'x');
  await expectLine(game, 'é╬☺' + ' '.repeat(5) + 'x', 9);
  // € is taken from the browser and does nothing, as in the terminal edition.
  const screen = await screenOf(game);
  assert.deepEqual(screen.leftToBrowser, []);
  assert.equal(await game.page.evaluate(() => document.activeElement.id), 'keyboard');
  await press(game, 'Enter');
  await waitForRow(game, 3, /^Sorry/);
  await closeGame(game);
});

test('a typed picture of a control code or a character the page lacks neither enters nor acts', async () => {
  const game = await answerLine();
  await type(game, 'abc');
  // § would be Ctrl+U, ← Esc, ♪ Enter, ♥ the break, ¶ and • beeps.
  for (const character of ['§', '←', '♪', '♥', '¶', '•', '€']) await typeCharacter(game, character);
  await type(game, 'd');
  const screen = await expectLine(game, 'abcd', 4);
  assert.deepEqual([screen.tones, screen.leftToBrowser], [0, []]);
  await closeGame(game);
});

test('the bell sounds with the audio resumed, and the audio is suspended again after it', async () => {
  // The page makes its audio at the first key, after this.
  const game = await openGame(browser, server.url);
  await game.page.evaluate(() => {
    const Real = window.AudioContext;
    window.AudioContext = class extends Real {
      constructor(...args) { super(...args); window.audio = this; }
    };
  });
  await press(game, 'y');
  await waitForRow(game, 2, exactly(prompt));
  const suspended = () => game.page.waitForFunction(() => window.audio?.state === 'suspended', { timeout: 5000 });
  await suspended();
  await press(game, 'ArrowUp', 'ArrowUp');
  await waitForScreen(game, (s) => s.tones === 2, 'two bells');
  await suspended();
  await closeGame(game);
});

// The cursor's looks, sampled every 50 ms for `milliseconds`.
function cursorLooks(game, milliseconds) {
  return game.page.evaluate(async (samples) => {
    const seen = new Set();
    for (let i = 0; i < samples; i++) {
      seen.add(getComputedStyle(document.getElementById('cursor')).opacity);
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    return [...seen].sort();
  }, milliseconds / 50);
}

test('the cursor blinks at the answer line, by a class the page switches', async () => {
  const game = await answerLine();
  assert.deepEqual(await cursorLooks(game, 750), ['0', '1']);
  // A few seconds after the last key the blink stops with the cursor shown;
  // the next key starts it again.
  await new Promise((resolve) => setTimeout(resolve, 5000));
  assert.deepEqual(await cursorLooks(game, 750), ['1']);
  await press(game, 'w');
  await waitForScreen(game, (s) => s.rows[1] === `${prompt}w`, 'the w');
  assert.deepEqual(await cursorLooks(game, 750), ['0', '1']);
  await closeGame(game);
});

// Firefox over WebDriver BiDi emulates no media features: its own
// preference asks for less motion in a browser of its own.
test('a player who asks for less motion gets a cursor that stands still', { skip: inWebKit &&
    'WebDriver classic emulates no media features, and MiniBrowser has no setting for it' }, async () => {
  const still = inFirefox ? await launch({ prefs: { 'ui.prefersReducedMotion': 1 } }) : browser;
  const game = await openGame(still, server.url);
  try {
    if (!inFirefox) await game.page.emulateMediaFeatures([{ name: 'prefers-reduced-motion', value: 'reduce' }]);
    await press(game, 'y');
    await waitForRow(game, 2, exactly(prompt));
    await press(game, 'x');
    await waitForScreen(game, (s) => s.rows[1] === `${prompt}x`, 'the x');
    assert.deepEqual(await cursorLooks(game, 500), ['1']);
    await closeGame(game);
  } finally {
    if (still !== browser) await still.close();
  }
});
