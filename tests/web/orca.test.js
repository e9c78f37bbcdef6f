// What a screen reader presents through a whole game: Orca, the GNOME
// screen reader, reading the page in a real Chromium window over AT-SPI, on
// an X server, a session bus and an accessibility bus of the test's own.
// Orca runs with its speech switched off and writes what it presents to
// its debug log (its braille lines: every message, spoken or not), which
// the test reads as it comes: the log goes to a terminal (script's), for
// which Orca writes each line at once rather than a buffer at a time.
// CARRYON_ORCA_TRANSCRIPT names a file for what it presented, and
// CARRYON_ORCA_LOG one for the whole log.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { after, before, test } from 'node:test';
import { announcements, destinationOf, exactly, launch, poll, press, prompt, screenOf, serve, type, waitForRow, watchPage }
  from './harness.js';
import { start, startXvfb, stop } from './processes.js';

const site = path.resolve(process.env.CARRYON_SITE || 'build-web/site');
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'carryon-orca-'));
let orcaLog = '';
let server;
let xvfb;
let bus;
let orca;
let browser;
let env;

// A session bus of its own, on which the accessibility bus starts when
// asked (at-spi2-core's service) and is switched on for every toolkit.
async function sessionBus(display) {
  const bus = start('dbus-daemon', ['--session', '--nofork', '--nopidfile', '--print-address=1'],
    { stdio: ['ignore', 'pipe', 'inherit'], env: { ...process.env, DISPLAY: display } });
  const address = await new Promise((resolve, reject) => {
    readline.createInterface({ input: bus.stdout }).once('line', resolve);
    bus.once('exit', () => reject(new Error('dbus-daemon did not start')));
  });
  const busEnv = { DISPLAY: display, DBUS_SESSION_BUS_ADDRESS: address, XDG_RUNTIME_DIR: work, HOME: work,
    NO_AT_BRIDGE: '0', ACCESSIBILITY_ENABLED: '1' };
  execFileSync('dbus-send', ['--session', '--print-reply', '--dest=org.a11y.Bus', '/org/a11y/bus',
    'org.freedesktop.DBus.Properties.Set', 'string:org.a11y.Status', 'string:IsEnabled', 'variant:boolean:true'],
  { env: { ...process.env, ...busEnv }, stdio: 'ignore' });
  return { bus, env: busEnv };
}

// What Orca has presented so far, in order, line by line (an announcement
// of a frame's rows has a line each).
function presented() {
  return Array.from(orcaLog.matchAll(/ - BRAILLE LINE: {2}'([^]*?)'\r?\n\S+ - +VISIBLE:/g),
    (match) => match[1].replace(/\s*\$l$/, '').split(/\r?\n/).map((line) => line.trim())).flat();
}

async function waitForPresented(check, what) {
  const lines = await poll(presented, check, 15000, 50);
  if (check(lines)) return lines;
  assert.fail(`Orca did not present ${what}; it presented:\n${presented().join('\n')}`);
}
const presents = (text) => waitForPresented((lines) => lines.includes(text), JSON.stringify(text));

let skip = false;
before(async () => {
  server = await serve(site);
  xvfb = await startXvfb({ width: 1280, height: 1024 });
  ({ bus, env } = await sessionBus(xvfb.display));
  // Orca runs once per user, whoever started it: another one means no test here.
  orca = start('script', ['-qfec', `orca -d speech --debug-file /dev/tty -u ${path.join(work, 'prefs')}`, '/dev/null'],
    { stdio: ['ignore', 'pipe', 'inherit'], env: { ...process.env, ...env } });
  orca.stdout.setEncoding('utf8');
  orca.stdout.on('data', (data) => { orcaLog += data; });
  const ready = await Promise.race([
    waitForPresented((lines) => lines.includes('Screen reader on.'), 'its start').then(() => true),
    new Promise((resolve) => orca.once('exit', () => resolve(false)))]);
  if (!ready) {
    skip = `Orca did not start: ${orcaLog.trim().split('\n').at(-1)}`;
    return;
  }
  browser = await launch({ env, args: [`--app=${server.url}`, '--force-renderer-accessibility', '--ozone-platform=x11'] });
});
after(async () => {
  await browser?.close();
  for (const child of [orca, bus, xvfb?.server]) await stop(child);
  await server?.close();
  if (process.env.CARRYON_ORCA_LOG) fs.writeFileSync(process.env.CARRYON_ORCA_LOG, orcaLog);
  fs.rmSync(work, { recursive: true, force: true });
});

const accepted = "You're allowed on my airplane! Press any key.";

test('Orca presents the game as the screen shows it, the answer line, and the end of the run', async (t) => {
  if (skip) return t.skip(skip);
  const page = await poll(async () => (await browser.pages()).find((candidate) => candidate.url().startsWith(server.url)),
    Boolean, 10000, 100);
  const game = { page, errors: [] };
  const opening = (await waitForRow(game, 1, /^I am going to /)).rows[0];
  await watchPage(page);
  // The field comes first, named and without a stray selection; then the row.
  await presents(opening);
  await press(game, 'y');
  await presents(prompt.trim());
  const destination = destinationOf(await screenOf(game));
  for (const [i, letter] of [...destination].entries()) {
    await type(game, `${letter}ox`);
    // The field's description is the line as typed.
    await presents(`${letter}ox`);
    await press(game, 'Enter');
    await waitForPresented((lines) => lines.filter((line) => line === accepted || line.startsWith('You win')).length > i,
      `the acceptance of item ${i + 1}`);
    if (i < destination.length - 1) {
      await press(game, 'x');
      await waitForPresented((lines) => lines.filter((line) => line === prompt.trim()).length > i + 1, 'the prompt again');
    }
  }
  await waitForRow(game, Math.min(3 * destination.length + 2, 23), exactly('You win! Play again? (Y/N)'));
  await press(game, 'n');
  await presents('The run has ended.');
  const lines = presented();
  if (process.env.CARRYON_ORCA_TRANSCRIPT) fs.writeFileSync(process.env.CARRYON_ORCA_TRANSCRIPT, `${lines.join('\n')}\n`);

  // What the page announced, Orca presented, in the order the screen shows it.
  const announced = (await announcements(game)).flat();
  let at = -1;
  const unheard = announced.filter((text) => {
    const next = lines.indexOf(text, at + 1);
    if (next >= 0) at = next;
    return next < 0;
  });
  assert.deepEqual(unheard, [], `announced:\n${announced.join('\n')}\npresented:\n${lines.join('\n')}`);
  // The help is there to read, not read again and again; nothing is selected.
  assert.ok(lines.filter((line) => line.includes('Every key goes to the game')).length <= 1, lines.join('\n'));
  assert.deepEqual(lines.filter((line) => /selected/i.test(line)), []);
  assert.ok(lines.includes('New run push button'), lines.join('\n'));
});
