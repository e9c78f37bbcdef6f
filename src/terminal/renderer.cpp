#include "terminal/renderer.hpp"

#include <algorithm>
#include <limits>

#include "console/cp437.hpp"

namespace carryon {
namespace {

std::string csi(int n, char final) {
    return "\x1b[" + (n == 1 ? std::string() : std::to_string(n)) + final;
}

std::string cursorPlacement(int row, int column) {
    if (column == 1) return row == 1 ? "\x1b[H" : "\x1b[" + std::to_string(row) + "H";
    return "\x1b[" + std::to_string(row) + ';' + std::to_string(column) + 'H';
}

const std::string& shorter(const std::string& a, const std::string& b) {
    return b.size() < a.size() ? b : a;
}

} // namespace

Renderer::Renderer(TerminalTraits traits, int width, int height)
    : traits_(traits), glyphs_(glyphTable(traits.utf8)), width_(width), height_(height),
      columns_(width), rows_(height),
      shown_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height),
             ConsoleState::blank) {}

void Renderer::invalidate(int columns, int rows) {
    columns_ = std::max(columns, 1);
    rows_ = std::max(rows, 1);
    contentsKnown_ = false;
    regionSet_ = false;  // a resized terminal resets its scroll region
    cursor_.known = false;
}

void Renderer::frame(const ConsoleState& screen, std::string& out) {
    const bool visible = screen.cursorStyle() != CursorStyle::hidden;
    if (cursorVisible_ && !visible) {
        out += "\x1b[?25l";
        cursorVisible_ = false;
    }
    if (!regionSet_ && regionUsable()) {
        out += "\x1b[1;" + std::to_string(height_ - 1) + 'r';
        regionSet_ = true;
        cursor_.known = false;  // the region also moves the cursor
    }
    const ScreenChanges& changes = screen.changes();
    if (!contentsKnown_ || changes.now().clears != seen_.clears) {
        clear(out);
        seen_.clears = changes.now().clears;
        seen_.scrolls = changes.scrollsAtLastClear();
    }
    scroll(screen, out);
    const std::optional<SavedCursor> saved = visible ? saveCursor(screen, out) : std::nullopt;
    for (int row = 1; row <= rowsShown(); ++row) drawRow(screen, row, out);
    out.append(static_cast<std::size_t>(changes.now().bells - seen_.bells), '\a');
    seen_.bells = changes.now().bells;
    lastOutput_ = screen.cursorPosition();
    if (visible) showCursor(screen, saved, out);
}

// The cursor goes to the frame's first changed cell, where the drawing of
// its row starts anyway, and is saved there in case restoring it is the
// cheaper way back. The save itself is only written (at `at`) if so.
std::optional<Renderer::SavedCursor> Renderer::saveCursor(const ConsoleState& screen, std::string& out) {
    if (!traits_.saveRestore) return std::nullopt;
    for (int row = 1; row <= rowsShown(); ++row) {
        const std::string_view cells = screen.rowCells(row);
        for (int column = 1; column <= columnsDrawn(row); ++column) {
            if (codeOf(cells[static_cast<std::size_t>(column - 1)]) == shown(row, column)) continue;
            moveTo(row, column, out);
            return SavedCursor{out.size(), row, column};
        }
    }
    return std::nullopt;
}

void Renderer::clear(std::string& out) {
    out += "\x1b[H\x1b[2J";
    std::fill(shown_.begin(), shown_.end(), ConsoleState::blank);
    contentsKnown_ = true;
    cursor_ = {true, false, 1, 1};
}

// Scrolls of the viewport cost a line feed each at the bottom of the scroll
// region; without a usable region the rows are simply drawn again.
void Renderer::scroll(const ConsoleState& screen, std::string& out) {
    const std::uint64_t scrolls = screen.scrolls() - seen_.scrolls;
    seen_.scrolls = screen.scrolls();
    if (scrolls == 0 || !regionUsable()) return;
    const int bottom = height_ - 1;
    const int count = static_cast<int>(std::min<std::uint64_t>(scrolls, static_cast<std::uint64_t>(bottom)));
    moveTo(bottom, cursor_.known ? cursor_.column : 1, out);  // a line feed keeps the column
    out.append(static_cast<std::size_t>(count), '\n');
    const auto w = static_cast<std::ptrdiff_t>(width_);
    auto top = shown_.begin();
    auto end = top + w * bottom;
    std::move(top + w * count, end, top);
    std::fill(end - w * count, end, ConsoleState::blank);
}

