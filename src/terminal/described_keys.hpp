#pragma once
// The keys a terminal's description (its terminfo entry) names, as the PC
// keys they are: what the decoder matches before its built-in table.
//
// Read: kich1 kdch1 khome kend kcub1 kcuf1 kcuu1 kcud1 kpp knp kcbt kb2,
// kf1-kf12, the shifted keys (kIC kDC kHOM kEND kLFT kRIT kPRV kNXT, and
// ncurses' extended kUP kDN) and ncurses' extended names for the modified
// keys: the same base names with 3 (Alt), 4 (Shift+Alt), 5 (Ctrl),
// 6 (Shift+Ctrl) or 7 (Ctrl+Alt), e.g. kLFT5 for Ctrl+Left. kf13 and up are
// left to the built-in table: terminals disagree about which modified
// function key each one is.
//
// Only strings that begin with ESC are taken: a key described as a single
// control byte (kcub1=^H on some old terminals) would shadow the key that
// byte already is (Backspace), and the decoder matches only sequences.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/key_decoder.hpp"

namespace carryon {

// A capability's string, or nothing where the entry lacks it.
using CapabilityLookup = std::function<std::optional<std::string>(std::string_view capability)>;

std::vector<DescribedKey> describedKeys(const CapabilityLookup& lookup);

// A capability's string without its padding, the delays $<n>, $<n.d>,
// $<n*>, $<n/> that only tputs acts on: the game writes the strings itself,
// and a key string never arrives with them. A "$<" that is not well formed
// is kept as the characters it is.
std::string withoutPadding(std::string_view text);

// A capability's string with each 8-bit control (the bytes 0x80 to 0x9F:
// CSI 0x9B, SS3 0x8F, DCS 0x90, ST 0x9C, ...) as its 7-bit form, ESC and
// the byte less 0x40 (ESC [, ESC O, ESC P, ESC \\). Every terminal that
// takes the 8-bit forms takes the 7-bit ones, and a terminal in a UTF-8
// locale takes only those: the game writes and expects the 7-bit forms.
std::string withSevenBitControls(std::string_view text);

}  // namespace carryon
