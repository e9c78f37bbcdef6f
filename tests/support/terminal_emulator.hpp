#pragma once
// A small terminal for tests: it carries out the bytes the renderer writes
// and keeps the cells, the cursor and the scroll region. It knows only the
// sequences the renderer may use; anything else, and anything whose effect
// differs between real terminals (a relative move or a character right
// after the last column was written), is recorded as a fault. Like xterm
// it keeps the cursor in the last column with the wrap pending after a
// character went there; CR and CUP end the pending wrap. Where its
// Abilities say it lacks a sequence, that sequence is a fault too.

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/console_state.hpp"
#include "support/glyph_bytes.hpp"

namespace carryon::testing {

// What a terminal's description may list beyond cursor addressing.
struct TerminalAbilities {
    bool insertDelete = true;  // CSI n @ and CSI n P
    bool saveRestore = true;   // ESC 7 and ESC 8
    // The wrap pending in the last column, left by CR (xenl); without it
    // only CUP may follow a character in the last column.
    bool lateWrap = true;
    bool insertMode = true;    // CSI 4 h and CSI 4 l
    bool moveInInsert = true;  // moves carried out alike in insert mode (mir)
    bool eraseLine = true;     // CSI K
};

// The strings of a terminal whose language is not ANSI's; an empty one is
// not understood.
struct OwnLanguage {
    std::string clear = "\x1bH\x1bJ";
    std::string eraseLine = "\x1bK";
    std::string enterInsert{}, exitInsert{};
    std::string hideCursor{}, showCursor{};
};

class TerminalEmulator {
public:
    TerminalEmulator(int columns, int rows, bool utf8 = true, TerminalAbilities abilities = {},
        std::optional<OwnLanguage> language = std::nullopt)
        : columns_(columns), rows_(rows), utf8_(utf8), abilities_(abilities), language_(std::move(language)),
          bottom_(rows), cells_(static_cast<std::size_t>(columns * rows), " ") {}

    int columns() const { return columns_; }
    int rows() const { return rows_; }
    const std::string& cell(int row, int column) const { return cells_[index(row, column)]; }
    Position cursor() const { return {row_, column_}; }
    bool cursorVisible() const { return visible_; }
    bool inserting() const { return inserting_; }
    int bells() const { return bells_; }
    bool bottomRightWritten() const { return bottomRightWritten_; }
    // The cursor shape sequences seen, in order ("4 q", "?2c", ...).
    const std::vector<std::string>& shapes() const { return shapes_; }
    const std::vector<std::string>& faults() const { return faults_; }

    // Every cell holds `glyph`, the cursor is somewhere else: a terminal
    // whose contents nobody knows.
    void scramble(const std::string& glyph) {
        std::fill(cells_.begin(), cells_.end(), glyph);
        row_ = rows_;
        column_ = columns_;
        top_ = 1;
        bottom_ = rows_;
    }

    void feed(std::string_view bytes) {
        for (std::size_t i = 0; i < bytes.size();) i = step(bytes, i);
    }

private:
    std::size_t index(int row, int column) const {
        return static_cast<std::size_t>((row - 1) * columns_ + (column - 1));
    }
    void fault(std::string what) { faults_.push_back(std::move(what)); }
    // A move whose result differs between terminals after the last column.
    void leaveWrapState(const char* move) {
        if (wrapPending_) fault(std::string(move) + " right after the last column was written");
        wrapPending_ = false;
    }

    // A move where the terminal may carry it out differently.
    void move(const char* what) {
        if (inserting_ && !abilities_.moveInInsert) fault(std::string(what) + " in insert mode");
    }

    std::size_t step(std::string_view bytes, std::size_t i) {
        if (language_) {
            if (const std::size_t next = ownString(bytes, i); next != i) return next;
        }
        const auto byte = static_cast<unsigned char>(bytes[i]);
        switch (byte) {
        case 0x1b: return language_ ? ownAddress(bytes, i + 1) : escape(bytes, i + 1);
        case '\r':
            if (!abilities_.lateWrap) leaveWrapState("CR without the late wrap");
            move("CR");
            wrapPending_ = false;
            column_ = 1;
            return i + 1;
        case '\n':
            leaveWrapState("LF");
            move("LF");
            lineFeed();
            return i + 1;
        case '\b':
            leaveWrapState("BS");
            move("BS");
            column_ = std::max(1, column_ - 1);
            return i + 1;
        case '\a': ++bells_; return i + 1;
        default: break;
        }
        const std::string_view glyph = glyphAt(bytes, i, utf8_, faults_);
        if (glyph.empty()) return i + 1;
        put(std::string(glyph));
        return i + glyph.size();
    }