// Each changed row is drawn the cheaper way: its changed cells rewritten,
// or its cells shifted by insert or delete character first where they only
// moved (an edit inside an answer line; on a wrapped line each further row
// shifts too, and the cells that cross a row boundary are written once).
void Renderer::drawRow(const ConsoleState& screen, int row, std::string& out) {
    const std::string_view cells = screen.rowCells(row);
    const int columns = columnsDrawn(row);
    if (columns <= 0 || cells.compare(0, static_cast<std::size_t>(columns), rowShown(row, columns)) == 0)
        return;
    std::optional<Shift> shifts[2];
    if (shiftsUsable()) {
        shifts[0] = findShift(cells, row, columns, true);
        shifts[1] = findShift(cells, row, columns, false);
    }
    if (!shifts[0] && !shifts[1]) {
        rewriteRow(cells, row, 1, columns, out);
        return;
    }
    const RowDrawing before = saveRow(row);
    const auto attempt = [&](const auto& draw) {
        restoreRow(row, before);
        std::string bytes;
        draw(bytes);
        RowDrawing after = saveRow(row);
        after.bytes = std::move(bytes);
        return after;
    };
    RowDrawing best = attempt([&](std::string& o) { rewriteRow(cells, row, 1, columns, o); });
    for (const auto& shift : shifts) {
        if (!shift) continue;
        RowDrawing drawing = attempt([&](std::string& o) { shiftRow(cells, row, columns, *shift, o); });
        if (drawing.bytes.size() < best.bytes.size()) best = std::move(drawing);
    }
    restoreRow(row, best);
    out += best.bytes;
}

void Renderer::rewriteRow(std::string_view cells, int row, int from, int columns, std::string& out) {
    for (int column = from; column <= columns; ++column) {
        const auto code = codeOf(cells[static_cast<std::size_t>(column - 1)]);
        if (code != shown(row, column)) putGlyph(row, column, code, out);
    }
}

