#include "terminal/renderer.hpp"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>
#include <utility>

#include "console/cp437.hpp"

namespace carryon {
namespace {

std::string csi(int n, char final) { return "\x1b[" + (n == 1 ? std::string() : std::to_string(n)) + final; }

std::string cursorPlacement(int row, int column) {
    char bytes[RestoreBytes::placementRoom];
    return {bytes, writePlacement(bytes, row, column)};
}

// The length of cursorPlacement(row, column), without making a string.
std::size_t placementLength(int row, int column) {
    char bytes[RestoreBytes::placementRoom];
    return writePlacement(bytes, row, column);
}

const std::string& shorter(const std::string& a, const std::string& b) { return b.size() < a.size() ? b : a; }

constexpr char blankCell = static_cast<char>(ConsoleState::blank);

// Eight cells at `at` as one word, to compare them at once.
std::uint64_t word(const char* at) {
    std::uint64_t cells = 0;
    std::memcpy(&cells, at, sizeof cells);
    return cells;
}

constexpr std::size_t wordCells = sizeof(std::uint64_t);

// The column of the last cell that is not blank, of a row (0 for a blank
// one) and of another as long: where both end blank, they are looked at
// together.
std::pair<int, int> rowEnds(std::string_view a, std::string_view b) {
    constexpr std::uint64_t blanks = 0x0101010101010101ULL * static_cast<unsigned char>(blankCell);
    std::size_t end = std::min(a.size(), b.size());
    while (end >= wordCells && word(a.data() + end - wordCells) == blanks &&
           word(b.data() + end - wordCells) == blanks)
        end -= wordCells;
    std::size_t endA = end, endB = end;
    while (endA >= wordCells && word(a.data() + endA - wordCells) == blanks) endA -= wordCells;
    while (endA > 0 && a[endA - 1] == blankCell) --endA;
    while (endB >= wordCells && word(b.data() + endB - wordCells) == blanks) endB -= wordCells;
    while (endB > 0 && b[endB - 1] == blankCell) --endB;
    return {static_cast<int>(endA), static_cast<int>(endB)};
}

int rowEnd(std::string_view cells) { return rowEnds(cells, cells).first; }

// The first index from `from` on where the cells differ, or their size:
// equal cells are skipped a word at a time.
std::size_t nextDifference(std::string_view a, std::string_view b, std::size_t from) {
    const std::size_t size = std::min(a.size(), b.size());
    while (from + wordCells <= size && word(a.data() + from) == word(b.data() + from)) from += wordCells;
    while (from < size && a[from] == b[from]) ++from;
    return from;
}

}  // namespace

Renderer::Renderer(const TerminalTraits& traits, int width, int height)
    : traits_(traits), glyphs_(glyphTable(traits.utf8)), width_(width), height_(height), columns_(width),
      rows_(height),
      shown_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), ConsoleState::blank),
      shownBounds_(static_cast<std::size_t>(height), 0) {
    makeRestoreSequence();
}

// The insert mode is left as it was: the hand-back before a stop left it,
// and a resize does not change it. The cursor's visibility is not: a
// program run during the stop may have hidden it.
void Renderer::invalidate(int columns, int rows) {
    columns_ = std::max(columns, 1);
    rows_ = std::max(rows, 1);
    contentsKnown_ = false;
    regionSet_ = false;  // a resized terminal resets its scroll region
    cursor_.known = false;
    visibilityKnown_ = false;
}

