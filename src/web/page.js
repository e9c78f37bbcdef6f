// The page of carryon: the text screen the compiled game draws on, the key
// queue it reads (from a hardware keyboard, an on-screen keyboard, an input
// method, a paste or the row of extra keys), the bell, what a screen reader
// hears, and the offer of a new run when a run ends. The game reaches all of
// it as Module.page (see page_console.cpp).
import { defineKeys, keyNumber, keyTable, noKey, textKeys } from './keys.js';

const columns = 80;
const rows = 25;
// A hostile flood of keys (or a huge paste) cannot grow the queue without bound.
const queueLimit = 4096;
// A PC's cursor blinks on 8 frames and off 8 of a 70 Hz screen.
const blinkMilliseconds = 229;
// How long the cursor blinks after the screen's last change (see createBlink).
const blinkTimeoutMilliseconds = 5000;
// The announcements the live region keeps for a reader to go back over.
const spokenLimit = 60;

const byId = (id) => document.getElementById(id);

// ----- Keys from every source ------------------------------------------------
// Hands `take` the key number of each key event, on-screen keyboard text,
// composed text, paste and extra key. `ended()` tells that no run is under
// way (only Enter counts then, for a new run); `firstKey` is called at
// each of them, for the sound that browsers allow only after a key.
function listenForKeys(input, codeOf, take, ended, firstKey) {
  const ready = () => keyTable() !== null;  // the game has handed the table
  const takeAll = (keys) => keys.forEach(take);

  window.addEventListener('keydown', (event) => {
    firstKey();
    if (!ready()) return;
    const key = ended() ? (event.key === 'Enter' && !event.repeat ? keyTable().characterKeys.Enter[0] : null)
      : keyNumber(event, codeOf);
    if (key === null) return;
    // The game has the key: no reload on F5, no focus move on Tab, and no
    // text for the input field.
    event.preventDefault();
    take(key);
  }, true);

  // An on-screen keyboard's (or an input method's) text. Hardware keys were
  // taken at their keydown, which keeps them from arriving here too.
  let composed = null;
  input.addEventListener('beforeinput', (event) => {
    // Composition runs its course in the field; its text counts at its end.
    if (!ready() || event.inputType === 'insertCompositionText' || event.inputType === 'deleteCompositionText') return;
    event.preventDefault();
    firstKey();
    const { characterKeys, named } = keyTable();
    const keys = {
      insertText: () => (event.data === composed ? [] : textKeys(event.data, codeOf)),
      insertReplacementText: () => textKeys(event.data ?? event.dataTransfer?.getData('text/plain'), codeOf),
      insertLineBreak: () => [characterKeys.Enter[0]],
      insertParagraph: () => [characterKeys.Enter[0]],
      deleteContentBackward: () => [characterKeys.Backspace[0]],
      deleteContentForward: () => [named.Delete[0]],
    }[event.inputType];
    if (keys) takeAll(keys());
  });
  input.addEventListener('compositionend', (event) => {
    composed = event.data;
    if (ready()) takeAll(textKeys(event.data, codeOf));
    setTimeout(() => {
      composed = null;
      resetField();
    });
  });
  // The field holds one blank, selected: a selection has no caret to blink
  // (which would wake the page twice a second), and an on-screen keyboard's
  // Backspace always has something to delete. What a browser put into the
  // field anyway (an input it would not let the page cancel) has been taken
  // already.
  const resetField = () => {
    input.value = ' ';
    input.setSelectionRange(0, 1);
  };
  input.addEventListener('input', (event) => { if (!event.isComposing) resetField(); });
  input.addEventListener('focus', resetField);
  input.addEventListener('pointerup', resetField);
  resetField();

  document.addEventListener('paste', (event) => {
    if (!ready() || ended()) return;
    event.preventDefault();
    firstKey();
    takeAll(textKeys(event.clipboardData?.getData('text/plain') ?? '', codeOf));
  });

  // The keys a phone's keyboard lacks, as their key events would give them.
  const extraKeys = byId('extra-keys');
  extraKeys.addEventListener('click', (event) => {
    const button = event.target.closest('button[data-key]');
    if (!button || !ready()) return;
    firstKey();
    const ctrl = button.dataset.ctrl !== undefined;
    const key = keyNumber({ key: button.dataset.key, code: ctrl ? `Key${button.dataset.key.toUpperCase()}` : '',
      ctrlKey: ctrl, shiftKey: false, altKey: false, metaKey: false }, codeOf);
    if (key !== null) take(key);
    input.focus({ preventScroll: true });
  });
  // A tap on a key must not take the focus (and the on-screen keyboard) away.
  extraKeys.addEventListener('pointerdown', (event) => event.preventDefault());
  extraKeys.addEventListener('mousedown', (event) => event.preventDefault());
  // A tap on the screen focuses the field, which raises the on-screen keyboard.
  byId('console').addEventListener('click', () => { if (!ended()) input.focus({ preventScroll: true }); });
}

