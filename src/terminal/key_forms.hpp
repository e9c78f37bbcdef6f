#pragma once
// What each terminal sends for each key, as the PC key it is: the table of
// key forms the key decoder walks once its grammar has ended a sequence,
// and the keys of single bytes and of ESC with a byte. Pure lookups.
//
// A row of the table (key_forms.cpp) is one form: its introducer (CSI is
// ESC [, SS3 is ESC O), its final byte, what may stand before the final,
// the PC key, how the modifiers come (the modifier parameter m, or fixed by
// the form), and the mode of the terminal it needs. The first row that fits
// a sequence names its key; a sequence that no row fits is the unknown key,
// swallowed like any other.

#include <optional>
#include <string_view>

#include "console/text.hpp"
#include "terminal/key_decoder.hpp"

namespace carryon {

// A whole CSI or SS3 sequence, as the grammar ended it.
struct KeySequence {
    std::string_view parameters;  // its parameter and intermediate bytes
    unsigned char final = 0;
    bool ss3 = false;  // ESC O, not ESC [
    bool alt = false;  // an ESC came before it: Alt with its key (rxvt)
};

// The key of a CSI or SS3 sequence on a terminal with these settings, or
// nothing for a key let go (the kitty protocol's release event).
// `otherModeArrows`: the terminal is PuTTY, whose Ctrl+arrows are the arrows
// of the cursor-key mode not in force.
std::optional<KeyText> sequenceKey(
    const KeySequence& sequence, const DecoderSettings& settings, bool otherModeArrows);

// The mouse reports that are sequences of their own: SGR (CSI < b;x;y M or
// m) and urxvt's (CSI b;x;y M). No key has either form.
bool isMouseReport(std::string_view parameters, unsigned char final);

// The focus reports, CSI I and CSI O, that a terminal sends as its window
// gains and loses the focus where a program before turned them on (DECSET
// 1004). No key has either form.
bool isFocusReport(std::string_view parameters, unsigned char final);

// The key the terminal's description names for the bytes of a whole escape
// sequence, or `builtIn` where it names none.
KeyText describedKey(const DecoderSettings& settings, std::string_view bytes, KeyText builtIn);

// The Linux console's F1 to F5, CSI [ A to CSI [ E, with Alt when an ESC
// came before them; any other final is the unknown key.
KeyText linuxFunctionKey(unsigned char final, bool alt);

// ESC and one byte, as terminals send Alt with a key: the PC's Alt code, the
// unknown key for a control byte the PC has no code for, or nothing for a
// byte that is no key of its own (the start of a non-ASCII character).
std::optional<unsigned> altScanCodeOf(unsigned char byte, const DecoderSettings& settings);

// One byte that came alone, on a terminal that reported this modifyOtherKeys
// level, if any.
KeyText byteKey(unsigned char byte, const DecoderSettings& settings, std::optional<int> level);

// A whole UTF-8 character, if valid: its code page 437 code, or nothing.
std::optional<KeyText> characterKey(std::optional<char32_t> character);

// Where the erase character or the described Backspace is 8, the key sends
// 8 (the Linux console set so, old terminals, a stty erase ^H): 8 is then
// Backspace, and ESC 8 Alt+Backspace, whatever else could send it.
bool backspaceMayBe8(const DecoderSettings& settings);

}  // namespace carryon