// The shift from the row's first changed cell that leaves the fewest glyph
// bytes to write, if one leaves fewer than no shift at all. Shifts longer
// than any edit of an answer line are not looked for, which bounds the
// search on a wide row.
std::optional<Renderer::Shift> Renderer::findShift(std::string_view cells, int row, int columns, bool right) {
    constexpr int longestShift = 256;
    const int span = columnsShown();
    int first = 1;
    while (codeOf(cells[static_cast<std::size_t>(first - 1)]) == shown(row, first)) ++first;
    bool blankOnwards = true;  // blanks shifted are blanks still
    for (int column = first; column <= span && blankOnwards; ++column)
        blankOnwards = shown(row, column) == ConsoleState::blank;
    if (blankOnwards) return std::nullopt;
    int best = shiftedCost(cells, row, columns, {first, 0, right}, std::numeric_limits<int>::max());
    std::optional<Shift> found;
    // tmux (3.3 at least) shows a row wrongly after an insert of more cells
    // than stay on the row from the cursor on: right shifts stop at half the
    // cells from the first changed one to the edge, where rewriting the few
    // cells that are left costs about as little.
    const int longest = right ? std::min(longestShift, (span - first + 1) / 2)
                              : std::min(longestShift, span - first);
    for (int k = 1; k <= longest; ++k) {
        // A cell that moved lands where the shift puts it.
        const bool lands = right ? first + k <= columns &&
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

// What the terminal does to the row: the cursor stays, cells beyond its
// right edge are lost and blanks come in.
void Renderer::applyShift(int row, Shift shift) {
    const auto begin = shown_.begin() + static_cast<std::ptrdiff_t>(row - 1) * width_;
    const auto at = begin + (shift.column - 1);
    const auto end = begin + columnsShown();
    if (shift.right) {
        std::move_backward(at, end - shift.cells, end);
        std::fill(at, at + shift.cells, ConsoleState::blank);
    } else {
        std::move(at + shift.cells, end, at);
        std::fill(end - shift.cells, end, ConsoleState::blank);
    }
}

Renderer::RowDrawing Renderer::saveRow(int row) const {
    const auto begin = shown_.begin() + static_cast<std::ptrdiff_t>(row - 1) * width_;
    return {{}, std::string(begin, begin + width_), cursor_};
}

void Renderer::restoreRow(int row, const RowDrawing& drawing) {
    std::copy(drawing.cells.begin(), drawing.cells.end(), shown_.begin() + static_cast<std::ptrdiff_t>(row - 1) * width_);
    cursor_ = drawing.cursor;
}

std::string_view Renderer::rowShown(int row, int columns) {
    return {reinterpret_cast<const char*>(&shown(row, 1)), static_cast<std::size_t>(columns)};
}

void Renderer::putGlyph(int row, int column, unsigned char code, std::string& out) {
    moveTo(row, column, out);
    out += glyphs_[code];
    shown(row, column) = code;
    if (column < columns_)
        ++cursor_.column;
    else if (traits_.lateWrap)
        cursor_.wrapPending = true;
    else
        cursor_.known = false;  // the last column: terminals differ on what comes next
}

void Renderer::moveTo(int row, int column, std::string& out) {
    out += movement(cursor_, row, column);
    cursor_ = {true, false, row, column};
}

// The cheapest way from `from` to the cell: CUP, or relative moves where
// the cursor is known. A wrap pending in the last column is left by CR
// only, the one move that every terminal with the late wrap carries out
// alike there; line feeds stop above the bottom of the scroll region.
std::string Renderer::movement(Cursor from, int row, int column) {
    if (from.known && !from.wrapPending && row == from.row && column == from.column) return {};
    std::string best = cursorPlacement(row, column);
    if (!from.known) return best;
    if (from.wrapPending) return shorter(best, "\r" + movement({true, false, from.row, 1}, row, column));
    if (row == from.row) return shorter(best, horizontalMove(row, from.column, column));
    const int lineFeedLimit = regionSet_ ? height_ - 1 : rows_;
    std::string vertical;
    if (row < from.row)
        vertical = csi(from.row - row, 'A');
    else if (row <= lineFeedLimit)
        vertical = shorter(csi(row - from.row, 'B'), std::string(static_cast<std::size_t>(row - from.row), '\n'));
    else
        vertical = csi(row - from.row, 'B');
    best = shorter(best, vertical + horizontalMove(row, from.column, column));
    return shorter(best, "\r" + vertical + horizontalMove(row, 1, column));
}

// The cheapest way along a row: backspaces or CSI D to the left; to the
// right CSI C, or the cells in between written again as they stand.
std::string Renderer::horizontalMove(int row, int from, int to) {
    if (to == from) return {};
    if (to == 1) return "\r";
    if (to < from)
        return shorter(std::string(static_cast<std::size_t>(from - to), '\b'), csi(from - to, 'D'));
    std::string move = csi(to - from, 'C');
    std::string through;
    for (int column = from; column < to && through.size() < move.size(); ++column)
        through += glyphs_[shown(row, column)];
    return shorter(move, through);
}

Position Renderer::cursorTarget(Position output) const {
    return {std::min(output.row, rows_), std::min({output.column, width_, columns_})};
}

void Renderer::showCursor(const ConsoleState& screen, const std::optional<SavedCursor>& saved, std::string& out) {
    const Position at = cursorTarget(screen.cursorPosition());
    std::string move = movement(cursor_, at.row, at.column);
    if (saved) {
        std::string restored = "\x1b" "8" + movement({true, false, saved->row, saved->column}, at.row, at.column);
        if (restored.size() + 2 < move.size()) {
            out.insert(saved->at, "\x1b" "7");
            move = std::move(restored);
        }
    }
    out += move;
    cursor_ = {true, false, at.row, at.column};
    if (screen.cursorStyle() != shape_) {
        out += shapeSequence(screen.cursorStyle());
        shape_ = screen.cursorStyle();
    }
    if (!cursorVisible_) {
        out += "\x1b[?25h";
        cursorVisible_ = true;
    }
}

std::string_view Renderer::shapeSequence(CursorStyle style) const {
    const bool block = style == CursorStyle::halfBlock;
    const bool reset = style == CursorStyle::hidden;
    switch (traits_.shapes) {
    case CursorShapes::xterm:
        if (reset && !traits_.cursorShapeRestore.empty()) return traits_.cursorShapeRestore;
        return reset ? "\x1b[0 q" : block ? "\x1b[2 q" : "\x1b[4 q";
    case CursorShapes::linuxConsole: return reset ? "\x1b[?0c" : block ? "\x1b[?4c" : "\x1b[?2c";
    case CursorShapes::none: return {};
    }
    return {};
}

std::string Renderer::restoreSequence() const {
    std::string out = "\x1b[r";
    if (shape_ != CursorStyle::hidden) out += shapeSequence(CursorStyle::hidden);
    const Position at = cursorTarget(lastOutput_);
    out += cursorPlacement(at.row, at.column);
    out += "\x1b[?25h";
    return out;
}

void Renderer::finish(const ConsoleState& screen, std::string& out) {
    frame(screen, out);
    out += restoreSequence();
    regionSet_ = false;
    cursor_.known = false;
    cursorVisible_ = true;
    shape_ = CursorStyle::hidden;
}

} // namespace carryon
