#pragma once
// Puts the screen model onto a terminal that understands cursor addressing.
//
// The control sequences an ANSI terminal is sent, all of them (CSI is
// ESC [):
//   CSI r;c H     place the cursor (CSI H is row 1, column 1)
//   CSI n A/B/C/D move the cursor up, down, right, left n cells
//   CR, LF, BS    column 1; down one row (scrolls at the bottom of the
//                 scroll region); left one column
//   CSI 2 J       blank the whole screen
//   CSI 1;b r     scroll region rows 1 to b = H-1, so that a line feed on
//                 row H-1 scrolls those rows and row H stays (CSI r resets)
//   CSI ? 25 l/h  hide, show the cursor
//   CSI n SP q    cursor shape: 4 steady underline, 2 steady block, 0 the
//                 terminal's default (xterm and most emulators, tmux)
//   CSI ? n c     the Linux console's cursor size: 2 underline, 4 lower
//                 half, 0 default (it lacks CSI n SP q and would print "q")
//   CSI n @       insert n blank cells at the cursor, pushing the rest of
//                 the row right; cells pushed past the right edge are lost
//   CSI n P       delete n cells at the cursor, pulling the rest of the row
//                 left; blanks come in at the right edge
//   ESC 7, ESC 8  save the cursor's cell (DECSC), go back to it (DECRC)
//   smir, rmir    the entry's insert mode on and off (CSI 4 h, CSI 4 l on
//                 all of them): a glyph written while it is on pushes the
//                 rest of the row right as CSI @ does
//   el            the entry's erase to the end of the row (CSI K)
//   BEL           the bell
// Nothing relies on the terminal's own wrap at the right edge: no glyph is
// written while a wrap is pending, and after the last column is written
// the cursor is placed afresh, or left by CR where the terminal wraps late
// (below). Colours are never set.
//
// A terminal whose cursor addressing is not ANSI's (vt52, adm3a, wy50,
// hp2621) is sent no CSI sequence and no ESC 7 or ESC 8: its description's
// own strings place the cursor (cup), clear the screen (clear; without it
// each row is erased, or written blank), hide and show the cursor (civis,
// cnorm, where it has them), erase to the end of the row (el) and switch
// insert mode (smir, rmir); besides them it gets
// glyphs, CR, LF, BS and BEL, which every terminal carries out alike.
// Where it cannot hide the cursor, the cursor simply stands at the output
// position after every frame.
//
// Insert and delete character are VT102 sequences that xterm and its
// family (VTE, konsole, kitty, alacritty, st), tmux, GNU screen, the Linux
// console and rxvt all carry out alike, and their terminfo entries list them
// (ich/ich1, dch/dch1). They are safe where they are used: they move cells
// within the cursor's row only, never scroll, never touch another row, and
// are only sent with the cursor just placed (never in pending-wrap) and
// when the terminal is no wider than the screen model, so that the cells
// they push out or pull in are ones this renderer keeps track of. A
// terminal whose entry lacks them has `insertDelete` off and gets rows
// rewritten instead.
//
// `saveRestore`: DECSC and DECRC are VT100 sequences that xterm and its
// family, tmux, GNU screen, the Linux console, rxvt and st carry out alike
// (terminfo sc/rc, ESC 7 and ESC 8). A frame saves the cursor at its first
// changed cell, or where the cursor first stands on the cell it is shown
// on at the end, and restores it to bring the cursor back, when that is
// cheaper than placing it. The save is only made with the cursor just
// placed, never in pending-wrap (terminals differ on whether that state is
// saved), after the frame's scrolls; no line feed between the save and the
// restore scrolls (line feeds stop above the bottom of the scroll region),
// so the saved cell still holds what it held. The renderer sets no
// attributes or character sets, the rest of what DECSC saves, so the
// restore changes nothing but the cursor's cell.
//
// `lateWrap`: on the same terminals (terminfo's boolean xenl), a glyph
// written into the last column leaves the cursor in that column with a
// wrap pending; CR then goes to column 1 of the same row and ends the
// pending wrap on all of them. That CR is the only move made from there
// (any other byte but CUP is carried out differently by one or another);
// after it the cursor is known, and a line feed, as ever, is only sent
// from a row above the bottom of the scroll region, where it cannot
// scroll. Without the flag the cursor is unknown after a last column and
// is placed with CUP.
//
// Insert mode (smir and rmir; `moveInInsert` where the entry has mir, which
// says the cursor may be moved while it is on): a glyph written in it pushes
// the rest of the cursor's row right and the cells past the right edge are
// lost, as with CSI @, and DECSC does not save it, so ESC 8 leaves it as it
// is. Where the cursor may move in it, the terminal is left in insert mode
// between frames while the cursor waits in the insert look (halfBlock: the
// answer line inserts what is typed), so that each character typed before a
// tail costs its glyph alone. Every glyph that must replace a cell leaves
// the mode first, unless the row is blank from that cell to the right edge
// (where an insert shows the same); the frame that shows the cursor in any
// other look, or hides it, leaves it at its end, and so do the hand-back and
// restoreSequence(), so that it never outlives the insert look or the run.
// Without mir, insert mode is only used inside a frame and left before
// every move.
//
// All of these are off by default and on only where the terminal's
// description lists them (sc and rc as ESC 7 and ESC 8; xenl; smir, rmir,
// mir; el), so that a terminal nobody knows gets what every terminal with
// cursor addressing does alike.

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console_state.hpp"
#include "console/cp437.hpp"
#include "terminal/screen_writer.hpp"