void Renderer::frame(const ConsoleState& screen, std::string& out) {
    const bool visible = screen.cursorStyle() != CursorStyle::hidden;
    target_ = cursorTarget(screen.cursorPosition());
    keepInserting_ =
        visible && screen.cursorStyle() == CursorStyle::halfBlock && insertModeKept() && insertsUsable();
    firstChange_.reset();
    atTarget_.reset();
    savingCursor_ = false;
    if (!keepInserting_) setInserting(false, out);
    if (!visible) hideCursor(out);
    setRegion(out);
    const ScreenChanges& changes = screen.changes();
    bool everyRow = !contentsKnown_ || changes.now().clears != seen_.clears;
    if (everyRow) {
        clear(out);
        seen_.clears = changes.now().clears;
        seen_.scrolls = changes.scrollsAtLastClear();
    }
    everyRow = !scroll(screen, out) || everyRow;
    savingCursor_ = visible && traits_.saveRestore && ansi();
    drawRows(screen, everyRow, out);
    seen_.edits = changes.now().edits;
    out.append(static_cast<std::size_t>(changes.now().bells - seen_.bells), '\a');
    seen_.bells = changes.now().bells;
    lastOutput_ = screen.cursorPosition();
    showCursor(screen, visible, out);
    makeRestoreSequence();
}

void Renderer::hideCursor(std::string& out) {
    if ((visibilityKnown_ && !cursorVisible_) || !canHideCursor()) return;
    out += visibilitySequence(false);
    cursorVisible_ = false;
    visibilityKnown_ = true;
}

void Renderer::setRegion(std::string& out) {
    if (regionSet_ || !regionUsable()) return;
    beforeMove(out);
    out += "\x1b[1;" + std::to_string(height_ - 1) + 'r';
    regionSet_ = true;
    cursor_.known = false;  // the region also moves the cursor
}

// A terminal whose description has no way to clear gets each row erased,
// or written blank, all but its bottom-right cell.
void Renderer::clear(std::string& out) {
    setInserting(false, out);
    std::fill(shown_.begin(), shown_.end(), ConsoleState::blank);
    std::fill(shownBounds_.begin(), shownBounds_.end(), 0);
    contentsKnown_ = true;
    if (ansi() || !traits_.entryStrings->clear.empty()) {
        out += ansi() ? std::string_view("\x1b[H\x1b[2J") : std::string_view(traits_.entryStrings->clear);
        cursor_ = {true, false, 1, 1};
        return;
    }
    for (int row = 1; row <= rows_; ++row) {
        out += placement(row, 1);
        if (traits_.eraseLine.empty())
            out.append(static_cast<std::size_t>(row == rows_ ? columns_ - 1 : columns_), ' ');
        else
            out += traits_.eraseLine;
    }
    cursor_.known = false;
}

// Scrolls of the viewport cost a line feed each at the bottom of the scroll
// region, or where the terminal's own scroll is the viewport's, at its
// bottom row. False where they were not replayed (nor fully, when more
// rows scrolled than the viewport has): then every row is drawn again.
bool Renderer::scroll(const ConsoleState& screen, std::string& out) {
    const std::uint64_t scrolls = screen.changes().now().scrolls - seen_.scrolls;
    seen_.scrolls = screen.changes().now().scrolls;
    if (scrolls == 0) return true;
    int bottom = 0;
    if (regionUsable())
        bottom = height_ - 1;
    else if (traits_.lineFeedScrolls && rows_ == height_)
        bottom = height_;
    if (bottom == 0) return false;
    const int viewport = height_ - 1;
    const int count =
        static_cast<int>(std::min<std::uint64_t>(scrolls, static_cast<std::uint64_t>(viewport)));
    lineFeeds(bottom, count, out);
    const auto w = static_cast<std::ptrdiff_t>(width_);
    auto top = shown_.begin();
    auto end = top + w * bottom;
    std::move(top + w * count, end, top);
    std::fill(end - w * count, end, ConsoleState::blank);
    const auto bounds = shownBounds_.begin();
    std::move(bounds + count, bounds + bottom, bounds);
    std::fill(bounds + (bottom - count), bounds + bottom, 0);
    return scrolls < static_cast<std::uint64_t>(viewport);
}

// A line feed keeps the column.
void Renderer::lineFeeds(int row, int count, std::string& out) {
    moveTo(row, cursor_.known ? cursor_.column : 1, out);
    beforeMove(out);
    out.append(static_cast<std::size_t>(count), '\n');
}

