// The page's key mapping (src/web/keys.js) alone, under node: key events
// and typed text to the game's key numbers, with the table the compiled
// game hands the page (CARRYON_KEY_TABLE names the program that prints it).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { test } from 'node:test';
import { defineKeys, keyNumber, noKey, textKeys, typedNumber } from '../../src/web/keys.js';

const table = JSON.parse(execFileSync(process.env.CARRYON_KEY_TABLE || 'build/page_key_table', { encoding: 'utf8' }));
defineKeys(table);
// No key is the compiled game's number for it.
assert.equal(noKey, -1);
const scan = (n) => 256 + n;

// Code page 437 for the characters these tests type (the page has all 255).
const page = new Map(Object.entries({
  a: 97, x: 120, ' ': 32, é: 130, '╬': 206, '⌂': 127, '\u00a0': 255,
  '☺': 1, '♥': 3, '•': 7, '♪': 13, '¶': 20, '§': 21, '←': 27,
}));
const codeOf = (character) => page.get(character);

// A keydown as Chromium reports it: 'Control+Alt+KeyA' style names.
function keydown(name, key, extra = {}) {
  const parts = name.split('+');
  const code = parts.pop();
  return {
    key, code, ctrlKey: parts.includes('Control'), altKey: parts.includes('Alt'),
    shiftKey: parts.includes('Shift'), metaKey: parts.includes('Meta'), keyCode: 0, isComposing: false,
    getModifierState: (modifier) => modifier === 'AltGraph' && Boolean(extra.altGraph),
    ...extra,
  };
}

test('a typed character enters only where its code is an ordinary character of the line', () => {
  const cases = [
    // character, key number: the page's pictures for codes below 32 and
    // characters it lacks are taken from the browser but give no key.
    ['a', 97], ['é', 130], ['╬', 206], ['⌂', 127], ['\u00a0', 255],
    ['§', noKey], ['¶', noKey], ['•', noKey], ['←', noKey], ['♪', noKey], ['♥', noKey], ['☺', noKey],
    ['€', noKey], ['中', noKey], ['😀', noKey],
  ];
  for (const [character, expected] of cases) {
    assert.equal(typedNumber(character, codeOf), expected, character);
    assert.equal(keyNumber(keydown('Unknown', character), codeOf), expected, `keydown ${character}`);
  }
  // AltGr types what it shows: AltGr+Z on a German layout is ←, not Esc.
  assert.equal(keyNumber(keydown('Control+Alt+KeyZ', '←', { altGraph: true }), codeOf), noKey);
  assert.equal(keyNumber(keydown('Control+Alt+KeyE', 'é', { altGraph: true }), codeOf), 130);
});

test('commands come only from keys: Ctrl with a letter, Enter, Esc and the named keys', () => {
  const cases = [
    ['Control+KeyA', 'a', 1], ['Control+KeyW', 'w', 23], ['Control+Shift+KeyZ', 'Z', 26],
    ['Control+KeyC', 'c', 3], ['Control+Pause', 'Pause', table.ctrlBreak],
    ['Enter', 'Enter', 13], ['Control+Enter', 'Enter', 10], ['Escape', 'Escape', 27], ['Backspace', 'Backspace', 8],
    ['Control+BracketRight', ']', 29], ['Control+Digit2', '2', table.ctrl['2']],
    ['Shift+F1', 'F1', table.named.F1[1]], ['Control+ArrowLeft', 'ArrowLeft', table.named.ArrowLeft[2]],
    ['Alt+ArrowLeft', 'ArrowLeft', table.named.ArrowLeft[3]], ['Shift+Tab', 'Tab', table.characterKeys.Tab[1]],
    // WebKitGTK's Shift+Tab and keys of its like, named by their place alone.
    ['Shift+Tab', 'Unidentified', table.characterKeys.Tab[1]], ['Control+Home', 'Unidentified', table.named.Home[2]],
    // Alt goes by the key's place, whatever the layout types there.
    ['Alt+KeyQ', 'a', table.alt.q], ['Alt+Digit1', '&', table.alt['1']],
    // The PC has no code for Ctrl+Alt with a key, but for Enter, Tab,
    // Backspace and Esc Ctrl counts before Alt, and Ctrl or Alt before
    // Shift, as the terminal edition's decoder gives them.
    ['Control+Alt+Home', 'Home', table.unknown], ['Control+Alt+KeyX', 'x', table.unknown],
    ['Control+Digit1', '1', table.unknown], ['Control+Alt+Enter', 'Enter', 10],
    ['Control+Alt+Tab', 'Tab', table.characterKeys.Tab[2]], ['Alt+Shift+Tab', 'Tab', table.characterKeys.Tab[3]],
    ['Control+Shift+Tab', 'Tab', table.characterKeys.Tab[2]], ['Control+Shift+ArrowLeft', 'ArrowLeft', table.named.ArrowLeft[2]],
    ['Alt+Shift+ArrowLeft', 'ArrowLeft', table.named.ArrowLeft[3]],
  ];
  for (const [name, key, expected] of cases) {
    assert.notEqual(expected, undefined, name);
    assert.equal(keyNumber(keydown(name, key), codeOf), expected, name);
  }
  // A key an input method leaves to the page while it composes is the key.
  assert.equal(keyNumber(keydown('ArrowLeft', 'ArrowLeft', { isComposing: true }), codeOf), table.named.ArrowLeft[0]);
});

test('the browser keeps its zoom, its paste, the system keys and an input method\'s keys', () => {
  const kept = [
    keydown('Control+Equal', '='), keydown('Control+Digit0', '0'), keydown('Control+Shift+KeyV', 'V'),
    keydown('Meta+KeyA', 'a'), keydown('PrintScreen', 'PrintScreen'), keydown('Shift', 'Shift'),
    // Android's keyboards: the text follows in input events.
    keydown('Unidentified', 'Unidentified', { keyCode: 229 }), keydown('KeyA', 'a', { keyCode: 229 }),
    keydown('Enter', 'Enter', { isComposing: true, keyCode: 229 }), keydown('Unknown', 'Dead'),
  ];
  for (const event of kept) assert.equal(keyNumber(event, codeOf), null, `${event.code} ${event.key}`);
});

test('text typed at once: line breaks are Enter, tabs Tab, other controls and pictures nothing', () => {
  const cases = [
    ['ax', [97, 120]], ['a\r\nx', [97, 13, 120]], ['a\rx\n', [97, 13, 120, 13]], ['a\tx', [97, 9, 120]],
    ['§a←x♪', [97, 120]], ['\u0003\u001b\u0000a\u007f', [97]], ['', []], [undefined, []], ['é€é', [130, 130]],
  ];
  for (const [text, expected] of cases) assert.deepEqual(textKeys(text, codeOf), expected, JSON.stringify(text));
});