    void put(std::string glyph) {
        if (wrapPending_) {
            fault("a character relies on the terminal's wrap at the right edge");
            wrapPending_ = false;
            column_ = 1;
            lineFeed();
        }
        if (row_ == rows_ && column_ == columns_) bottomRightWritten_ = true;
        if (inserting_) {
            if (column_ == columns_) fault("a character in insert mode in the last column");
            const auto at = cells_.begin() + static_cast<std::ptrdiff_t>(index(row_, column_));
            std::move_backward(at, at + (columns_ - column_), at + (columns_ - column_) + 1);
        }
        cells_[index(row_, column_)] = std::move(glyph);
        if (column_ == columns_)
            wrapPending_ = true;
        else
            ++column_;
    }

    void lineFeed() {
        if (row_ == bottom_) {
            auto top = cells_.begin() + static_cast<std::ptrdiff_t>(index(top_, 1));
            auto end = cells_.begin() +
                       static_cast<std::ptrdiff_t>(index(bottom_, 1) + static_cast<std::size_t>(columns_));
            std::move(top + columns_, end, top);
            std::fill(end - columns_, end, std::string(" "));
        } else if (row_ < rows_) {
            ++row_;
        }
    }

    // Insert (right) or delete character as VT terminals carry them out:
    // within the cursor's row, cells beyond the right edge are lost, blanks
    // come in, the cursor stays and a pending wrap is over.
    void shiftCells(int n, bool right) {
        if (!abilities_.insertDelete) fault("insert or delete character, which the terminal lacks");
        leaveWrapState(right ? "ICH" : "DCH");
        const auto at = cells_.begin() + static_cast<std::ptrdiff_t>(index(row_, column_));
        const auto end = cells_.begin() + static_cast<std::ptrdiff_t>(index(row_, columns_)) + 1;
        const auto count = std::min<std::ptrdiff_t>(n, end - at);
        if (right)
            std::move_backward(at, end - count, end);
        else
            std::move(at + count, end, at);
        std::fill(right ? at : end - count, right ? at + count : end, std::string(" "));
    }

    // DECSC and DECRC as xterm carries them out: the cursor's cell and its
    // pending wrap are saved, and restored (the top left corner when
    // nothing was saved). Terminals differ on whether the pending wrap is
    // saved and on a restore without a save, so both are faults.
    void saveCursor() {
        if (!abilities_.saveRestore) fault("DECSC, which the terminal lacks");
        if (wrapPending_) fault("DECSC right after the last column was written");
        saved_ = Saved{row_, column_, wrapPending_};
    }
    void restoreCursor() {
        if (!abilities_.saveRestore) fault("DECRC, which the terminal lacks");
        move("DECRC");
        if (!saved_) fault("DECRC without DECSC");
        const Saved at = saved_.value_or(Saved{});
        row_ = std::min(at.row, rows_);
        column_ = std::min(at.column, columns_);
        wrapPending_ = at.wrapPending;
    }

    // One of the own language's strings at bytes[i]: where the bytes after
    // it begin; `i` where none begins there.
    std::size_t ownString(std::string_view bytes, std::size_t i) {
        const OwnLanguage& l = *language_;
        const auto is = [&](const std::string& string) {
            return !string.empty() && bytes.substr(i, string.size()) == string;
        };
        if (is(l.clear)) {
            move("clear");
            std::fill(cells_.begin(), cells_.end(), std::string(" "));
            row_ = column_ = 1;
            wrapPending_ = false;
            return i + l.clear.size();
        }
        if (is(l.eraseLine)) {
            eraseToEnd();
            return i + l.eraseLine.size();
        }
        const std::string* const strings[] = {&l.enterInsert, &l.exitInsert, &l.hideCursor, &l.showCursor};
        for (std::size_t k = 0; k < std::size(strings); ++k) {
            if (!is(*strings[k])) continue;
            if (k < 2)
                inserting_ = k == 0;
            else
                visible_ = k == 3;
            return i + strings[k]->size();
        }
        return i;
    }

    // ESC Y, the row and the column plus 31: vt52's cursor addressing.
    std::size_t ownAddress(std::string_view bytes, std::size_t i) {
        if (bytes.substr(i, 1) != "Y" || i + 3 > bytes.size()) {
            fault("an escape the terminal does not know");
            return i;
        }
        move("cursor addressing");
        wrapPending_ = false;
        row_ = std::clamp(static_cast<unsigned char>(bytes[i + 1]) - 31, 1, rows_);
        column_ = std::clamp(static_cast<unsigned char>(bytes[i + 2]) - 31, 1, columns_);
        return i + 3;
    }

    void eraseToEnd() {
        if (!abilities_.eraseLine) fault("erase line, which the terminal lacks");
        wrapPending_ = false;
        const auto at = cells_.begin() + static_cast<std::ptrdiff_t>(index(row_, column_));
        std::fill(at, at + (columns_ - column_ + 1), std::string(" "));
    }