// The rows the model changed since the last frame, or all of them.
void Renderer::drawRows(const ConsoleState& screen, bool everyRow, std::string& out) {
    const ScreenChanges& changes = screen.changes();
    const int last = rowsShown();
    const auto next = [&](int row) {
        return everyRow ? row : changes.nextChangedRow(row, last, seen_.edits);
    };
    for (int row = next(1); row <= last; row = next(row + 1)) drawRow(screen, row, out);
}

// Each changed row is drawn the cheapest way: its changed cells rewritten,
// its blank end erased, or its cells shifted first where they only moved
// (an edit inside an answer line; on a wrapped line each further row shifts
// too, and the cells that cross a row boundary are written once), by insert
// or delete character or by writing in insert mode.
//
// Cells shifted only help where the row's cells from its first change on
// are not all blank on the terminal, nor in the model for an insert; a
// blank end of the model's row is erased or rewritten, unless only a delete
// can clear it. Erasing can only be cheaper than writing more blanks than
// it has bytes.
void Renderer::drawRow(const ConsoleState& screen, int row, std::string& out) {
    const std::string_view cells = screen.rowCells(row);
    const int columns = columnsDrawn(row);
    const std::string_view span = cells.substr(0, static_cast<std::size_t>(columnsShown()));
    const auto first = static_cast<int>(nextDifference(span, rowShown(row, columnsShown()), 0) + 1);
    if (first > columns) return;
    // Both rows are blank after the further of their bounds.
    const auto bound = static_cast<std::size_t>(
        std::max(screen.rowTextBound(row), shownBounds_[static_cast<std::size_t>(row - 1)]));
    const auto [textEnd, shownEnd] =
        rowEnds(span.substr(0, bound), rowShown(row, columnsShown()).substr(0, bound));
    Ways ways;
    if (textEnd >= first && shownEnd >= first && (shiftsUsable() || insertsUsable()))
        ways.right = findShift(cells, row, first, columns, true);
    if (shownEnd >= first && (textEnd >= first || traits_.eraseLine.empty()) && shiftsUsable())
        ways.left = findShift(cells, row, first, columns, false);
    ways.erase =
        !traits_.eraseLine.empty() && shownEnd - textEnd > static_cast<int>(traits_.eraseLine.size());
    if (!ways.right && !ways.left && !ways.erase)
        rewriteRow(
            cells, row, first, std::min(columns, std::max(textEnd, shownEnd)), out);  // blank beyond both
    else
        drawCheapest(cells, row, columns, ways, out);
}

// Each way tried from the same start; the one that costs least, counting
// what setting the insert mode as the frame leaves it would still cost.
void Renderer::drawCheapest(
    std::string_view cells, int row, int columns, const Ways& ways, std::string& out) {
    const RowState before = saveRow(row, out);
    std::optional<RowState> best;
    std::string bestBytes;
    std::size_t bestCost = 0;
    const auto attempt = [&](const auto& draw) {
        restoreRow(row, before, out);
        draw();
        const std::size_t cost = out.size() - before.bytes + modeCost();
        if (best && cost >= bestCost) return;
        best = saveRow(row, out);
        bestBytes = out.substr(before.bytes);
        bestCost = cost;
    };
    attempt([&] { rewriteRow(cells, row, 1, columns, out); });
    if (ways.erase) attempt([&] { eraseRowEnd(cells, row, columns, out); });
    if (ways.right && shiftsUsable()) attempt([&] { shiftRow(cells, row, columns, *ways.right, out); });
    if (ways.right && insertsUsable() && ways.right->column + ways.right->cells <= columns_)
        attempt([&] { insertIntoRow(cells, row, columns, *ways.right, out); });
    if (ways.left) attempt([&] { shiftRow(cells, row, columns, *ways.left, out); });
    out.resize(before.bytes);
    out += bestBytes;
    restoreRow(row, *best, out);
}

