'use strict';
// The page of carryon: the text screen the compiled game draws on, the key
// queue it reads, the bell, and the offer of a new run when a run ends. The
// game reaches all of it as Module.page (see page_console.cpp).

const columns = 80;
const rows = 25;
// A hostile flood of keys cannot grow the queue without bound.
const queueLimit = 4096;

function createPage() {
  const screen = document.getElementById('screen');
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
  let audio = null;

  function enqueue(key) {
    if (queue.length >= queueLimit) return;
    queue.push(key);
    if (wakeForKey) {
      const wake = wakeForKey;
      wakeForKey = null;
      wake();
    }
  }

  function startNewRun() {
    if (running || !wakeForRun) return;
    running = true;
    document.getElementById('ended').hidden = true;
    document.getElementById('help').hidden = false;
    const wake = wakeForRun;
    wakeForRun = null;
    wake();
  }

  // A short tone for each bell; browsers allow sound only after a key.
  function ring(times) {
    if (!audio) return;
    const start = audio.currentTime;
    for (let i = 0; i < Math.min(times, 8); i++) {
      const tone = audio.createOscillator();
      const gain = audio.createGain();
      tone.type = 'square';
      tone.frequency.value = 800;
      gain.gain.value = 0.05;
      tone.connect(gain).connect(audio.destination);
      tone.start(start + i * 0.15);
      tone.stop(start + i * 0.15 + 0.1);
    }
  }

  function onKeyDown(event) {
    if (!audio && window.AudioContext) audio = new AudioContext();
    if (!running) {
      if (event.key === 'Enter' && !event.repeat) {
        event.preventDefault();
        startNewRun();
      }
      return;
    }
    const key = keyNumber(event, (ch) => codes.get(ch));
    if (key === null) return;
    // The game has the key: no reload on F5, no focus move on Tab.
    event.preventDefault();
    enqueue(key);
  }

  window.addEventListener('keydown', onKeyDown, true);
  document.getElementById('new-run').addEventListener('click', startNewRun);
  fitToWindow(screen);
  window.addEventListener('resize', () => fitToWindow(screen));
  if (document.fonts) document.fonts.ready.then(() => fitToWindow(screen));

  return {
    defineGlyphs(points) {
      glyphs = Array.from(points, (point) => String.fromCodePoint(point));
      glyphs.forEach((glyph, code) => { if (code > 0 && !codes.has(glyph)) codes.set(glyph, code); });
    },
    showRow(row, cells) {
      rowElements[row - 1].textContent = Array.from(cells, (code) => glyphs[code]).join('');
    },
    showCursor(row, column, style) {
      screen.dataset.cursorRow = row;
      screen.dataset.cursorCol = column;
      screen.dataset.cursorStyle = style;
      screen.style.setProperty('--cursor-row', row);
      screen.style.setProperty('--cursor-col', column);
    },
    ring,
    takeKey() { return queue.length ? queue.shift() : -1; },
    keyWaiting() { return queue.length > 0; },
    discardKeys() { queue.length = 0; },
    nextKey() {
      return queue.length ? Promise.resolve() : new Promise((resolve) => { wakeForKey = resolve; });
    },
    runEnded() {
      running = false;
      document.getElementById('help').hidden = true;
      document.getElementById('ended').hidden = false;
    },
    newRun() { return new Promise((resolve) => { wakeForRun = resolve; }); },
  };
}

// The largest whole-pixel font at which 80 x 25 cells and the bar below fit
// the window, with each row a whole number of pixels high.
function fitToWindow(screen) {
  const probeSize = 100;
  const probe = document.createElement('span');
  probe.style.cssText = `font-size:${probeSize}px;line-height:normal;position:absolute;visibility:hidden`;
  probe.textContent = '\u2588'.repeat(10);
  screen.appendChild(probe);
  const box = probe.getBoundingClientRect();
  screen.removeChild(probe);
  const cellWidth = box.width / 10 / probeSize;
  const cellHeight = box.height / probeSize;
  const bar = document.getElementById('bar').getBoundingClientRect().height + 8;
  const size = Math.max(4, Math.floor(Math.min(window.innerWidth / (columns * cellWidth),
                                                (window.innerHeight - bar) / (rows * cellHeight))));
  screen.style.fontSize = size + 'px';
  screen.style.setProperty('--cell-h', Math.floor(size * cellHeight) + 'px');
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
