'use strict';
// The browser's key events as the PC's keyboard gives them. A key becomes a
// number: 1 to 255 for a key that produces that character code, or
// scanKey(n) = 256 + n for a key that produces none and has the PC scan
// code n (Ctrl+Break has 0). null means the game does not see the key and
// the browser may keep it.

const scanKey = (code) => 256 + code;
// A combination the PC's keyboard gives no code for: the answer line beeps.
const unknownKey = scanKey(255);

// Keys that produce no character, by the event's `key` (so that the numeric
// keypad without Num Lock gives its arrows' codes): scan codes plain, with
// Shift, with Ctrl, with Alt.
const namedScans = {
  Home: [71, 71, 119, 151],       ArrowUp: [72, 72, 141, 152],
  PageUp: [73, 73, 132, 153],     ArrowLeft: [75, 75, 115, 155],
  Clear: [76, 76, 143, 255],      ArrowRight: [77, 77, 116, 157],
  End: [79, 79, 117, 159],        ArrowDown: [80, 80, 145, 160],
  PageDown: [81, 81, 118, 161],   Insert: [82, 82, 146, 162],
  Delete: [83, 83, 147, 163],
  F11: [133, 135, 137, 139],      F12: [134, 136, 138, 140],
};
for (let n = 1; n <= 10; n++) namedScans['F' + n] = [58 + n, 83 + n, 93 + n, 103 + n];

// Keys that produce a control character or a blank: their key numbers
// plain, with Shift, with Ctrl, with Alt.
const namedChars = {
  Enter: [13, 13, 10, scanKey(28)],
  Backspace: [8, 8, 127, scanKey(14)],
  Escape: [27, 27, 27, scanKey(1)],
  Tab: [9, scanKey(15), scanKey(148), scanKey(165)],
  ' ': [32, 32, 32, 32],
};

// Alt with a character key gives the key's scan code, by its place on the
// keyboard (the event's `code`).
const altScans = {};
['KeyQ', 'KeyW', 'KeyE', 'KeyR', 'KeyT', 'KeyY', 'KeyU', 'KeyI', 'KeyO', 'KeyP'].forEach((c, i) => { altScans[c] = 16 + i; });
['KeyA', 'KeyS', 'KeyD', 'KeyF', 'KeyG', 'KeyH', 'KeyJ', 'KeyK', 'KeyL'].forEach((c, i) => { altScans[c] = 30 + i; });
['KeyZ', 'KeyX', 'KeyC', 'KeyV', 'KeyB', 'KeyN', 'KeyM'].forEach((c, i) => { altScans[c] = 44 + i; });
['Digit1', 'Digit2', 'Digit3', 'Digit4', 'Digit5', 'Digit6', 'Digit7', 'Digit8', 'Digit9', 'Digit0'].forEach((c, i) => { altScans[c] = 120 + i; });
Object.assign(altScans, {
  Minus: 130, Equal: 131, BracketLeft: 26, BracketRight: 27, Semicolon: 39, Quote: 40,
  Backquote: 41, Backslash: 43, Comma: 51, Period: 52, Slash: 53,
});

// Ctrl with a key that is not a letter, by its place on the keyboard.
const ctrlCodes = {
  BracketLeft: 27, Backslash: 28, BracketRight: 29, Digit6: 30, Minus: 31,
  Digit2: scanKey(3),
};
// Ctrl with these is the browser's zoom: it keeps them.
const browserZoom = new Set(['Equal', 'Digit0', 'NumpadAdd', 'NumpadSubtract']);

// Which of a key's four numbers a combination gives: Alt before Ctrl
// before Shift.
function modifierColumn(shift, ctrl, alt) {
  if (alt) return 3;
  if (ctrl) return 2;
  return shift ? 1 : 0;
}

function ctrlLetter(event) {
  const letter = /^[a-zA-Z]$/.test(event.key) ? event.key
    : /^Key[A-Z]$/.test(event.code) ? event.code.slice(3) : null;
  return letter && letter.toUpperCase().charCodeAt(0) - 64;
}

// The key number of a keydown event, or null. `codeOfCharacter` gives the
// code page 437 code of a typed Unicode character, or undefined.
function keyNumber(event, codeOfCharacter) {
  if (event.metaKey || event.isComposing) return null;
  // AltGr (Ctrl and Alt on some systems) types the character it shows.
  const altGraph = event.getModifierState && event.getModifierState('AltGraph');
  const ctrl = event.ctrlKey && !altGraph;
  const alt = event.altKey && !altGraph;
  if ((event.code === 'Pause' || event.key === 'Cancel') && ctrl) return scanKey(0);
  const scans = namedScans[event.key];
  if (scans) return scanKey(scans[modifierColumn(event.shiftKey, event.ctrlKey, event.altKey)]);
  const chars = namedChars[event.key];
  if (chars) return chars[modifierColumn(event.shiftKey, ctrl, alt)];
  if (alt) return altScans[event.code] !== undefined ? scanKey(altScans[event.code]) : single(event.key) ? unknownKey : null;
  if (ctrl) {
    if (browserZoom.has(event.code)) return null;
    if (ctrlCodes[event.code] !== undefined) return ctrlCodes[event.code];
    const letter = ctrlLetter(event);
    if (letter) return letter;
    return single(event.key) ? unknownKey : null;
  }
  if (!single(event.key)) return null;
  const code = codeOfCharacter(event.key);
  return code === undefined ? null : code;
}

// Whether `key` is one typed character rather than a key's name.
function single(key) {
  return typeof key === 'string' && key.length > 0 && [...key].length === 1;
}