void Renderer::rewriteRow(std::string_view cells, int row, int from, int columns, std::string& out) {
    const auto end = static_cast<std::size_t>(std::max(columns, 0));
    cells = cells.substr(0, end);
    for (std::size_t at = nextDifference(cells, rowShown(row, columns), static_cast<std::size_t>(from - 1));
         at < end; at = nextDifference(cells, rowShown(row, columns), at + 1))
        putGlyph(row, static_cast<int>(at) + 1, codeOf(cells[at]), out);
}

// The row up to its last cell that is not blank rewritten, and erased from
// the first cell after it that the terminal does not show blank.
void Renderer::eraseRowEnd(std::string_view cells, int row, int columns, std::string& out) {
    const int end = rowEnd(cells.substr(0, static_cast<std::size_t>(columnsShown())));
    rewriteRow(cells, row, 1, std::min(end, columns), out);
    int from = end + 1;
    while (from <= columnsShown() && shown(row, from) == ConsoleState::blank) ++from;
    if (from > columnsShown()) return;
    moveTo(row, from, out);
    out += traits_.eraseLine;
    std::fill(shownCells(row) + (from - 1), shownCells(row) + columnsShown(), ConsoleState::blank);
}

// The shift from the row's first changed cell that leaves the fewest glyph
// bytes to write, if one leaves fewer than no shift at all. Shifts longer
// than any edit of an answer line are not looked for, which bounds the
// search on a wide row.
//
// The row's first changed cell is `first`, and the terminal shows a cell
// that is not blank after it (blanks shifted are blanks still). A shift by
// insert or delete character costs its sequence of three bytes or more, so
// none is looked for where the rewrite costs no more than that, unless
// the terminal's insert mode, which can cost nothing, may do it.
std::optional<Renderer::Shift> Renderer::findShift(
    std::string_view cells, int row, int first, int columns, bool right) {
    constexpr int longestShift = 256;
    constexpr int shortestSequence = 3;
    const int span = columnsShown();
    int best = shiftedCost(cells, row, columns, {first, 0, right}, std::numeric_limits<int>::max());
    if (best <= shortestSequence && !(right && insertsUsable())) return std::nullopt;
    std::optional<Shift> found;
    // tmux (3.3 at least) shows a row wrongly after an insert of more cells
    // than stay on the row from the cursor on: right shifts stop at half the
    // cells from the first changed one to the edge, where rewriting the few
    // cells that are left costs about as little.
    const int longest =
        right ? std::min(longestShift, (span - first + 1) / 2) : std::min(longestShift, span - first);
    for (int k = 1; k <= longest; ++k) {
        // A cell that moved lands where the shift puts it.
        const bool lands =
            right ? first + k <= columns &&
                        codeOf(cells[static_cast<std::size_t>(first + k - 1)]) == shown(row, first)
                  : codeOf(cells[static_cast<std::size_t>(first - 1)]) == shown(row, first + k);
        if (!lands) continue;
        const Shift shift{first, k, right};
        const int cost = shiftedCost(cells, row, columns, shift, best);
        if (cost < best) {
            best = cost;
            found = shift;
        }
    }
    return found;
}

// The glyph bytes still to write after `shift`, counted up to `limit`.
int Renderer::shiftedCost(std::string_view cells, int row, int columns, Shift shift, int limit) {
    const int span = columnsShown();
    int cost = 0;
    for (int column = shift.column; column <= columns && cost < limit; ++column) {
        unsigned char after = ConsoleState::blank;
        if (shift.right && column >= shift.column + shift.cells)
            after = shown(row, column - shift.cells);
        else if (!shift.right && column + shift.cells <= span)
            after = shown(row, column + shift.cells);
        const auto code = codeOf(cells[static_cast<std::size_t>(column - 1)]);
        if (code != after) cost += static_cast<int>(glyphs_[code].size());
    }
    return cost;
}

void Renderer::shiftRow(std::string_view cells, int row, int columns, Shift shift, std::string& out) {
    moveTo(row, shift.column, out);
    out += csi(shift.cells, shift.right ? '@' : 'P');
    applyShift(row, shift);
    rewriteRow(cells, row, shift.column, columns, out);
}

