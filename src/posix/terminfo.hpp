#pragma once
// The running terminal's description: its terminfo entry, read with
// ncurses' terminfo library (libtinfo).
//
// Why libtinfo rather than reading the compiled entry here: the entry is
// found along a search path ($TERMINFO, ~/.terminfo, $TERMINFO_DIRS, the
// system directories, by first letter or its hex code), comes in two binary
// layouts (16- and 32-bit numbers), and keeps user-defined names such as
// kLFT5 in an extended section of its own. libtinfo is the reader every
// other program on the system uses (it is part of every Debian system), so
// the game sees exactly the entry they see, with no second parser to keep
// right.
//
// setupterm is given an error pointer, so it never prints or exits, and no
// descriptor, so it never looks at the terminal itself.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "terminal/described_keys.hpp"

struct term;  // ncurses' TERMINAL

namespace carryon {

class TerminalDescription {
public:
    // Reads the entry `term` names (the value of TERM). No name, an unknown
    // name or an unreadable entry gives an empty description: every lookup
    // finds nothing, and the decoder's built-in table still serves.
    explicit TerminalDescription(std::string_view term);
    ~TerminalDescription();
    TerminalDescription(const TerminalDescription&) = delete;
    TerminalDescription& operator=(const TerminalDescription&) = delete;

    bool empty() const { return entry_ == nullptr; }
    // False where the entry says the terminal cannot place its cursor: it
    // lacks cup, or it is hardcopy (hc) or a generic line type (gn), which
    // give an empty description. True where there is no entry at all: nearly
    // every terminal today is xterm-like.
    bool addressesCursor() const { return addressesCursor_; }
    // The string capability `capability` (standard or extended name), or
    // nothing where the entry lacks it or cancels it, or where it is longer
    // than entryStringLimit (posix/terminal_mode.hpp): the run plays as if
    // the entry lacked what it could not hand back whole.
    std::optional<std::string> string(std::string_view capability) const;
    // Whether the entry has the boolean capability `capability`.
    bool flag(std::string_view capability) const;
    // The string capability `format` with its two parameters put in, as
    // tparm does (cup takes the row and the column, counted from 0); empty
    // where the string cannot take them.
    std::string withParameters(const std::string& format, int first, int second) const;
    // string() as a CapabilityLookup; valid while this object lives.
    CapabilityLookup lookup() const;

private:
    struct term* entry_ = nullptr;
    bool addressesCursor_ = true;
};

}  // namespace carryon
