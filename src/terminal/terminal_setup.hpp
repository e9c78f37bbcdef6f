#pragma once
// What the game asks of a terminal that understands cursor addressing, on
// top of drawing: the cursor keys' and the keypad's mode, the key
// reporting that tells Ctrl+Enter from Enter, what the terminal is, and its
// cursor style, to give back at the end. Pure: the caller reads the
// description and writes the bytes.
//
// The contract for the terminal adapter:
//   1. At start, once raw mode is on: write `enter`, then `queries`, tell
//      the decoder when they went out and until when their answers are
//      owed (KeyDecoder::expectReplies), and go on at once; nothing waits
//      for the answers.
//   2. Read keys as usual, through a KeyDecoder whose settings applyTo()
//      filled in (besides describedKeys, and backspace from kbs), and only
//      once `queries` went out if they do. The decoder keeps the answers
//      out of the keys whenever they come and holds those owed in
//      replies(); what is drawn after an answer uses it.
//   3. When the device attributes have come (the terminal has said what it
//      is), once: write followUpQueries(replies()), if any, and tell the
//      decoder of them as of the first.
//   4. On every way out (the normal end, a break, the signal hand-back, and
//      before stopping for a suspend): write `leave`, and, once the answers
//      are in (a cursor style, or the device attributes with none owed
//      any more), in place of the renderer's default cursor shape,
//      cursorShapeRestore(replies()) as they stand. At a normal end, while
//      answers are owed (KeyDecoder::repliesOwed), first wait for them, with
//      the keyboard still raw, so that a late answer never lands in the
//      shell's input; keys read then are dropped.
//   5. After a continue: write `enter` again (never the queries).
// A terminal that does not know one of these sequences ignores it: each is
// a well-formed CSI (a private marker, parameters, a final byte) or ESC
// with one final byte (DECKPNM), which the VT parser that xterm, the Linux
// console, tmux and every emulator below follow swallows whole when it has
// no meaning for it.
//
// The sequences:
//   smkx / rmkx    the entry's keypad transmit mode in and out: DECCKM
//                  (CSI ? 1 h), the cursor keys' mode, as the entry asks;
//                  the keypad in its normal mode (DECKPAM, ESC =, taken out
//                  of smkx, and DECKPNM, ESC >, sent at start where the
//                  entry knows the two modes, in case a program before left
//                  the other), but inside tmux and GNU screen in its
//                  application mode, as their entries ask. Seen under X:
//                  in the normal mode every emulator's keypad is the PC's,
//                  the cursor and editing keys' codes with Num Lock off and
//                  the digits and the period with it on. In the application
//                  mode st and rxvt send the VT100 keypad codes SS3 p to
//                  SS3 y for Num Lock off instead (the digits still with it
//                  on; xterm keeps the cursor codes), and xterm sends SS3 M
//                  for the keypad's Enter. tmux and GNU screen keep the
//                  terminal outside in the application mode whatever a pane
//                  asks; screen passes its keys on as they come, and tmux
//                  turns them into a normal-mode pane's keys, the codes for
//                  Num Lock off into digits and Enter into LF (Ctrl+J), so
//                  only a pane in the application mode gets them apart.
//                  The decoder is told which mode it is
//                  (DecoderSettings::applicationKeypad).
//   CSI > 4 ; 2 m  xterm's modifyOtherKeys 2 (CSI > 4 m resets it): Ctrl,
//                  Alt and Shift with any key arrive as CSI 27 ; m ; code ~.
//                  Asked of xterm (and what claims to be it) and of tmux,
//                  which passes it on when its extended-keys option is on.
//   CSI > 1 u      the kitty keyboard protocol's "disambiguate" flags,
//                  pushed (CSI < u pops them): kitty, foot, WezTerm,
//                  alacritty, ghostty. These get no modifyOtherKeys.
//   CSI c          primary device attributes, answered by every VT
//                  terminal, alone at start: what the terminal says it is
//                  decides what else it is asked, and the answers of a
//                  terminal are in the order asked, so it also ends the
//                  wait for the answers before it.
//   CSI ? 4 m      asked once the terminal has answered, where
//                  modifyOtherKeys was set: xterm answers CSI > 4 ; 2 m while
//                  the mode is on; terminals that ignore the mode (konsole,
//                  VTE, tmux) do not answer, and the decoder then reads
//                  Ctrl+H as it always was.
//   ESC P $ q SP q ESC \   DECRQSS: the cursor style, asked once the
//                  terminal has answered as a VT220 or later (CSI ? 62 and
//                  up), which takes a DCS string whole: xterm, kitty, mlterm,
//                  VTE and others answer ESC P 1 $ r n SP q ESC \, zutty an
//                  empty ESC P 0 $ r ESC \, konsole, terminology and st
//                  nothing. The Linux console and GNU screen, which print a
//                  DCS string's contents, answer as a VT102 and a VT100.
//   CSI m          SGR 0, after CSI > 4 ; 2 m and CSI ? 4 m and on the way
//                  out wherever anything was asked: terminology (1.13) takes
//                  a CSI with a private marker and the final m as the
//                  attributes it names, and would underline what follows,
//                  the shell after the game included. The game's own output
//                  has no attributes, so resetting them changes nothing else.
// Nothing of this goes to a terminal whose entry addresses the cursor in
// another language than ANSI's (vt52, adm3a, wy50, hp2621: a cup not
// beginning with CSI): it gets its own keypad strings only. Nor is anything
// asked of the Linux console and GNU screen, which have none of the
// cursor shapes the answers would tell, and answer for themselves.
//
// Every string taken from the entry is at most longestEntryString bytes:
// a longer one is taken as missing, and the entry plays as if it lacked it,
// so that everything the hand-back writes fits in what it holds.

