#pragma once
// The three characters of an X10 mouse report after its CSI M, read a byte
// at a time across as many reads as the link splits them into: bytes from
// 32 up, or with UTF-8 coordinates (mode 1005) a two-byte UTF-8 character
// for each value past 95. A control byte among them shows that the CSI M
// was no report but a key (st's Ctrl+Delete), and what came after it was
// typed.

#include <string>

#include "terminal/utf8_input.hpp"

namespace carryon {

class X10Report {
public:
    enum class Step {
        more,         // the byte was taken; more are to come
        whole,        // the byte ended the report
        wholeBefore,  // the report ended before the byte, which is read afresh
        none,         // no report: the byte and those held are read afresh
    };

    void start() {
        left_ = 3;
        lead_ = false;
        held_.clear();
    }

    Step add(unsigned char byte, bool utf8) {
        if (lead_ && utf8 && isContinuation(byte)) return take(byte);
        if (lead_ && --left_ == 0) return Step::wholeBefore;  // the lead was a byte of its own
        lead_ = false;
        if (byte < 0x20) return Step::none;
        if (utf8 && utf8Continuations(byte) == 1) {
            lead_ = true;
            held_.push_back(static_cast<char>(byte));
            return Step::more;
        }
        return take(byte);
    }

    // The bytes stopped: whether what came is a whole report (its last
    // character a byte that could also have led a two-byte one).
    bool wholeAtEnd() const { return left_ == 1 && lead_; }

    // The bytes taken after the CSI M.
    const std::string& held() const { return held_; }

private:
    Step take(unsigned char byte) {
        held_.push_back(static_cast<char>(byte));
        lead_ = false;
        return --left_ == 0 ? Step::whole : Step::more;
    }

    int left_ = 0;       // characters still to come
    bool lead_ = false;  // the last byte may lead a two-byte character
    std::string held_;
};

}  // namespace carryon