    std::size_t escape(std::string_view bytes, std::size_t i) {
        if (i < bytes.size() && (bytes[i] == '7' || bytes[i] == '8')) {
            if (bytes[i] == '7')
                saveCursor();
            else
                restoreCursor();
            return i + 1;
        }
        if (i >= bytes.size() || bytes[i] != '[') {
            fault("ESC without [");
            return i;
        }
        ++i;
        std::string marker, intermediate;
        if (i < bytes.size() && bytes[i] == '?') marker = bytes[i++];
        std::vector<int> params{0};
        while (i < bytes.size() && ((bytes[i] >= '0' && bytes[i] <= '9') || bytes[i] == ';')) {
            if (bytes[i] == ';')
                params.push_back(0);
            else
                params.back() = params.back() * 10 + (bytes[i] - '0');
            ++i;
        }
        while (i < bytes.size() && bytes[i] >= 0x20 && bytes[i] <= 0x2f) intermediate += bytes[i++];
        if (i >= bytes.size()) {
            fault("unfinished CSI");
            return i;
        }
        control(marker, params, intermediate, bytes[i]);
        return i + 1;
    }

    void control(
        const std::string& marker, const std::vector<int>& p, const std::string& middle, char final) {
        const int n = std::max(p[0], 1);
        const std::string key = marker + middle + final;
        if (key.size() == 1 && std::string_view("HABCD").find(key[0]) != std::string_view::npos) {
            moveCursor(key[0], p, n);
        } else if (key == "@" || key == "P") {
            shiftCells(n, key == "@");
        } else if ((key == "h" || key == "l") && p[0] == 4) {
            if (!abilities_.insertMode) fault("insert mode, which the terminal lacks");
            inserting_ = key == "h";
        } else if (key == "K" && p[0] == 0) {
            eraseToEnd();
        } else if (key == "J" && p[0] == 2) {
            std::fill(cells_.begin(), cells_.end(), std::string(" "));
        } else if (key == "r") {
            setScrollRegion(p);
        } else if ((key == "?l" || key == "?h") && p[0] == 25) {
            visible_ = final == 'h';
        } else if (key == " q" || key == "?c") {
            shapes_.push_back(marker + std::to_string(p[0]) + middle + final);
        } else {
            fault("unknown sequence CSI " + key);
        }
    }

    // CUP (H), CUU (A), CUD (B), CUF (C), CUB (D).
    void moveCursor(char final, const std::vector<int>& p, int n) {
        move(("CSI " + std::string(1, final)).c_str());
        switch (final) {
        case 'H':
            wrapPending_ = false;
            row_ = std::clamp(n, 1, rows_);
            column_ = std::clamp(p.size() > 1 ? std::max(p[1], 1) : 1, 1, columns_);
            break;
        case 'A':
            leaveWrapState("CUU");
            row_ = std::max(row_ >= top_ ? top_ : 1, row_ - n);
            break;
        case 'B':
            leaveWrapState("CUD");
            row_ = std::min(row_ <= bottom_ ? bottom_ : rows_, row_ + n);
            break;
        case 'C':
            leaveWrapState("CUF");
            column_ = std::min(columns_, column_ + n);
            break;
        default: leaveWrapState("CUB"); column_ = std::max(1, column_ - n);
        }
    }

    // DECSTBM. CSI r without parameters resets the region to the whole
    // screen, even a screen of one row; a region set explicitly needs two rows.
    void setScrollRegion(const std::vector<int>& p) {
        const bool reset = p.size() == 1 && p[0] == 0;
        const int top = std::max(p[0], 1);
        const int bottom = p.size() > 1 && p[1] > 0 ? std::min(p[1], rows_) : rows_;
        if (top >= bottom && !reset) {
            fault("scroll region " + std::to_string(top) + ';' + std::to_string(bottom));
            return;
        }
        move("DECSTBM");
        top_ = top;
        bottom_ = bottom;
        wrapPending_ = false;
        row_ = column_ = 1;
    }

    int columns_, rows_;
    bool utf8_;
    TerminalAbilities abilities_;
    std::optional<OwnLanguage> language_;
    int top_ = 1, bottom_;
    std::vector<std::string> cells_;
    int row_ = 1, column_ = 1;
    bool wrapPending_ = false;
    struct Saved {
        int row = 1, column = 1;
        bool wrapPending = false;
    };
    std::optional<Saved> saved_;
    bool visible_ = true;
    bool inserting_ = false;
    bool bottomRightWritten_ = false;
    int bells_ = 0;
    std::vector<std::string> shapes_;
    std::vector<std::string> faults_;
};

}  // namespace carryon::testing
