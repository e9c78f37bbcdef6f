// The game for a screen reader: what the live region announces as the game
// writes, the answer line's text and cursor, where the focus goes, and
// axe-core's checks of the opening, a half-typed answer and the end.
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { announcements, closeGame, destinationOf, exactly, inChromium, launch, openGame, poll, press, prompt, screenOf, serve,
  type, waitForRow, waitForScreen } from './harness.js';

const site = path.resolve(process.env.CARRYON_SITE || 'build-web/site');
const axeSource = createRequire(import.meta.url).resolve('axe-core/axe.min.js');
let server;
let browser;
before(async () => { server = await serve(site); browser = await launch(); });
after(async () => { await browser?.close(); await server?.close(); });

const announced = async (game) => (await announcements(game)).flat();
const described = (game) => game.page.$eval('#keyboard', (field) =>
  (field.getAttribute('aria-describedby') || '').split(/\s+/).filter(Boolean)
    .map((id) => document.getElementById(id)).filter((element) => element && !element.closest('[hidden]'))
    .map((element) => element.textContent.trim()).filter(Boolean));

async function waitForAnnouncements(game, expected) {
  const same = (got) => JSON.stringify(got) === JSON.stringify(expected);
  assert.deepEqual(await poll(() => announced(game), same), expected);
}

test('the live region announces each row once, as it is finished or asks for a key', async () => {
  const game = await openGame(browser, server.url);
  const opening = (await screenOf(game)).rows[0];
  const letter = destinationOf(await screenOf(game))[0];
  await waitForAnnouncements(game, [opening]);
  await press(game, 'y');
  await waitForAnnouncements(game, [opening, prompt.trim()]);
  // The typed characters are not announced while the line is open; the
  // field is named by the prompt and described by the line alone, with the
  // cursor's place while it is not at the end.
  await type(game, `${letter}ear`);
  await waitForScreen(game, (s) => s.cursor[1] === prompt.length + 5, 'the line typed');
  assert.deepEqual(await described(game), [`${letter}ear`]);
  await press(game, 'ArrowLeft', 'ArrowLeft');
  await waitForScreen(game, (s) => s.cursor[1] === prompt.length + 3, 'the cursor moved');
  assert.deepEqual(await announced(game), [opening, prompt.trim()]);
  assert.deepEqual(await described(game), [`${letter}ear, on a, 3 of 4`]);
  assert.equal(await game.page.$eval('#keyboard', (field) => field.getAttribute('aria-label')), prompt.trim());
  await press(game, 'Enter');
  const accepted = "You're allowed on my airplane! Press any key.";
  await waitForAnnouncements(game, [opening, prompt.trim(), `${letter}ear`, accepted]);
  // The answer and its judgement are one announcement, in that order.
  assert.deepEqual((await announcements(game)).at(-1), [`${letter}ear`, accepted]);
  // The empty row after it says nothing; the next prompt is a row of its own.
  await press(game, 'x');
  await waitForAnnouncements(game, [opening, prompt.trim(), `${letter}ear`, accepted, prompt.trim()]);
  await type(game, 'ab');
  await press(game, 'Control+c');
  await waitForRow(game, 6, exactly('Hit any key to return to system'));
  await waitForAnnouncements(game, [opening, prompt.trim(), `${letter}ear`, accepted, prompt.trim(), 'ab*Break*',
    'Hit any key to return to system']);
  await closeGame(game);
});

test('a refused line and a new opening are announced after the screen is cleared', async () => {
  const game = await openGame(browser, server.url);
  const first = (await screenOf(game)).rows[0];
  await press(game, 'y');
  await type(game, 'a,b');
  await press(game, 'Enter');
  await waitForAnnouncements(game, [first, prompt.trim(), 'a,b', 'Redo from start', prompt.trim()]);
  await type(game, '9');
  await press(game, 'Enter');
  await waitForRow(game, 6, /^Sorry/);
  await press(game, 'y');
  const second = (await waitForScreen(game, (s) => s.rows[5] === '', 'a new opening')).rows[0];
  const said = await announced(game);
  assert.equal(said.at(-3), '9');
  assert.match(said.at(-2), /^Sorry, you're not allowed on my airplane\. Try again\? \(Y\/N\)$/);
  assert.equal(said.at(-1), second);
  await closeGame(game);
});

test('the end of a run is announced and the focus is on the new run; the field holds no selection', async () => {
  const game = await openGame(browser, server.url);
  // What a reader finds as the focus arrives in the field.
  const selection = () => game.page.$eval('#keyboard', (field) => {
    field.blur();
    field.focus();
    return [field.selectionStart, field.selectionEnd];
  });
  const [start, end] = await selection();
  assert.equal(start, end, 'a selection in the field on focus');
  await press(game, 'n');
  await waitForScreen(game, (s) => s.ended, 'the end');
  assert.equal((await announced(game)).at(-1), 'The run has ended.');
  assert.deepEqual(await game.page.evaluate(() => [document.activeElement.id,
    document.getElementById(document.activeElement.getAttribute('aria-describedby')).textContent]), ['new-run', 'The run has ended.']);
  assert.deepEqual(await described(game), []);
  // The accessibility tree: a heading, the game's text as a log, no rows of
  // blanks. Puppeteer reads the tree through CDP only, which Firefox lacks.
  if (inChromium) {
    const tree = await game.page.accessibility.snapshot();
    const nodes = [];
    const walk = (node) => { nodes.push(node); (node.children || []).forEach(walk); };
    walk(tree);
    assert.ok(nodes.some((node) => node.role === 'heading' && node.level === 1 && node.name === 'carryon'));
    assert.ok(nodes.some((node) => node.role === 'log'));
    assert.ok(!nodes.some((node) => /^ {20,}$/.test(node.name || '')), 'no rows of padded blanks');
  }
  await press(game, 'Enter');
  await waitForScreen(game, (s) => !s.ended, 'a new run');
  assert.equal(await game.page.evaluate(() => document.activeElement.id), 'keyboard');
  const [again, againEnd] = await selection();
  assert.equal(again, againEnd, 'a selection in the field on focus');
  await closeGame(game);
});

async function axeViolations(game) {
  await game.page.addScriptTag({ path: axeSource });
  return game.page.evaluate(async () => {
    const results = await window.axe.run(document, { resultTypes: ['violations'] });
    return results.violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
  });
}

test('axe-core finds no violations at the opening, in a half-typed answer and at the end', async () => {
  const game = await openGame(browser, server.url);
  assert.deepEqual(await axeViolations(game), [], 'the opening');
  await press(game, 'y');
  await waitForRow(game, 2, exactly(prompt));
  await type(game, 'half');
  await waitForRow(game, 2, exactly(`${prompt}half`));
  assert.deepEqual(await axeViolations(game), [], 'a half-typed answer');
  await press(game, 'Control+c');
  await waitForRow(game, 3, exactly('Hit any key to return to system'));
  await new Promise((resolve) => setTimeout(resolve, 700));
  await press(game, 'x');
  await waitForScreen(game, (s) => s.ended, 'the end');
  assert.deepEqual(await axeViolations(game), [], 'the end');
  await closeGame(game);
});
