// The browser's key events and typed text as the PC's keyboard gives them.
// A key becomes a number: 1 to 255 for a key that produces that character
// code, 256 + n for a key that produces none and has the PC scan code n
// (Ctrl+Break has 0). null means the game does not see the key and the
// browser may keep it; noKey that there is no key: the game takes the
// event and the PC's keyboard gives nothing for it (and the page's queue
// gives noKey when it is empty).
//
// The codes themselves, noKey's too, come from the compiled game
// (page_keys.cpp), which takes them from the console's own tables:
// defineKeys must be called before the first key.

export let noKey;

let table = null;

export function defineKeys(keyTable) {
  table = keyTable;
  noKey = keyTable.noKey;
}

export function keyTable() {
  return table;
}

// The character the US layout gives the key at a place on the keyboard
// (the event's `code`): the names Alt and Ctrl combinations go by.
const signs = {
  Minus: '-', Equal: '=', BracketLeft: '[', BracketRight: ']', Semicolon: ';', Quote: "'",
  Backquote: '`', Backslash: '\\', Comma: ',', Period: '.', Slash: '/',
};
function placeCharacter(code) {
  if (/^Key[A-Z]$/.test(code)) return code.slice(3).toLowerCase();
  if (/^Digit[0-9]$/.test(code)) return code.slice(5);
  return signs[code];
}

// Ctrl with these is the browser's zoom, and Ctrl+Shift+V its paste (as in
// a terminal emulator): it keeps them.
const browserKeys = new Set(['Equal', 'Digit0', 'NumpadAdd', 'NumpadSubtract']);

// Which of a key's four numbers (plain, Shift, Ctrl, Alt) a combination
// gives: Ctrl before Alt before Shift.
function modifierColumn(shift, ctrl, alt) {
  if (ctrl) return 2;
  if (alt) return 3;
  return shift ? 1 : 0;
}

function ctrlLetter(event) {
  const letter = /^[a-zA-Z]$/.test(event.key) ? event.key
    : /^Key[A-Z]$/.test(event.code) ? event.code.slice(3) : null;
  return letter && letter.toUpperCase().charCodeAt(0) - 64;
}

// Whether `key` is one typed character rather than a key's name.
function single(key) {
  return typeof key === 'string' && key.length > 0 && [...key].length === 1;
}

// A typed character: its code page 437 code where that is an ordinary
// character of the answer line (32 to 255), else nothing, as the terminal
// edition does: a character the page lacks, or one of the page's pictures
// for the control codes (§ is 21, ♪ 13), neither enters nor acts, so that
// typing it never runs a command. `codeOfCharacter` gives the code page 437
// code of a Unicode character, or undefined.
export function typedNumber(character, codeOfCharacter) {
  const code = codeOfCharacter(character);
  return code >= 32 && code <= 255 ? code : noKey;
}

// The keys of a text typed at once (an on-screen keyboard's word, composed
// text, a paste), as a terminal types it: each character by typedNumber, a
// line break as Enter and a tab as Tab (as terminal emulators paste them);
// other control characters are dropped.
export function textKeys(text, codeOfCharacter) {
  const keys = [];
  for (const character of String(text ?? '').replace(/\r\n?/g, '\n')) {
    const key = character === '\n' ? table.characterKeys.Enter[0]
      : character === '\t' ? table.characterKeys.Tab[0]
        : typedNumber(character, codeOfCharacter);
    if (key !== noKey) keys.push(key);
  }
  return keys;
}

// The key number of a keydown event, or null, or noKey.
export function keyNumber(event, codeOfCharacter) {
  // The keys an input method takes (keyCode 229, Android's "Unidentified"
  // among them) bring their text in input and composition events. A key it
  // leaves to the page while it composes is the page's key as ever, which
  // the page carries out after the text composed so far.
  if (event.metaKey || event.keyCode === 229) return null;
  // AltGr (Ctrl and Alt on some systems) types the character it shows.
  const altGraph = event.getModifierState && event.getModifierState('AltGraph');
  const ctrl = event.ctrlKey && !altGraph;
  const alt = event.altKey && !altGraph;
  if ((event.code === 'Pause' || event.key === 'Cancel') && ctrl) return table.ctrlBreak;
  // WebKitGTK names Shift+Tab (the system's ISO_Left_Tab) by its place alone.
  const name = event.key === 'Unidentified' ? event.code : event.key;
  const named = table.named[name];
  if (named) {
    // The PC has no code for Ctrl+Alt with these keys.
    if (event.ctrlKey && event.altKey) return table.unknown;
    return named[modifierColumn(event.shiftKey, event.ctrlKey, event.altKey)];
  }
  const characterKey = table.characterKeys[name];
  if (characterKey) return characterKey[modifierColumn(event.shiftKey, ctrl, alt)];
  if (ctrl && alt) return single(event.key) ? table.unknown : null;
  if (alt) {
    const scan = table.alt[placeCharacter(event.code)];
    return scan !== undefined ? scan : single(event.key) ? table.unknown : null;
  }
  if (ctrl) {
    if (browserKeys.has(event.code) || (event.shiftKey && event.code === 'KeyV')) return null;
    const sign = table.ctrl[placeCharacter(event.code)];
    if (sign !== undefined) return sign;
    const letter = ctrlLetter(event);
    if (letter) return letter;
    return single(event.key) ? table.unknown : null;
  }
  if (!single(event.key)) return null;
  return typedNumber(event.key, codeOfCharacter);
}
