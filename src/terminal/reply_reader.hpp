#pragma once
// The terminal's answers to the queries sent at start, as the key decoder
// finds them among the keys: which of them count, and what they tell.
// Pure, like the decoder that feeds it.

#include <cstddef>
#include <optional>
#include <string_view>

namespace carryon {

// The DECSCUSR styles the game knows and gives back: 0 (the terminal's
// own) to 6 (a steady bar).
constexpr bool knownCursorStyle(int style) { return style >= 0 && style <= 6; }

// What the terminal answered to the queries sent at start.
struct TerminalReplies {
    // The DECSCUSR value (0 to 6) of DECRQSS's answer for the cursor
    // style, when the terminal gave one.
    std::optional<int> cursorStyle;
    // A primary device attributes reply (CSI ? ... c) has come: every
    // answer to queries sent before it has come too.
    bool deviceAttributes = false;
    // The modifyOtherKeys level the terminal reported (CSI > 4 ; n m, the
    // answer to CSI ? 4 m). Terminals that take the request but ignore it
    // (konsole, VTE, tmux) do not answer, so this is the only proof that
    // Ctrl+H no longer arrives as a bare 8.
    std::optional<int> modifyOtherKeys;
};

class ReplyReader {
public:
    // `queried`: the queries went out, so their answers are owed until the
    // device attributes come. `levelAsked`: modifyOtherKeys was asked for,
    // so its level's answer is owed too.
    ReplyReader(bool queried, bool levelAsked) : queried_(queried), levelAsked_(levelAsked) {}

    // A whole CSI sequence with a private marker (its parameters begin
    // with it): whether it is one of the answers terminals give, which are
    // never keys. One that is owed is taken in.
    bool takeSequence(std::string_view parameters, unsigned char final);
    // A whole string: `content` is as much of it as was kept, `length` its
    // whole length. A DCS answer that is owed is taken in.
    void takeString(unsigned char introducer, std::string_view content, std::size_t length);

    // Whether answers are still owed: the device attributes, which the
    // terminal sends after the others, have not come.
    bool owed() const { return queried_ && !replies_.deviceAttributes; }
    const TerminalReplies& replies() const { return replies_; }

private:
    bool queried_;
    bool levelAsked_;
    bool styleAnswered_ = false;  // the cursor style's answer came, valid or not
    TerminalReplies replies_;
};

} // namespace carryon
