#pragma once
// What the game asks of a terminal that understands cursor addressing, on
// top of drawing: the keypad mode its description asks for, the key
// reporting that tells Ctrl+Enter from Enter, and its cursor style, to give
// back at the end. Pure: the caller reads the description and writes the
// bytes.
//
// The contract for the terminal adapter:
//   1. At start, once raw mode is on: write `enter`, then `queries`, and go
//      on at once; nothing waits for the answers.
//   2. Read keys as usual, through a KeyDecoder built with
//      DecoderSettings::kittyKeyboard = kittyKeyboard, modifyOtherKeys =
//      modifyOtherKeys (and describedKeys, and backspace from kbs). The
//      decoder keeps the answers out of the keys whenever they come and
//      holds them in replies(); what is drawn after an answer uses it.
//   3. On every way out (the normal end, a break, the signal hand-back, and
//      before stopping for a suspend): write `leave`, and in place of the
//      renderer's default cursor shape, cursorShapeRestore(replies()) as
//      they stand. At a normal end, if `queries` went out and the device
//      attributes answer has not come, first wait for it, with the keyboard
//      still raw, until some 1.5 s after the queries went out (after a
//      longer run not at all: a terminal silent that long never answers),
//      so that a late answer never lands in the shell's input; keys read
//      then, and what the input holds when the wait ends, are dropped.
//   4. After a continue: write `enter` again (never `queries`).
// A terminal that does not know one of these sequences ignores it: each is
// a well-formed CSI (a private marker, parameters, a final byte), which
// the VT parser that xterm, the Linux console, tmux and every emulator
// below follow swallows whole when it has no meaning for it.
//
// The sequences:
//   smkx / rmkx    the entry's keypad transmit mode in and out (st, xterm:
//                  CSI ? 1 h ESC =); the decoder takes both modes' keys.
//                  Not for rxvt, whose application keypad cannot tell its
//                  Insert and Delete from its 0 and period.
//   CSI > 4 ; 2 m  xterm's modifyOtherKeys 2 (CSI > 4 m resets it): Ctrl,
//                  Alt and Shift with any key arrive as CSI 27 ; m ; code ~.
//                  Asked of xterm (and what claims to be it) and of tmux,
//                  which passes it on when its extended-keys option is on.
//   CSI > 1 u      the kitty keyboard protocol's "disambiguate" flags,
//                  pushed (CSI < u pops them): kitty, foot, WezTerm,
//                  alacritty, ghostty. These get no modifyOtherKeys.
//   ESC P $ q SP q ESC \   DECRQSS: the cursor style, answered by xterm,
//                  kitty and others as ESC P 1 $ r n SP q ESC \.
//   CSI ? 4 m      sent right after it, so again after a continue: xterm
//                  answers CSI > 4 ; 2 m while the mode is on; terminals
//                  that ignore the mode (konsole, VTE, tmux) do not answer,
//                  and the decoder then reads Ctrl+H as it always was.
//   CSI c          primary device attributes, answered by every VT
//                  terminal: it ends the wait for the answers before it.
// The queries go only to terminals known to take a DCS string whole (by
// TERM, or an entry that has DECSCUSR, Ss): the Linux console and GNU
// screen print its contents, and an unknown terminal might.

#include <string>
#include <string_view>

#include "terminal/described_keys.hpp"
#include "terminal/key_decoder.hpp"

namespace carryon {

struct TerminalSetup {
    std::string enter;
    std::string queries;
    std::string leave;
    bool kittyKeyboard = false;
    bool modifyOtherKeys = false;
};

// From the terminal's description and TERM.
TerminalSetup terminalSetup(const CapabilityLookup& lookup, std::string_view term);

// The DECSCUSR sequence that gives the cursor its shape back: the style the
// terminal answered; otherwise the entry's Se (xterm: CSI 2 SP q); CSI 0 SP q
// (the terminal's own default) only where nothing better is known.
std::string cursorShapeRestore(const TerminalReplies& replies, const CapabilityLookup& lookup);

} // namespace carryon