// Shows the extra keys on touch screens only; `fit` after each change.
function showExtraKeysOnTouch(fit) {
  const coarse = window.matchMedia('(pointer: coarse)');
  const show = () => {
    byId('extra-keys').hidden = !(coarse.matches || navigator.maxTouchPoints > 0);
    fit();
  };
  coarse.addEventListener?.('change', show);
  show();
}

// ----- The bell ----------------------------------------------------------------
// Browsers allow sound only after a key. The context is suspended between
// tones: a running one renders silence, and costs CPU, for ever.
function createBell() {
  let audio = null;
  let tonesPlaying = 0;
  return {
    allow() {
      if (audio || !window.AudioContext) return;
      audio = new AudioContext();
      audio.suspend();
    },
    // The tones are scheduled at once: the context's clock stands still
    // while it is suspended and goes on from there when it resumes.
    ring(times) {
      if (!audio) return;
      const count = Math.min(times, 8);
      tonesPlaying += count;
      audio.resume();
      const start = audio.currentTime;
      for (let i = 0; i < count; i++) {
        const tone = audio.createOscillator();
        const gain = audio.createGain();
        tone.type = 'square';
        tone.frequency.value = 800;
        gain.gain.value = 0.05;
        tone.connect(gain).connect(audio.destination);
        tone.onended = () => { if (--tonesPlaying === 0) audio.suspend(); };
        tone.start(start + i * 0.15);
        tone.stop(start + i * 0.15 + 0.1);
      }
    },
  };
}

// ----- The cursor's blink --------------------------------------------------------
// A timer that wakes the page only at each change of the blink, and only
// while the cursor is shown. The blink stops, the cursor shown steadily,
// once the screen has not changed for a few seconds (no key pressed), as GTK's and many
// terminals' cursors do (cursor-blink-timeout): each change of the blink
// draws the page again, which a browser without a GPU does in software,
// and a player thinking over an answer would pay for it in CPU and battery
// for as long as they think. In a window the player has left the cursor
// stands still, as terminal emulators show it, and the page sleeps; so it
// does for a player who asks the system for less motion. Gives the
// function that shows or hides the cursor, its blink started afresh.
function createBlink(cursor) {
  const stillness = window.matchMedia('(prefers-reduced-motion: reduce)');
  const blinkChanges = Math.round(blinkTimeoutMilliseconds / blinkMilliseconds / 2) * 2;
  let timer = 0;
  let shown = false;
  const restart = (show) => {
    shown = show;
    clearInterval(timer);
    timer = 0;
    cursor.classList.remove('off');
    if (!shown || !document.hasFocus() || document.hidden || stillness.matches) return;
    let changes = 0;
    timer = setInterval(() => {
      cursor.classList.toggle('off');
      // An even count: the blink ends with the cursor on.
      if (++changes >= blinkChanges) {
        clearInterval(timer);
        timer = 0;
      }
    }, blinkMilliseconds);
  };
  const again = () => restart(shown);
  window.addEventListener('focus', again);
  window.addEventListener('blur', again);
  document.addEventListener('visibilitychange', again);
  return restart;
}

