// The page of carryon: the text screen the compiled game draws on, the key
// queue it reads (from a hardware keyboard, an on-screen keyboard, an input
// method, a paste or the row of extra keys), the bell, what a screen reader
// hears, and the offer of a new run when a run ends. The game reaches all of
// it as Module.page (see page_console.cpp).
import { defineKeys, keyNumber, keyTable, noKey, textKeys } from './keys.js';
import { columns, createLayout, rows } from './layout.js';

// A hostile flood of keys (or a huge paste) cannot grow the queue without bound.
const queueLimit = 4096;
// A PC's cursor blinks on 8 frames and off 8 of a 70 Hz screen.
const blinkMilliseconds = 229;
// How long the cursor blinks after the screen's last change (see createBlink).
const blinkTimeoutMilliseconds = 5000;
// How long the keyboard field shows a caret (see trackComposition).
const caretMilliseconds = 1000;
// The announcements the live region keeps for a reader to go back over.
const spokenLimit = 60;

const byId = (id) => document.getElementById(id);
const isTouchScreen = () => window.matchMedia('(pointer: coarse)').matches || navigator.maxTouchPoints > 0;

// ----- Keys from every source ------------------------------------------------
// Hands `take` the key number of each key event, on-screen keyboard text,
// composed text, paste and extra key. `ended()` tells that no run is under
// way (only Enter counts then, for a new run); `firstKey` is called at
// each of them, for the sound that browsers allow only after a key;
// `special(event)` may take a key event for the page itself first.
function listenForKeys({ input, codeOf, take, ended, firstKey, special }) {
  const keys = {
    input, codeOf, take, ended, firstKey, special,
    ready: () => keyTable() !== null,  // the game has handed the table
    takeAll: (numbers) => numbers.forEach(take),
  };
  keys.composition = trackComposition(input, (text) => keys.takeAll(textKeys(text, codeOf)));
  listenForKeyEvents(keys);
  listenForTypedText(keys);
  listenForExtraKeys(keys);
  keepFocusOnTaps(input, ended);
}

function listenForKeyEvents({ codeOf, take, ended, firstKey, special, ready, composition }) {
  window.addEventListener('keydown', (event) => {
    firstKey();
    if (!ready()) return;
    if (!ended() && special(event)) return;
    // A key held down from the run (the any key of its last wait) repeats
    // onto the New run button, which has the focus then: it presses nothing.
    if (ended() && event.repeat && (event.key === 'Enter' || event.key === ' ')) {
      event.preventDefault();
      return;
    }
    const key = ended() ? (event.key === 'Enter' ? keyTable().characterKeys.Enter[0] : null)
      : keyNumber(event, codeOf);
    if (key === null) return;
    // The game has the key: no reload on F5, no focus move on Tab, and no
    // text for the input field.
    event.preventDefault();
    composition.commit();
    take(key);
  }, true);
}

// An on-screen keyboard's (or an input method's) text, and a paste.
// Hardware keys were taken at their keydown, which keeps them from
// arriving here too.
function listenForTypedText({ input, codeOf, ended, firstKey, ready, takeAll, composition }) {
  input.addEventListener('beforeinput', (event) => {
    // Composition runs its course in the field; its text counts at its end.
    if (!ready() || event.inputType === 'insertCompositionText' || event.inputType === 'deleteCompositionText') return;
    event.preventDefault();
    firstKey();
    const { characterKeys, named } = keyTable();
    const keys = {
      insertText: () => (composition.justEnded(event.data) ? [] : textKeys(event.data, codeOf)),
      insertReplacementText: () => textKeys(event.data ?? event.dataTransfer?.getData('text/plain'), codeOf),
      insertLineBreak: () => [characterKeys.Enter[0]],
      insertParagraph: () => [characterKeys.Enter[0]],
      deleteContentBackward: () => [characterKeys.Backspace[0]],
      deleteContentForward: () => [named.Delete[0]],
      // iOS's keyboard deletes words once its Backspace has been held a while.
      deleteWordBackward: () => [characterKeys.Backspace[0]],
      deleteWordForward: () => [named.Delete[0]],
    }[event.inputType];
    if (!keys) return;
    // A key of the keyboard acts after the text composed before it.
    if (event.inputType !== 'insertText') composition.commit();
    takeAll(keys());
  });
  document.addEventListener('paste', (event) => {
    if (!ready() || ended()) return;
    event.preventDefault();
    firstKey();
    composition.commit();
    takeAll(textKeys(event.clipboardData?.getData('text/plain') ?? '', codeOf));
  });
}

