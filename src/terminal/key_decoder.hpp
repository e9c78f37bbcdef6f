#pragma once
// The key decoder turns the bytes a terminal sends into KeyTexts. It is a
// pure object: it is fed bytes with the time they came and told when time
// has passed, so every timing case is tested without a clock.
//
// Escape sequences are parsed by their grammar and swallowed whole:
//   CSI = ESC [, then parameter bytes 0x30-0x3F, intermediate bytes
//         0x20-0x2F, and one final byte 0x40-0x7E;
//   SS3 = ESC O, then (optionally parameters and) one final byte.
// Exceptions: the Linux console's F1-F5 are CSI [ A to CSI [ E (the
// second [ would be a final byte), rxvt ends a sequence with $ after
// digits (an intermediate by the grammar), and an X10 mouse report CSI M
// carries three raw bytes after its final byte. rxvt sends Alt with a key
// that has a sequence as ESC and the sequence. A known key gives its scan-code
// KeyText, an unknown sequence the scan code keys::scan::unknown; none of
// it ever becomes characters. A new ESC inside a sequence starts a new one.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "console/text.hpp"

namespace carryon {

struct DecoderSettings {
    // The terminal's erase character (VERASE); it, 127 and 8 are Backspace.
    unsigned char erase = 127;
    // Bytes are UTF-8 and characters enter as their code page 437 codes;
    // otherwise each byte is its own code.
    bool utf8 = true;
};

class KeyDecoder {
public:
    using Millis = std::int64_t;
    // A lone ESC with nothing after it for this long is the Esc key.
    static constexpr Millis escapeWait = 50;
    // Once ESC [ or ESC O (or part of a UTF-8 character) has come, the rest
    // may arrive in later reads (over ssh, say): wait this long for it.
    static constexpr Millis sequenceWait = 500;
    // Longer sequences are still swallowed whole, but not kept.
    static constexpr std::size_t maxSequence = 32;

    explicit KeyDecoder(DecoderSettings settings = {});

    // Decodes bytes that arrived at `now`; a partial sequence whose wait ran
    // out before they came is resolved first.
    void feed(std::string_view bytes, Millis now);
    // Resolves a partial sequence whose wait has run out by `now`.
    void expire(Millis now);
    // Resolves any partial sequence at once (the input has ended).
    void flush();
    // When the partial sequence's wait runs out, if one is pending.
    std::optional<Millis> deadline() const;

    bool hasKey() const { return !keys_.empty(); }
    // Takes the oldest decoded key; "" when there is none.
    KeyText takeKey();
    // Drops every decoded key and any partial sequence.
    void clear();

private:
    enum class State { ground, escape, escapeTwice, csi, linuxFunction, ss3, mouse, utf8 };

    void feedByte(unsigned char byte);
    void ground(unsigned char byte);
    void afterEscape(unsigned char byte);
    void afterEscapeTwice(unsigned char byte);
    void inSequence(unsigned char byte);
    void inMouseReport(unsigned char byte);
    void inUtf8(unsigned char byte);
    void startUtf8(unsigned char byte);
    void finishSequence(unsigned char final);
    void abandon(unsigned char byte);
    // Back to reading keys afresh; the sequence so far is forgotten.
    void reset();
    void emit(KeyText key) { keys_.push_back(std::move(key)); }
    void emitByte(unsigned char byte);

    DecoderSettings settings_;
    State state_ = State::ground;
    std::string sequence_;   // parameter and intermediate bytes so far
    bool overflow_ = false;  // the sequence grew past maxSequence
    bool alt_ = false;       // the sequence came after ESC ESC: Alt with its key
    int mouseBytesLeft_ = 0;
    char32_t utf8Value_ = 0;
    int utf8Needed_ = 0;
    char32_t utf8Minimum_ = 0;
    Millis lastByte_ = 0;
    std::deque<KeyText> keys_;
};

} // namespace carryon