// The cells that come in, written in insert mode, push the row right; the
// cursor goes on with them. None of them goes into the last column.
void Renderer::insertIntoRow(std::string_view cells, int row, int columns, Shift shift, std::string& out) {
    moveTo(row, shift.column, out);
    setInserting(true, out);
    for (int column = shift.column; column < shift.column + shift.cells; ++column) {
        const auto code = codeOf(cells[static_cast<std::size_t>(column - 1)]);
        out += glyphs_[code];
        applyShift(row, {column, 1, true});
        setShown(row, column, code);
        ++cursor_.column;
        noteCursor(out, false);
    }
    rewriteRow(cells, row, shift.column + shift.cells, columns, out);
}

// What the terminal does to the row: the cursor stays, cells beyond its
// right edge are lost and blanks come in.
void Renderer::applyShift(int row, Shift shift) {
    const auto begin = shown_.begin() + static_cast<std::ptrdiff_t>(row - 1) * width_;
    const auto at = begin + (shift.column - 1);
    const auto end = begin + columnsShown();
    if (shift.right) {
        std::move_backward(at, end - shift.cells, end);
        std::fill(at, at + shift.cells, ConsoleState::blank);
        int& bound = shownBounds_[static_cast<std::size_t>(row - 1)];
        bound = std::min(bound + shift.cells, columnsShown());
    } else {
        std::move(at + shift.cells, end, at);
        std::fill(end - shift.cells, end, ConsoleState::blank);
    }
}

Renderer::RowState Renderer::saveRow(int row, const std::string& out) const {
    return {out.size(), std::string(rowShown(row, width_)), cursor_, inserting_, firstChange_, atTarget_};
}

void Renderer::restoreRow(int row, const RowState& state, std::string& out) {
    out.resize(state.bytes);
    std::memcpy(shownCells(row), state.cells.data(), state.cells.size());
    cursor_ = state.cursor;
    inserting_ = state.inserting;
    firstChange_ = state.firstChange;
    atTarget_ = state.atTarget;
}

// What setting the insert mode as the frame leaves it would still cost.
std::size_t Renderer::modeCost() const {
    if (inserting_ == keepInserting_) return 0;
    return (inserting_ ? traits_.exitInsert : traits_.enterInsert).size();
}

// A glyph replaces the cell. In insert mode it would push the rest of the
// row right, which shows the same only where that is blank, and never
// reaches the last column.
void Renderer::putGlyph(int row, int column, unsigned char code, std::string& out) {
    moveTo(row, column, out);
    if (inserting_ && (column == columns_ || !blankFrom(row, column))) setInserting(false, out);
    out += glyphs_[code];
    setShown(row, column, code);
    if (column < columns_)
        ++cursor_.column;
    else if (traits_.lateWrap)
        cursor_.wrapPending = true;
    else
        cursor_.known = false;  // the last column: terminals differ on what comes next
    noteCursor(out, false);
}

bool Renderer::blankFrom(int row, int column) {
    return rowShown(row, columnsShown())
               .substr(static_cast<std::size_t>(column - 1))
               .find_first_not_of(blankCell) == std::string_view::npos;
}

void Renderer::setInserting(bool on, std::string& out) {
    if (inserting_ == on) return;
    out += on ? traits_.enterInsert : traits_.exitInsert;
    inserting_ = on;
    insertUsed_ = insertUsed_ || on;
}

void Renderer::beforeMove(std::string& out) {
    if (inserting_ && !traits_.moveInInsert) setInserting(false, out);
}

void Renderer::moveTo(int row, int column, std::string& out) {
    if (!cursor_.known || cursor_.wrapPending || row != cursor_.row || column != cursor_.column) {
        beforeMove(out);
        out += movement(cursor_, row, column);
    }
    cursor_ = {true, false, row, column};
    noteCursor(out, true);
}