// The keys a phone's keyboard lacks, as their key events would give them.
function listenForExtraKeys({ input, codeOf, take, firstKey, ready, composition }) {
  byId('extra-keys').addEventListener('click', (event) => {
    const button = event.target.closest('button[data-key]');
    if (!button || !ready()) return;
    firstKey();
    const ctrl = button.dataset.ctrl !== undefined;
    const key = keyNumber({ key: button.dataset.key, code: ctrl ? `Key${button.dataset.key.toUpperCase()}` : '',
      ctrlKey: ctrl, shiftKey: false, altKey: false, metaKey: false }, codeOf);
    composition.commit();
    if (key !== null) take(key);
    input.focus({ preventScroll: true });
  });
}

// A tap anywhere but on a button focuses the field, which raises the
// on-screen keyboard, and takes the focus from it nowhere: a touch that
// would move the focus is not let through, while a mouse still selects text.
function keepFocusOnTaps(input, ended) {
  const onButton = (event) => event.target.closest?.('button, a');
  document.addEventListener('pointerdown', (event) => {
    if (ended() || (onButton(event) && !event.target.closest('#extra-keys'))) return;
    if (event.pointerType !== 'mouse' || event.target.closest('#extra-keys')) event.preventDefault();
  });
  document.addEventListener('click', (event) => {
    if (ended() || onButton(event) || String(window.getSelection?.() ?? '') !== '') return;
    input.focus({ preventScroll: true });
  });
}

// An input method's composition in the field: its text goes to `takeText`
// when it ends, or before a key that comes while it is still open (an
// extra key, Enter, a named key), so that the key acts after it. The field
// holds one blank, so that an on-screen keyboard's Backspace always has
// something to delete. A screen reader arriving in the field finds the
// caret after it, no selection; a moment later the blank is selected, as
// a selection has no caret to blink (a caret, however unseen, has the
// browser draw again twice a second for as long as the player thinks).
// What a browser put into the field anyway (an input it would not let the
// page cancel) has been taken already.
function trackComposition(input, takeText) {
  let composing = false;
  let text = '';
  let endTaken = false;   // the composition's text was taken before it ended
  let ended = null;       // the text of a composition that just ended
  const resetField = keepFieldBlank(input, () => composing);
  input.addEventListener('compositionstart', () => {
    composing = true;
    text = '';
    endTaken = false;
  });
  input.addEventListener('compositionupdate', (event) => { text = event.data ?? ''; });
  input.addEventListener('compositionend', (event) => {
    composing = false;
    if (!endTaken) takeText(event.data);
    endTaken = false;
    ended = event.data;
    setTimeout(() => {
      ended = null;
      resetField();
    });
  });
  input.addEventListener('input', (event) => { if (!event.isComposing && !composing) resetField(); });
  input.addEventListener('focus', resetField);
  resetField();
  return {
    // Takes the text composed so far and ends the composition: setting the
    // field's value ends it (with or without a compositionend, by browser).
    commit() {
      if (!composing) return;
      composing = false;
      endTaken = true;
      takeText(text);
      resetField();
    },
    // Whether an insertText carries the text of a composition that just
    // ended, which some browsers send after its compositionend.
    justEnded: (data) => data === ended,
  };
}

