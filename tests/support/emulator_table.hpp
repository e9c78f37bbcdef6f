#pragma once
// Reads the tables tests/emulators/record-keys writes: what real terminal
// emulators send for each key, the key strings of their terminfo entries,
// and what they answer to the queries a program sends at start. All are
// tab-separated, one record a line, '#' lines comments;
// bytes are written with \e for ESC, \xHH for other unprintable bytes and
// \\ for a backslash. How a key's bytes came is written as the length and
// time of each read, "3@0 1@101.5" (milliseconds after the first); a row
// without it came in one read.

#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace carryon::testing {

// One read of a key's bytes, at its time after the key's first read.
struct RecordedRead {
    double millis;
    std::string bytes;
};

struct RecordedKey {
    std::string emulator, term, mode, key, bytes;
    std::vector<RecordedRead> reads;
    // Why the emulator cannot deliver this key as itself; empty when it can.
    std::string note;
};

// TERM -> capability name -> bytes.
using RecordedTerminfo = std::map<std::string, std::map<std::string, std::string>>;

// What an emulator answered to one query: the bytes, or for a row that asks
// whether a sequence changes the attributes after it, a word on what was
// seen ("unchanged", "underlined, as SGR 4", "not read: ..."); `how` says
// how it was read.
struct RecordedReply {
    std::string emulator, term, query, sent, answer, how;
};

inline std::string unescapeBytes(const std::string& text) {
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            bytes += text[i];
        } else if (text[i + 1] == 'e') {
            bytes += '\x1b';
            ++i;
        } else if (text[i + 1] == 'x' && i + 3 < text.size()) {
            bytes += static_cast<char>(std::stoi(text.substr(i + 2, 2), nullptr, 16));
            i += 3;
        } else {
            bytes += text[i + 1];
            ++i;
        }
    }
    return bytes;
}

inline std::string escapeBytes(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == 0x1b) {
            text += "\\e";
        } else if (byte == '\\') {
            text += "\\\\";
        } else if (byte > 0x20 && byte < 0x7f) {
            text += c;
        } else {
            text += "\\x";
            text += digits[byte >> 4];
            text += digits[byte & 15];
        }
    }
    return text;
}

// The tab-separated fields of every record line; a missing last field is "".
inline std::vector<std::vector<std::string>> readRecords(const std::string& path, std::size_t fields) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::vector<std::vector<std::string>> records;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> record;
        std::istringstream columns(line);
        for (std::string field; std::getline(columns, field, '\t');) record.push_back(field);
        record.resize(fields);
        records.push_back(std::move(record));
    }
    return records;
}

// The reads of `bytes` as "length@millis ..." tells; one read when empty.
inline std::vector<RecordedRead> splitReads(const std::string& bytes, const std::string& reads) {
    if (reads.empty()) return {{0, bytes}};
    std::vector<RecordedRead> split;
    std::size_t at = 0;
    std::istringstream tells(reads);
    for (std::string tell; tells >> tell;) {
        const auto sign = tell.find('@');
        if (sign == std::string::npos) throw std::runtime_error("bad read " + tell);
        const std::size_t length = std::stoul(tell.substr(0, sign));
        if (at + length > bytes.size()) throw std::runtime_error("reads longer than " + reads);
        split.push_back({std::stod(tell.substr(sign + 1)), bytes.substr(at, length)});
        at += length;
    }
    if (at != bytes.size()) throw std::runtime_error("reads shorter than the bytes: " + reads);
    return split;
}

inline std::vector<RecordedKey> readRecordedKeys(const std::string& path) {
    std::vector<RecordedKey> keys;
    for (auto& f : readRecords(path, 7)) {
        std::string bytes = unescapeBytes(f[4]);
        auto reads = splitReads(bytes, f[5]);
        keys.push_back({f[0], f[1], f[2], f[3], std::move(bytes), std::move(reads), f[6]});
    }
    return keys;
}

inline std::vector<RecordedReply> readRecordedReplies(const std::string& path) {
    std::vector<RecordedReply> replies;
    for (auto& f : readRecords(path, 6))
        replies.push_back({f[0], f[1], f[2], unescapeBytes(f[3]), unescapeBytes(f[4]), f[5]});
    return replies;
}

inline RecordedTerminfo readRecordedTerminfo(const std::string& path) {
    RecordedTerminfo entries;
    for (auto& f : readRecords(path, 3)) entries[f[0]][f[1]] = unescapeBytes(f[2]);
    return entries;
}

}  // namespace carryon::testing