// Cells the cursor may be saved on as the rows are drawn: where it is first
// placed, the frame's first changed cell, and where it first stands on the
// cell it is shown on at the end.
void Renderer::noteCursor(const std::string& out, bool placed) {
    if (!savingCursor_ || !cursor_.known || cursor_.wrapPending) return;
    const SavePoint here{out.size(), cursor_.row, cursor_.column};
    if (placed && !firstChange_) firstChange_ = here;
    if (!atTarget_ && cursor_.row == target_.row && cursor_.column == target_.column) atTarget_ = here;
}

std::string Renderer::placement(int row, int column) const {
    return ansi() ? cursorPlacement(row, column) : traits_.entryStrings->cursorAddress(row, column);
}

// The cheapest way from `from` to the cell: cursor placement, or relative
// moves where the cursor is known. A wrap pending in the last column is
// left by CR only, the one move that every terminal with the late wrap
// carries out alike there.
std::string Renderer::movement(Cursor from, int row, int column) {
    if (from.known && !from.wrapPending && row == from.row && column == from.column) return {};
    if (!from.known) return placement(row, column);
    std::optional<std::string> best;
    const auto consider = [&best](std::string way) {
        if (!best || way.size() < best->size()) best = std::move(way);
    };
    if (from.wrapPending) {
        consider("\r" + movement({true, false, from.row, 1}, row, column));
    } else if (row == from.row) {
        if (auto along = horizontalMove(row, from.column, column)) consider(std::move(*along));
    } else if (const std::optional<std::string> vertical = verticalMove(from.row, row)) {
        if (auto along = horizontalMove(row, from.column, column)) consider(*vertical + *along);
        if (auto along = horizontalMove(row, 1, column)) consider("\r" + *vertical + *along);
    }
    // Placing the cursor is made only where it may be the cheaper way; a
    // move no shorter than it gives way to it.
    if (!best) return placement(row, column);
    if (ansi())
        return best->size() < placementLength(row, column) ? std::move(*best) : placement(row, column);
    std::string placed = placement(row, column);
    return best->size() < placed.size() ? std::move(*best) : placed;
}

// Up, on an ANSI terminal only; down by line feeds, which stop above the
// bottom of the scroll region, or CSI B.
std::optional<std::string> Renderer::verticalMove(int from, int to) const {
    if (to < from) return ansi() ? std::optional(csi(from - to, 'A')) : std::nullopt;
    const int lineFeedLimit = regionSet_ ? height_ - 1 : rows_;
    std::optional<std::string> down;
    if (to <= lineFeedLimit) down = std::string(static_cast<std::size_t>(to - from), '\n');
    if (ansi()) down = down ? shorter(*down, csi(to - from, 'B')) : csi(to - from, 'B');
    return down;
}

// The cheapest way along a row: backspaces or CSI D to the left; to the
// right CSI C, or the cells in between written again as they stand (not in
// insert mode, where that would push them on).
std::optional<std::string> Renderer::horizontalMove(int row, int from, int to) {
    if (to == from) return std::string();
    if (to == 1) return std::string("\r");
    if (to < from) {
        std::string back(static_cast<std::size_t>(from - to), '\b');
        return ansi() ? shorter(back, csi(from - to, 'D')) : back;
    }
    std::optional<std::string> move;
    if (ansi()) move = csi(to - from, 'C');
    if (inserting_) return move;
    const std::size_t limit = move ? move->size() : placement(row, to).size();
    std::string through;
    for (int column = from; column < to && through.size() < limit; ++column)
        through += glyphs_[shown(row, column)];
    if (through.size() < limit) return through;
    return move;
}

Position Renderer::cursorTarget(Position output) const {
    return {std::min(output.row, rows_), std::min({output.column, width_, columns_})};
}

// The cursor at the output position, in its look, where it is shown, and
// also where the terminal cannot hide it; the insert mode as the look
// asks for.
void Renderer::showCursor(const ConsoleState& screen, bool visible, std::string& out) {
    if (visible || !canHideCursor()) placeCursor(out);
    if (visible) {
        if (screen.cursorStyle() != shape_) {
            out += shapeSequence(screen.cursorStyle());
            shape_ = screen.cursorStyle();
        }
        if (!cursorVisible_ || !visibilityKnown_) {
            out += visibilitySequence(true);
            cursorVisible_ = true;
            visibilityKnown_ = true;
        }
    }
    setInserting(keepInserting_, out);
}