// Gives the function that puts the field's one blank back, the caret
// after it and, a moment later unless `composing()`, the blank selected.
function keepFieldBlank(input, composing) {
  let selecting = 0;
  return () => {
    input.value = ' ';
    input.setSelectionRange(1, 1);
    clearTimeout(selecting);
    selecting = setTimeout(() => {
      if (!composing() && document.activeElement === input) input.setSelectionRange(0, 1);
    }, caretMilliseconds);
  };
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
// once the screen has not changed for a few seconds (no key pressed), as
// GTK's and many terminals' cursors do (cursor-blink-timeout): each change
// of the blink draws the page again, which a browser without a GPU does in
// software, and a player thinking over an answer would pay for it in CPU
// and battery for as long as they think. In a window the player has left
// the cursor stands still, as terminal emulators show it, and the page
// sleeps; so it does for a player who asks the system for less motion.
// Gives the function that shows or hides the cursor, its blink started
// afresh.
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
// any key"), in the order the screen shows them: the rows of one frame in
// one announcement, a line each, since a reader may present announcements
// that come together in another order (Orca in Chromium puts a judgement
// before the answer it judged). While an answer is typed
// the keyboard field is named by the prompt and described by the line
// alone, with the cursor's place where it is not at the end: a reader
// presents a changed description at once, and echoes the keys itself.
function createReader(input) {
  const log = createLog();
  const answer = byId('answer');
  const fieldLabel = input.getAttribute('aria-label');
  let rowElements = [];
  let answerLine = null;  // {row, column} where the answer line began
  const rowText = (row) => rowElements[row - 1].textContent.replace(/\s+$/, '');
  const describe = (text) => { if (answer.textContent !== text) answer.textContent = text; };
  return {
    // The screen's rows, whose text is read.
    watch(elements) { rowElements = elements; },
    // Before a frame's rows: the screen was cleared, or rows 1 to 24 scrolled.
    frame(cleared, scrolled) {
      if (cleared) answerLine = null;
      const moved = log.moved(cleared, scrolled);
      if (answerLine) answerLine.row -= moved;
    },
    // After a frame: the cursor's place and the answer line's first row (0
    // while none is being edited).
    speak(row, column, answerRow) {
      if (!answerRow) answerLine = null;
      else if (!answerLine || answerLine.row !== answerRow) answerLine = { row, column };
      for (let r = 1; r < (answerRow || row); r++) log.speakRow(r, rowText(r));
      const prompt = answerLine && rowText(answerLine.row).slice(0, answerLine.column - 1).trim();
      log.speakRow(answerLine ? answerLine.row : row, answerLine ? prompt : rowText(row));
      log.announce();
      input.setAttribute('aria-label', answerLine ? prompt || 'Answer' : fieldLabel);
      describe(answerLine ? answerLineText(rowElements, answerLine, row, column) : '');
    },
    runEnded() {
      describe('');
      log.say(byId('ended-text').textContent);
      log.announce();
    },
  };
}

// The answer line from where it began, with the cursor's place (`row`,
// `column`) where it is not at the end.
function answerLineText(rowElements, start, row, column) {
  let text = '';
  for (let r = start.row; r < rows; r++) text += rowElements[r - 1].textContent.slice(r === start.row ? start.column - 1 : 0);
  text = text.replace(/\s+$/, '');
  const at = (row - start.row) * columns + column - start.column;
  return at >= text.length ? text : `${text}, on ${text[at] === ' ' ? 'a blank' : text[at]}, ${at + 1} of ${text.length}`;
}

// The live region: what each row has had announced (moved with the
// scrolls), and the announcement of a frame, gathered a line at a time.
function createLog() {
  const said = byId('said');
  let spoken = Array(rows).fill('');
  let saying = [];
  const say = (text) => { if (text) saying.push(text); };
  return {
    say,
    // Gives how many rows moved up.
    moved(cleared, scrolled) {
      if (cleared) spoken = Array(rows).fill('');
      const moved = Math.min(scrolled, rows - 1);
      if (moved > 0) spoken = [...spoken.slice(moved, rows - 1), ...Array(moved).fill(''), spoken[rows - 1]];
      return moved;
    },
    // A row is announced once, or what was added to it since.
    speakRow(row, text) {
      const before = spoken[row - 1];
      if (text === before) return;
      say(before && text.startsWith(before) ? text.slice(before.length).trim() : text);
      spoken[row - 1] = text;
    },
    announce() {
      if (!saying.length) return;
      const announcement = document.createElement('p');
      announcement.textContent = saying.join('\n');
      saying = [];
      said.appendChild(announcement);
      while (said.childElementCount > spokenLimit) said.firstElementChild.remove();
    },
  };
}

// ----- The keys a browser keeps ------------------------------------------------------
// A run in progress is guarded against a tab closed by accident (Ctrl+W is
// an ordinary character of the answer line). Full screen, by its button or
// by F11 (which the game has no use for), is where Chromium hands the page
// the keys it keeps otherwise (Ctrl+W, Ctrl+N, Ctrl+T, Ctrl+Page Down),
// once the keyboard is locked. Gives the key handler for F11.
function guardKeptKeys(input, running) {
  window.addEventListener('beforeunload', (event) => {
    if (!running()) return;
    event.preventDefault();
    event.returnValue = '';
  });
  const fullScreen = byId('full-screen');
  fullScreen.hidden = !document.fullscreenEnabled;
  const toggle = async () => {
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
  };
  fullScreen.addEventListener('click', toggle);
  return (event) => {
    const plain = !(event.ctrlKey || event.altKey || event.shiftKey || event.metaKey);
    if (event.key !== 'F11' || !plain || !document.fullscreenEnabled) return false;
    event.preventDefault();
    if (!event.repeat) toggle();
    return true;
  };
}

// ----- The page as the game reaches it -----------------------------------------------
// The screen's 25 rows of 80 cells, and the glyph of each code on them.
function createScreen(layout, reader) {
  const screen = byId('screen');
  const showCursor = createBlink(byId('cursor'));
  const rowElements = [];
  for (let row = 1; row <= rows; row++) {
    const element = document.createElement('div');
    element.dataset.row = row;
    element.textContent = ' '.repeat(columns);
    screen.appendChild(element);
    rowElements.push(element);
  }
  reader.watch(rowElements);
  let glyphs = [];
  const codes = new Map();
  return {
    codeOf: (character) => codes.get(character),
    defineGlyphs(points) {
      glyphs = Array.from(points, (point) => String.fromCodePoint(point));
      glyphs.forEach((glyph, code) => { if (code > 0 && !codes.has(glyph)) codes.set(glyph, code); });
    },
    showRow(row, cells) {
      rowElements[row - 1].textContent = Array.from(cells, (code) => glyphs[code]).join('');
    },
    showCursor(row, column, style, answerRow) {
      screen.dataset.cursorRow = row;
      screen.dataset.cursorCol = column;
      screen.dataset.cursorStyle = style;
      screen.parentElement.style.setProperty('--cursor-row', row);
      screen.parentElement.style.setProperty('--cursor-col', column);
      layout.follow(row);
      showCursor(style !== 'hidden');
      reader.speak(row, column, answerRow);
    },
  };
}

// The keys waiting for the game, oldest first, and its wait for the next.
function createKeyQueue() {
  const queue = [];
  let wakeForKey = null;
  return {
    push(key) {
      if (key === noKey || queue.length >= queueLimit) return;
      queue.push(key);
      if (!wakeForKey) return;
      const wake = wakeForKey;
      wakeForKey = null;
      wake();
    },
    takeKey() { return queue.length ? queue.shift() : noKey; },
    keyWaiting() { return queue.length > 0; },
    discardKeys() { queue.length = 0; },
    nextKey() {
      return queue.length ? Promise.resolve() : new Promise((resolve) => { wakeForKey = resolve; });
    },
  };
}

// Whether a run is under way, what the page shows for it (the extra keys
// are for a run on a touch screen), and the player's ask for a new one.
function createRuns(input, layout) {
  const touch = isTouchScreen();
  byId('bar').dataset.on = touch ? 'touch' : 'keyboard';
  let running = true;
  let wakeForRun = null;
  const show = ({ fit = true } = {}) => {
    byId('extra-keys').hidden = !(running && touch);
    byId('ended').hidden = running;
    byId('help').hidden = !running;
    if (fit) layout.fit();
  };
  return {
    running: () => running,
    show,
    startNew() {
      if (running || !wakeForRun) return;
      running = true;
      show();
      input.focus({ preventScroll: true });
      const wake = wakeForRun;
      wakeForRun = null;
      wake();
    },
    end() {
      running = false;
      show();
    },
    next: () => new Promise((resolve) => { wakeForRun = resolve; }),
  };
}

// The page is fitted again whenever its space changes, and first in the
// frame before its first paint, once, while the game starts rather than
// before it.
function fitOnChanges(layout, input) {
  const fit = () => layout.fit();
  window.addEventListener('resize', fit);
  window.visualViewport?.addEventListener('resize', fit);
  window.visualViewport?.addEventListener('scroll', fit);
  if (document.fonts) document.fonts.ready.then(() => layout.fit({ force: true }));
  requestAnimationFrame(() => {
    layout.fit();
    input.focus({ preventScroll: true });
  });
}

function createPage() {
  const input = byId('keyboard');
  const layout = createLayout({ main: document.querySelector('main'), console: byId('console'),
    measure: byId('measure'), extraKeys: byId('extra-keys') });
  const reader = createReader(input);
  const screen = createScreen(layout, reader);
  const queue = createKeyQueue();
  const runs = createRuns(input, layout);
  const bell = createBell();
  const take = (key) => {
    if (runs.running()) queue.push(key);
    else if (key === keyTable().characterKeys.Enter[0]) runs.startNew();
  };
  listenForKeys({ input, codeOf: screen.codeOf, take, ended: () => !runs.running(), firstKey: bell.allow,
    special: guardKeptKeys(input, runs.running) });
  byId('new-run').addEventListener('click', runs.startNew);
  runs.show({ fit: false });
  fitOnChanges(layout, input);
  return {
    defineGlyphs: screen.defineGlyphs,
    defineKeys(json) { defineKeys(JSON.parse(json)); },
    frame: reader.frame,
    showRow: screen.showRow,
    showCursor: screen.showCursor,
    ring: bell.ring,
    takeKey: queue.takeKey,
    keyWaiting: queue.keyWaiting,
    discardKeys: queue.discardKeys,
    nextKey: queue.nextKey,
    runEnded() {
      runs.end();
      reader.runEnded();
      byId('new-run').focus();
    },
    newRun: runs.next,
  };
}

// The game's code, compiled as it streamed in (see index.html), or else
// fetched again here, to say which file failed and how, or to compile it
// from memory where the server gave it no WebAssembly type. Gives the
// compiled module, or nothing once the page has said why not.
async function compileGame() {
  const streamed = await carryonCode;
  if (streamed) return streamed;
  let response;
  try {
    response = await fetch('carryon.wasm');
  } catch (error) {
    return carryonMissing('carryon.wasm', String(error.message || error));
  }
  if (!response.ok) return carryonMissing('carryon.wasm', `HTTP ${response.status} ${response.statusText}`.trim());
  const bytes = await response.arrayBuffer();
  // A host that answers every path with a page sends no WebAssembly.
  const magic = new Uint8Array(bytes, 0, Math.min(4, bytes.byteLength));
  if (String.fromCharCode(...magic) !== '\0asm') return carryonMissing('carryon.wasm', 'the server sent something else');
  return WebAssembly.compile(bytes);
}

// Starts the compiled game once carryon.js has run, unless the page has
// found why it cannot (see index.html), or says why: a file the server did
// not send, or a game that stopped at its start. The code compiles, and
// the page is made, meanwhile.
async function startCarryon() {
  if (carryonFailed.reason) return;
  const stopped = () => carryonFailed('stopped', 'The game could not start in this browser.');
  try {
    const compiled = compileGame();
    const page = createPage();
    await carryonScript;
    if (carryonFailed.reason) return;
    if (typeof createCarryon !== 'function') return carryonMissing('carryon.js', 'it did not define the game');
    const module = await compiled;
    if (!module) return;
    await createCarryon({
      page,
      instantiateWasm(imports, receive) {
        WebAssembly.instantiate(module, imports).then((instance) => receive(instance, module), (error) => {
          console.error(error);
          stopped();
        });
        return {};
      },
      onAbort: stopped,
    });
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