namespace carryon {

enum class CursorShapes { xterm, linuxConsole, none };

// The strings of a terminal whose cursor addressing is not ANSI's, from its
// description.
struct EntryStrings {
    // cup for the row and column, counted from 1.
    std::function<std::string(int row, int column)> cursorAddress;
    std::string clear;                       // blanks the screen and puts the cursor top left
    std::string hideCursor{}, showCursor{};  // civis, cnorm: empty where it has none
};

struct TerminalTraits {
    bool utf8 = true;  // glyphs as code page 437's Unicode characters
    CursorShapes shapes = CursorShapes::xterm;
    bool insertDelete = true;  // CSI n @ and CSI n P
    // What gives an xterm-like terminal its cursor shape back, where it is
    // known better than by the terminal's default (CSI 0 SP q).
    std::string cursorShapeRestore{};
    bool saveRestore = false;  // ESC 7 and ESC 8
    bool lateWrap = false;     // the wrap pending in the last column, left by CR
    // Insert mode on and off (smir, rmir), empty where the terminal has
    // none, and whether the cursor may move while it is on (mir).
    std::string enterInsert{};
    std::string exitInsert{};
    bool moveInInsert = false;
    std::string eraseLine{};  // el: to the end of the row; empty where it has none
    // A line feed on the terminal's bottom row scrolls the whole screen up
    // and brings in a blank row (ind is LF and nothing is kept below the
    // screen): where the model's row H is that row, which is always blank,
    // that is the viewport's scroll.
    bool lineFeedScrolls = false;
    // Set for a terminal whose cursor addressing is not ANSI's: its own
    // strings instead of every CSI sequence.
    std::optional<EntryStrings> entryStrings{};
};

class Renderer final : public ScreenWriter {
public:
    Renderer(const TerminalTraits& traits, int width, int height);

    // Appends the bytes that bring the terminal from what it shows to the
    // screen model: the fewest this renderer knows how to write. Only the
    // rows the model changed since the last frame are compared, unless
    // what the terminal shows is not known row for row.
    void frame(const ConsoleState& screen, std::string& out) override;
    // Appends the bytes that hand the terminal back: insert mode off,
    // scroll region reset, default cursor shape, cursor shown at the output
    // position.
    void finish(const ConsoleState& screen, std::string& out) override;
    // What the terminal shows is no longer known (it was resumed or
    // resized to `columns` x `rows`): the next frame repaints everything.
    void invalidate(int columns, int rows) override;
    // The hand-back for the state of the latest frame, for a signal handler
    // that cannot look at the model: insert mode off (wherever it was used
    // since the last hand-back: a frame cut off before it left the mode
    // leaves the terminal in it), scroll region reset, default cursor shape
    // (where one was set), the cursor shown at the output position. On an
    // ANSI terminal the placement is the hand-back's own (RestoreBytes), and
    // the bytes change only with the insert mode and the shape.
    RestoreBytes restore() const override;
    // The same, the placement in its place.
    std::string restoreSequence() const;

private:
    bool ansi() const { return !traits_.entryStrings; }
    bool regionUsable() const { return ansi() && height_ >= 3 && rows_ >= height_; }
    bool canHideCursor() const { return ansi() || !traits_.entryStrings->hideCursor.empty(); }
    bool insertModeKept() const { return !traits_.enterInsert.empty() && traits_.moveInInsert; }
    int rowsShown() const { return std::min(height_, rows_); }
    int columnsShown() const { return std::min(width_, columns_); }
    unsigned char shown(int row, int column) const {
        return shown_[static_cast<std::size_t>((row - 1) * width_ + (column - 1))];
    }
    // A cell the terminal now shows; the only way one other than blank
    // comes in, but for a shift (applyShift) and a row put back as it was
    // before (restoreRow), which keep shownBounds_ true.
    void setShown(int row, int column, unsigned char code) {
        shown_[static_cast<std::size_t>((row - 1) * width_ + (column - 1))] = code;
        int& bound = shownBounds_[static_cast<std::size_t>(row - 1)];
        if (code != ConsoleState::blank) bound = std::max(bound, column);
    }
    unsigned char* shownCells(int row) { return &shown_[static_cast<std::size_t>((row - 1) * width_)]; }
    std::string_view rowShown(int row, int columns) const {
        return {reinterpret_cast<const char*>(&shown_[static_cast<std::size_t>((row - 1) * width_)]),
            static_cast<std::size_t>(columns)};
    }
    // Cells of a row that the terminal is known to show and may be written:
    // all but the terminal's bottom-right cell.
    int columnsDrawn(int row) const {
        return row == rows_ ? std::min(columnsShown(), columns_ - 1) : columnsShown();
    }
    bool shiftsUsable() const { return ansi() && traits_.insertDelete && columns_ <= width_; }
    bool insertsUsable() const { return !traits_.enterInsert.empty() && columns_ <= width_; }