#include <cstddef>
#include <string>
#include <string_view>

#include "terminal/described_keys.hpp"
#include "terminal/key_decoder.hpp"

namespace carryon {

// The longest string the setup takes from the terminal's description
// (smkx, rmkx, Se). The longest the machine's entries have is ansi.sysk's
// rmkx, 88 bytes.
inline constexpr std::size_t longestEntryString = 96;
// The most that TerminalSetup::leave followed by cursorShapeRestore() can
// hold: the key reporting's reset (5), rmkx, SGR 0 (3), and the cursor's
// shape (the entry's Se, or CSI n SP q).
inline constexpr std::size_t longestLeave = 5 + longestEntryString + 3 + longestEntryString;

// What the setup writes to switch the key reporting on.
inline constexpr std::string_view modifyOtherKeysRequest = "\x1b[>4;2m\x1b[m";
inline constexpr std::string_view kittyKeyboardRequest = "\x1b[>1u";

struct TerminalSetup {
    std::string enter;
    std::string queries;
    std::string leave;
    bool kittyKeyboard = false;
    bool modifyOtherKeys = false;
    // alacritty sends LF for the keypad's Enter (and for Ctrl+J, which
    // nothing there tells apart): LF is Enter there.
    bool lineFeedIsEnter = false;
    // The keypad was put in its application mode (inside a multiplexer).
    bool applicationKeypad = false;
    // The terminal calls itself xterm (PuTTY does; DecoderSettings::xtermNamed).
    bool xtermNamed = false;

    // The decoder's settings for what was asked of the terminal and what
    // its keys are known to send.
    void applyTo(DecoderSettings& keys) const;

    // What to ask once the terminal has answered `queries` with its device
    // attributes: the modifyOtherKeys level, the cursor style, then the
    // device attributes again to close them; "" where there is nothing.
    std::string followUpQueries(const TerminalReplies& replies) const;
};

// Whether an entry speaks ANSI's language: its cup begins with CSI (ESC [,
// or the 8-bit 0x9B, which the game writes as ESC [: a UTF-8 terminal takes
// no 8-bit controls), or it has no cup at all and is taken for an
// xterm-like one.
bool addressesInAnsi(const CapabilityLookup& lookup);

// From the terminal's description and TERM.
TerminalSetup terminalSetup(const CapabilityLookup& lookup, std::string_view term);

// The DECSCUSR sequence that gives the cursor its shape back: the style the
// terminal answered. A terminal that answered the device attributes but
// not the cursor style (they come in the order asked) cannot tell it:
// CSI 0 SP q, its own default (konsole's and VTE's profile cursor, the
// style tmux gives the pane, xterm's resources; st draws a block for 0, as
// for its Se). Otherwise, with nothing known, the entry's Se (xterm:
// CSI 2 SP q), or CSI 0 SP q where it has none. An entry whose cursor
// addressing is not ANSI's gets its own Se or nothing.
std::string cursorShapeRestore(const TerminalReplies& replies, const CapabilityLookup& lookup);

// Whether the player's characters are UTF-8, from the locale the environment
// names for them: LC_ALL, else LC_CTYPE, else LANG, the first one set and
// not empty, as setlocale(LC_CTYPE, "") would choose (given here, empty
// where unset). UTF-8 where that name's codeset, between '.' and '@', is
// UTF-8 in any spelling ("C.UTF-8", "en_US.utf8"); not for "C", "POSIX", a
// name without a codeset or none at all. Read from the name alone, it needs
// no locale data on the machine, and a name the machine has no locale for
// still says what the terminal shows.
bool localeIsUtf8(std::string_view lcAll, std::string_view lcCtype, std::string_view lang);

}  // namespace carryon
