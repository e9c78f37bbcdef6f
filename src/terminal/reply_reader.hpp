#pragma once
// The terminal's answers to the queries sent at start, as the key decoder
// finds them among the keys: which of them count, and what they tell.
// Pure, like the decoder that feeds it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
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
    // The first device attributes reply's parameters, after the ?: its
    // conformance level, then its attributes ("64;1;2;6;9;15;22", "6").
    std::string attributes;
    // The modifyOtherKeys level the terminal reported (CSI > 4 ; n m, the
    // answer to CSI ? 4 m). Terminals that take the request but ignore it
    // (konsole, VTE, tmux) do not answer, so this is the only proof that
    // Ctrl+H no longer arrives as a bare 8.
    std::optional<int> modifyOtherKeys;
};

// When a reply's bytes came: its ESC, and the longest gap between two
// reads that carried its bytes.
struct ReplyTiming {
    std::int64_t start = 0;
    std::int64_t gap = 0;
};

class ReplyReader {
public:
    using Millis = std::int64_t;
    // The wait between the bytes of one key on a local terminal, and the
    // longest a link can make it (readline's wait for the rest of a key).
    static constexpr Millis localWait = 50;
    static constexpr Millis longestWait = 500;

    // `queried`: queries went out before the first byte, so their answers
    // are owed until the device attributes come, with no deadline.
    // `levelAsked`: modifyOtherKeys was asked for, so its level's answer is
    // owed too.
    ReplyReader(bool queried, bool levelAsked) : awaiting_(queried), levelAsked_(levelAsked) {}

    // Queries went out at `sentAt`, closed by the device attributes; their
    // answers are owed until `until`.
    void expect(Millis sentAt, Millis until);

    // A whole CSI sequence with a private marker (its parameters begin
    // with it), ended at `now`: whether it is one of the answers terminals
    // give, which are never keys. One that is owed is taken in.
    bool takeSequence(std::string_view parameters, unsigned char final, Millis now, ReplyTiming timing);
    // A whole string: `content` is as much of it as was kept, `length` its
    // whole length. A DCS answer that is owed is taken in.
    void takeString(unsigned char introducer, std::string_view content, std::size_t length, Millis now,
        ReplyTiming timing);

    // Whether answers are still owed at `now`: the device attributes that
    // close the latest queries have not come, nor has their deadline.
    bool owed(Millis now) const { return awaiting_ && (!until_ || now < *until_); }
    // The deadline of the answers owed, where one was given.
    std::optional<Millis> deadline() const { return until_; }
    // The longest gap between the bytes of one key that the link, as its
    // answers showed it, can make: their round trip, and four times the
    // longest gap inside one of them (a terminal writes an answer at once,
    // so a gap in it is the link's, and the few answers seen are a small
    // sample of the splits it makes); localWait to longestWait.
    Millis linkWait() const;

    const TerminalReplies& replies() const { return replies_; }
    // How many answers were taken in so far.
    std::size_t taken() const { return taken_; }

private:
    // A reply taken in: what it shows of the link, and one more taken.
    void took(ReplyTiming timing);

    bool awaiting_;
    bool levelAsked_;
    bool styleAnswered_ = false;  // the cursor style's answer came, valid or not
    std::optional<Millis> until_;
    Millis sentAt_ = 0;
    bool timed_ = false;  // the latest queries' first answer has come
    Millis roundTrip_ = 0;
    Millis replyGap_ = 0;
    std::size_t taken_ = 0;
    TerminalReplies replies_;
};

}  // namespace carryon
