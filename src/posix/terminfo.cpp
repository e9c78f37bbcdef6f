#include "posix/terminfo.hpp"

#include <string>

#include "posix/terminal_mode.hpp"

// term.h defines many short macros (lines, columns, tab, ...): it comes last
// and only here.
#include <curses.h>
#include <term.h>

namespace carryon {

TerminalDescription::TerminalDescription(std::string_view term) {
    if (term.empty()) return;
    const std::string name(term);
    // With no current entry, setupterm reads afresh rather than hand back
    // an entry someone else holds.
    TERMINAL* const before = set_curterm(nullptr);
    // setupterm copies the names of every entry it reads into ttytype,
    // also of one it then refuses.
    ttytype[0] = '\0';
    int error = 0;
    const bool usable = setupterm(name.c_str(), -1, &error) == OK && error == 1;
    if (usable) {
        entry_ = cur_term;
        addressesCursor_ = string("cup").has_value();
    } else {
        // A hardcopy (hc) or generic (gn) entry is read and then refused;
        // setupterm may leave it as the current entry, now ours to delete.
        if (cur_term != nullptr) del_curterm(cur_term);
        addressesCursor_ = ttytype[0] == '\0';
    }
    // setupterm makes the entry it read the current one; the library's own
    // current entry is left as it was for anyone else.
    set_curterm(before);
}

TerminalDescription::~TerminalDescription() {
    if (entry_ != nullptr) del_curterm(entry_);
}

namespace {

// `get` (tigetstr or tigetflag) for `capability` in `entry`; the library's
// current entry is left as it was.
template <typename Get> auto capabilityIn(TERMINAL* entry, std::string_view capability, Get get) {
    TERMINAL* const before = set_curterm(entry);
    const std::string name(capability);
    const auto value = get(name.c_str());
    set_curterm(before);
    return value;
}

}  // namespace

std::optional<std::string> TerminalDescription::string(std::string_view capability) const {
    if (entry_ == nullptr) return std::nullopt;
    const char* const value = capabilityIn(entry_, capability, tigetstr);
    // Absent or cancelled: null; not a string capability at all: -1.
    // NOLINTNEXTLINE(performance-no-int-to-ptr): the library's own mark for "not a string"
    if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return std::nullopt;
    std::string text = withSevenBitControls(withoutPadding(value));
    if (text.size() > entryStringLimit) return std::nullopt;
    return text;
}

bool TerminalDescription::flag(std::string_view capability) const {
    if (entry_ == nullptr) return false;
    // Absent: 0; not a boolean capability at all: -1.
    return capabilityIn(entry_, capability, tigetflag) > 0;
}

std::string TerminalDescription::withParameters(const std::string& format, int first, int second) const {
    TERMINAL* const before = set_curterm(entry_);
    const char* const value = tiparm(format.c_str(), first, second);
    std::string result = value == nullptr ? std::string() : std::string(value);
    set_curterm(before);
    return result;
}

CapabilityLookup TerminalDescription::lookup() const {
    return [this](std::string_view capability) { return string(capability); };
}

}  // namespace carryon