// By moves, or by restoring a cell saved on the way where that is cheaper.
void Renderer::placeCursor(std::string& out) {
    std::string move = movement(cursor_, target_.row, target_.column);
    std::optional<SavePoint> saved;
    constexpr std::size_t saveAndRestore = 4;  // ESC 7 and ESC 8
    for (const std::optional<SavePoint>& point : {firstChange_, atTarget_}) {
        if (!point || move.size() <= saveAndRestore) continue;
        std::string restored =
            "\x1b"
            "8" +
            movement({true, false, point->row, point->column}, target_.row, target_.column);
        if (restored.size() + 2 >= move.size()) continue;
        move = std::move(restored);
        saved = point;
    }
    if (saved)
        out.insert(saved->at, "\x1b"
                              "7");
    if (!move.empty()) {
        beforeMove(out);
        out += move;
    }
    cursor_ = {true, false, target_.row, target_.column};
}

std::string_view Renderer::shapeSequence(CursorStyle style) const {
    const bool block = style == CursorStyle::halfBlock;
    const bool reset = style == CursorStyle::hidden;
    if (!ansi()) return {};
    switch (traits_.shapes) {
    case CursorShapes::xterm:
        if (reset && !traits_.cursorShapeRestore.empty()) return traits_.cursorShapeRestore;
        return reset ? "\x1b[0 q" : block ? "\x1b[2 q" : "\x1b[4 q";
    case CursorShapes::linuxConsole: return reset ? "\x1b[?0c" : block ? "\x1b[?4c" : "\x1b[?2c";
    case CursorShapes::none: return {};
    }
    return {};
}

std::string_view Renderer::visibilitySequence(bool visible) const {
    if (ansi()) return visible ? "\x1b[?25h" : "\x1b[?25l";
    return visible ? traits_.entryStrings->showCursor : traits_.entryStrings->hideCursor;
}

RestoreBytes Renderer::restore() const {
    if (!ansi()) return {.bytes = restore_};
    const Position at = cursorTarget(lastOutput_);
    return {.bytes = restore_, .placeAt = restorePlace_, .row = at.row, .column = at.column};
}

std::string Renderer::restoreSequence() const {
    const RestoreBytes undo = restore();
    std::string bytes(undo.bytes);
    if (undo.placeAt != std::string_view::npos)
        bytes.insert(undo.placeAt, cursorPlacement(undo.row, undo.column));
    return bytes;
}

// Made at the end of every frame, which may change what it undoes; a
// signal handler may ask for it after any frame. It is made again only
// where that changed: the insert mode used, a shape set, and on a terminal
// whose placement is its entry's own, the cursor's place.
void Renderer::makeRestoreSequence() {
    const int madeFor = (insertUsed_ ? 1 : 0) + (shape_ != CursorStyle::hidden ? 2 : 0);
    const Position at = cursorTarget(lastOutput_);
    if (madeFor == restoreMadeFor_ && (ansi() || at == restoreAt_)) return;
    restoreMadeFor_ = madeFor;
    restoreAt_ = at;
    restore_.clear();
    if (insertUsed_) restore_ += traits_.exitInsert;
    if (ansi()) restore_ += "\x1b[r";
    if (ansi() && shape_ != CursorStyle::hidden) restore_ += shapeSequence(CursorStyle::hidden);
    restorePlace_ = restore_.size();
    if (!ansi()) restore_ += placement(at.row, at.column);
    restore_ += visibilitySequence(true);
}

void Renderer::finish(const ConsoleState& screen, std::string& out) {
    frame(screen, out);
    out += restoreSequence();
    regionSet_ = false;
    cursor_.known = false;
    cursorVisible_ = true;
    shape_ = CursorStyle::hidden;
    inserting_ = false;
    insertUsed_ = false;
    makeRestoreSequence();
}

}  // namespace carryon