// ----- What a screen reader hears ---------------------------------------------------
// Each row is announced in the log once it is finished (the output has gone
// past it), and at a wait the open row the game asks from (a prompt, "Hit
// any key"). The keyboard field is named by the prompt and describes the
// answer line: its text and the cursor's place.
function createReader(rowElements, input) {
  const said = byId('said');
  const answer = byId('answer');
  const fieldLabel = input.getAttribute('aria-label');
  // What each row has had announced, moved with the scrolls.
  let spoken = Array(rows).fill('');
  let answerLine = null;  // {row, column} where the answer line began
  const rowText = (row) => rowElements[row - 1].textContent.replace(/\s+$/, '');

  function say(text) {
    if (!text) return;
    const line = document.createElement('p');
    line.textContent = text;
    said.appendChild(line);
    while (said.childElementCount > spokenLimit) said.firstElementChild.remove();
  }
  // A row is announced once, or what was added to it since.
  function speakRow(row, text) {
    const before = spoken[row - 1];
    if (text === before) return;
    say(before && text.startsWith(before) ? text.slice(before.length).trim() : text);
    spoken[row - 1] = text;
  }
  function describeAnswerLine(row, column) {
    let text = '';
    for (let r = answerLine.row; r < rows; r++)
      text += rowElements[r - 1].textContent.slice(r === answerLine.row ? answerLine.column - 1 : 0);
    text = text.replace(/\s+$/, '');
    const at = (row - answerLine.row) * columns + column - answerLine.column;
    answer.textContent = !text ? 'Nothing typed yet.'
      : at >= text.length ? `Typed: ${text}. The cursor is at its end.`
        : `Typed: ${text}. The cursor is on ${text[at] === ' ' ? 'a blank' : text[at]}, character ${at + 1} of ${text.length}.`;
  }

  return {
    // Before a frame's rows: the screen was cleared, or rows 1 to 24 scrolled.
    frame(cleared, scrolled) {
      if (cleared) {
        spoken = Array(rows).fill('');
        answerLine = null;
      }
      const moved = Math.min(scrolled, rows - 1);
      if (moved > 0) spoken = [...spoken.slice(moved, rows - 1), ...Array(moved).fill(''), spoken[rows - 1]];
      if (answerLine) answerLine.row -= moved;
    },
    // After a frame: the cursor's place and the answer line's first row (0
    // while none is being edited).
    speak(row, column, answerRow) {
      if (!answerRow) answerLine = null;
      else if (!answerLine || answerLine.row !== answerRow) answerLine = { row, column };
      for (let r = 1; r < (answerRow || row); r++) speakRow(r, rowText(r));
      if (!answerLine) {
        speakRow(row, rowText(row));
        input.setAttribute('aria-label', fieldLabel);
        answer.textContent = '';
        return;
      }
      const prompt = rowText(answerLine.row).slice(0, answerLine.column - 1).trim();
      speakRow(answerLine.row, prompt);
      input.setAttribute('aria-label', prompt || 'Answer');
      describeAnswerLine(row, column);
    },
    runEnded() { answer.textContent = ''; },
  };
}

// ----- The keys a browser keeps ------------------------------------------------------
// A run in progress is guarded against a tab closed by accident (Ctrl+W is
// an ordinary character of the answer line). Full screen is where Chromium
// hands the page the keys it keeps otherwise (Ctrl+W, Ctrl+N, Ctrl+T,
// Ctrl+Page Down), once the keyboard is locked.
function guardKeptKeys(input, running) {
  window.addEventListener('beforeunload', (event) => {
    if (!running()) return;
    event.preventDefault();
    event.returnValue = '';
  });
  const fullScreen = byId('full-screen');
  fullScreen.hidden = !document.fullscreenEnabled;
  fullScreen.addEventListener('click', async () => {
    try {
      if (document.fullscreenElement) {
        await document.exitFullscreen();
      } else {
        await document.documentElement.requestFullscreen();
        await navigator.keyboard?.lock?.();
      }
    } catch {
      // refused: the page goes on as it was
    }
    input.focus({ preventScroll: true });
  });
}

// ----- The page as the game reaches it -----------------------------------------------
function createPage() {
  const screen = byId('screen');
  const input = byId('keyboard');
  const rowElements = [];
  for (let row = 1; row <= rows; row++) {
    const element = document.createElement('div');
    element.dataset.row = row;
    element.textContent = ' '.repeat(columns);
    screen.appendChild(element);
    rowElements.push(element);
  }

  let glyphs = [];
  const codes = new Map();
  const queue = [];
  let wakeForKey = null;
  let running = true;
  let wakeForRun = null;
  const bell = createBell();
  const showCursor = createBlink(byId('cursor'));
  const reader = createReader(rowElements, input);

  function startNewRun() {
    if (running || !wakeForRun) return;
    running = true;
    byId('ended').hidden = true;
    byId('help').hidden = false;
    input.setAttribute('aria-describedby', 'help answer');
    input.focus({ preventScroll: true });
    const wake = wakeForRun;
    wakeForRun = null;
    wake();
  }

  function take(key) {
    if (!running) {
      if (key === keyTable().characterKeys.Enter[0]) startNewRun();
      return;
    }
    if (key === noKey || queue.length >= queueLimit) return;
    queue.push(key);
    if (wakeForKey) {
      const wake = wakeForKey;
      wakeForKey = null;
      wake();
    }
  }

  listenForKeys(input, (character) => codes.get(character), take, () => !running, bell.allow);
  byId('new-run').addEventListener('click', startNewRun);
  guardKeptKeys(input, () => running);
  const fit = () => fitToWindow(screen);
  window.addEventListener('resize', fit);
  window.visualViewport?.addEventListener('resize', fit);
  if (document.fonts) document.fonts.ready.then(fit);
  showExtraKeysOnTouch(fit);
  input.focus({ preventScroll: true });

  return {
    defineGlyphs(points) {
      glyphs = Array.from(points, (point) => String.fromCodePoint(point));
      glyphs.forEach((glyph, code) => { if (code > 0 && !codes.has(glyph)) codes.set(glyph, code); });
    },
    defineKeys(json) { defineKeys(JSON.parse(json)); },
    frame: reader.frame,
    showRow(row, cells) {
      rowElements[row - 1].textContent = Array.from(cells, (code) => glyphs[code]).join('');
    },
    showCursor(row, column, style, answerRow) {
      screen.dataset.cursorRow = row;
      screen.dataset.cursorCol = column;
      screen.dataset.cursorStyle = style;
      screen.parentElement.style.setProperty('--cursor-row', row);
      screen.parentElement.style.setProperty('--cursor-col', column);
      showCursor(style !== 'hidden');
      reader.speak(row, column, answerRow);
    },
    ring: bell.ring,
    takeKey() { return queue.length ? queue.shift() : -1; },
    keyWaiting() { return queue.length > 0; },
    discardKeys() { queue.length = 0; },
    nextKey() {
      return queue.length ? Promise.resolve() : new Promise((resolve) => { wakeForKey = resolve; });
    },
    runEnded() {
      running = false;
      byId('help').hidden = true;
      byId('ended').hidden = false;
      input.setAttribute('aria-describedby', 'ended');
      reader.runEnded();
      byId('new-run').focus();
    },
    newRun() { return new Promise((resolve) => { wakeForRun = resolve; }); },
  };
}