    // Where the terminal's cursor is, when known; `wrapPending` after a
    // glyph went into the terminal's last column of a terminal with the
    // late wrap, the cursor still in that column.
    struct Cursor {
        bool known = false;
        bool wrapPending = false;
        int row = 1, column = 1;
    };
    // A cell where the cursor could be saved with ESC 7: the offset in the
    // frame's bytes where the save would go, and the cell.
    struct SavePoint {
        std::size_t at;
        int row, column;
    };
    // The row's cells from `column` on move `cells` columns right (insert)
    // or left (delete), as CSI n @ or CSI n P make them move.
    struct Shift {
        int column;
        int cells;
        bool right;
    };
    // What drawing a row may change, to go back to when another way of
    // drawing it is tried: the length of the bytes, the row as the
    // terminal shows it, the cursor, the insert mode, the save points.
    struct RowState {
        std::size_t bytes;
        std::string cells;
        Cursor cursor;
        bool inserting;
        std::optional<SavePoint> firstChange, atTarget;
    };

    void hideCursor(std::string& out);
    void setRegion(std::string& out);
    void clear(std::string& out);
    bool scroll(const ConsoleState& screen, std::string& out);
    void lineFeeds(int row, int count, std::string& out);
    void drawRows(const ConsoleState& screen, bool everyRow, std::string& out);
    void drawRow(const ConsoleState& screen, int row, std::string& out);
    // The ways a row may be drawn besides rewriting its changed cells.
    struct Ways {
        std::optional<Shift> right, left;
        bool erase = false;
    };
    void drawCheapest(std::string_view cells, int row, int columns, const Ways& ways, std::string& out);
    void rewriteRow(std::string_view cells, int row, int from, int columns, std::string& out);
    void eraseRowEnd(std::string_view cells, int row, int columns, std::string& out);
    std::optional<Shift> findShift(std::string_view cells, int row, int first, int columns, bool right);
    int shiftedCost(std::string_view cells, int row, int columns, Shift shift, int limit);
    void shiftRow(std::string_view cells, int row, int columns, Shift shift, std::string& out);
    void insertIntoRow(std::string_view cells, int row, int columns, Shift shift, std::string& out);
    void applyShift(int row, Shift shift);
    RowState saveRow(int row, const std::string& out) const;
    void restoreRow(int row, const RowState& state, std::string& out);
    std::size_t modeCost() const;
    void putGlyph(int row, int column, unsigned char code, std::string& out);
    bool blankFrom(int row, int column);
    void setInserting(bool on, std::string& out);
    void beforeMove(std::string& out);
    void moveTo(int row, int column, std::string& out);
    void noteCursor(const std::string& out, bool placed);
    std::string placement(int row, int column) const;
    std::string movement(Cursor from, int row, int column);
    std::optional<std::string> verticalMove(int from, int to) const;
    std::optional<std::string> horizontalMove(int row, int from, int to);
    void showCursor(const ConsoleState& screen, bool visible, std::string& out);
    void placeCursor(std::string& out);
    std::string_view shapeSequence(CursorStyle style) const;
    std::string_view visibilitySequence(bool visible) const;
    void makeRestoreSequence();
    Position cursorTarget(Position output) const;

    TerminalTraits traits_;
    std::array<std::string, 256> glyphs_;
    int width_, height_;  // the model's
    int columns_, rows_;  // the terminal's
    std::vector<unsigned char> shown_;
    // Of each row, a column after which it shows only blanks, as
    // ConsoleState::rowTextBound() is of the model's; it only grows until a
    // clear or a scroll.
    std::vector<int> shownBounds_;
    bool contentsKnown_ = false;
    bool regionSet_ = false;
    ScreenChanges::Mark seen_;  // of the screen's changes; rowsLeft unused
    Cursor cursor_;
    bool cursorVisible_ = true;  // as the terminal had it at start
    bool visibilityKnown_ = true;
    CursorStyle shape_ = CursorStyle::hidden;  // none set yet
    bool inserting_ = false;                   // the terminal's insert mode
    bool insertUsed_ = false;                  // switched on since the last finish()
    Position lastOutput_{1, 1};
    // Of the frame being drawn: where its cursor goes at the end, whether
    // insert mode stays on after it, and where the cursor might be saved.
    Position target_{1, 1};
    bool keepInserting_ = false;
    bool savingCursor_ = false;
    std::string restore_;           // restore() after the latest frame
    int restoreMadeFor_ = -1;       // the insert mode and shape it was made for
    Position restoreAt_{0, 0};      // and the cursor's place, where its bytes hold it
    std::size_t restorePlace_ = 0;  // where the placement goes
    std::optional<SavePoint> firstChange_, atTarget_;
};

}  // namespace carryon
