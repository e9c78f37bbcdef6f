#pragma once
// What the key decoder's tests share: reads fed at the times they came, and
// the keys and pending wait that come of them.

#include <string>
#include <utility>
#include <vector>

#include "console/keys.hpp"
#include "terminal/key_decoder.hpp"

namespace carryon::key_decoding {

using Millis = KeyDecoder::Millis;
using Keys = std::vector<KeyText>;

inline constexpr Millis escapeWait = KeyDecoder::escapeWait;
inline constexpr Millis sequenceWait = KeyDecoder::sequenceWait;

inline KeyText scan(unsigned code) { return scanKey(code); }
inline KeyText chr(unsigned code) { return charKey(code); }

// Bytes that arrive together, and when.
struct Read {
    std::string bytes;
    Millis at;
};

struct Decoded {
    Keys keys;
    bool waiting;  // a partial sequence is still pending
};

inline Decoded decode(const std::vector<Read>& reads, DecoderSettings settings = {}) {
    KeyDecoder decoder(std::move(settings));
    for (const Read& read : reads) decoder.feed(read.bytes, read.at);
    Keys keys;
    while (decoder.hasKey()) keys.push_back(decoder.takeKey());
    return {keys, decoder.deadline().has_value()};
}

// A case of reads and the keys they give.
struct ReadsCase {
    const char* name;
    std::vector<Read> reads;
    Keys keys;
};

inline Decoded whole(const std::string& bytes, DecoderSettings settings = {}) {
    return decode({{bytes, 0}}, std::move(settings));
}

// Each byte in a read of its own, `gap` after the one before. The bytes
// before `from` come together in the first read.
inline Decoded byteByByte(const std::string& bytes, Millis gap, std::size_t from = 1) {
    std::vector<Read> reads{{bytes.substr(0, from), 0}};
    for (std::size_t i = from; i < bytes.size(); ++i)
        reads.push_back({bytes.substr(i, 1), gap * static_cast<Millis>(i - from + 1)});
    return decode(reads);
}

// The keys of bytes typed one by one as plain characters.
inline Keys typedAsCharacters(const std::string& bytes) {
    Keys keys;
    for (char c : bytes) {
        const unsigned code = codeOf(c);
        keys.push_back(code == 127 ? chr(keys::backspace) : code == 0 ? scan(keys::scan::ctrl2) : chr(code));
    }
    return keys;
}
}  // namespace carryon::key_decoding