// The largest whole-pixel font at which 80 x 25 cells and what stands below
// them fit what the window shows (a phone's layout viewport grows with
// content that overflows it, so innerWidth is not that), with each row a
// whole number of pixels high. A pinch-zoomed page keeps its size.
function fitToWindow(screen) {
  const view = window.visualViewport;
  if (view && view.scale > 1.01) return;
  const root = document.documentElement;
  const width = Math.min(root.clientWidth, view ? view.width : Infinity);
  const height = Math.min(root.clientHeight, view ? view.height : Infinity);
  const probeSize = 100;
  const probe = document.createElement('span');
  probe.style.cssText = `font-size:${probeSize}px;line-height:normal;position:absolute;visibility:hidden`;
  probe.textContent = '\u2588'.repeat(10);
  screen.appendChild(probe);
  const box = probe.getBoundingClientRect();
  screen.removeChild(probe);
  const cellWidth = box.width / 10 / probeSize;
  const cellHeight = box.height / probeSize;
  const below = Array.from(screen.parentElement.parentElement.children)
    .filter((element) => element.id !== 'console')
    .reduce((sum, element) => sum + element.getBoundingClientRect().height, 0) + 8;
  const size = Math.max(4, Math.floor(Math.min(width / (columns * cellWidth),
                                                (height - below) / (rows * cellHeight))));
  screen.parentElement.style.fontSize = size + 'px';
  screen.parentElement.style.setProperty('--cell-h', Math.floor(size * cellHeight) + 'px');
}

// Starts the compiled game once the page's scripts have run, unless the
// page has found why it cannot (see index.html), or says why: a file the
// server did not send, or a game that stopped at its start.
async function startCarryon() {
  if (carryonFailed.reason) return;
  if (typeof createCarryon !== 'function') return carryonMissing('carryon.js', 'it did not define the game');
  // The game's code is fetched here rather than by carryon.js, to say which
  // file failed and how; compiling it from memory needs no type from the server.
  let wasmBinary;
  try {
    const response = await fetch('carryon.wasm');
    if (!response.ok) return carryonMissing('carryon.wasm', `HTTP ${response.status} ${response.statusText}`.trim());
    wasmBinary = await response.arrayBuffer();
    // A host that answers every path with a page sends no WebAssembly.
    const magic = new Uint8Array(wasmBinary, 0, Math.min(4, wasmBinary.byteLength));
    if (String.fromCharCode(...magic) !== '\0asm') return carryonMissing('carryon.wasm', 'the server sent something else');
  } catch (error) {
    return carryonMissing('carryon.wasm', String(error.message || error));
  }
  const stopped = () => carryonFailed('stopped', 'The game could not start in this browser.');
  try {
    await createCarryon({ page: createPage(), wasmBinary, onAbort: stopped });
  } catch (error) {
    console.error(error);
    return stopped();
  }
  // Offline play: the service worker keeps the site once the game has started.
  if (navigator.serviceWorker) {
    navigator.serviceWorker.register('sw.js')
      .catch((error) => console.warn(`carryon: no offline copy: ${error.message || error}`));
  }
}

startCarryon();
