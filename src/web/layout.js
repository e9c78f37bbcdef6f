// Where the text screen stands and how large its type is: the largest
// whole-pixel font at which the 80 columns, as the engine lays them out,
// and 25 rows of whole-pixel height fit what the player sees, with the
// keys and the line below them. What the player sees is the visual
// viewport: a phone's on-screen keyboard shrinks only that, and the page
// then stands in the part above it. Where 25 rows would fall under a
// legible size there, the page shows the rows around the cursor's at a
// legible size instead, until the keyboard closes. (Without a keyboard
// the whole screen is shown, however small: the player can make room.)
//
// The page lays itself out only when what it fits changes (the space, the
// keys shown, the fonts): a layout that shows or hides a scrollbar sets
// off a resize event, and a page that laid itself out again at each one
// would never rest. The text is measured on a row of its own outside the
// page's flow, so measuring moves nothing.

const columns = 80;
const rows = 25;
// The smallest type the whole screen is shown at above a keyboard before
// the page shows only the rows around the cursor's, at least this many.
const legibleSize = 8;
const bandRows = 8;
const smallestSize = 4;
// The line below the screen: its type follows the screen's within these.
const barSizes = [8, 14];

export function createLayout({ main, console: box, measure, extraKeys }) {
  const root = document.documentElement;
  const sample = measure.firstElementChild;
  let fitted = '';      // the inputs of the last fit
  let written = {};     // the style last written, by property
  let band = null;      // { visible, first } while only some rows show
  let cellHeight = 0;

  const write = (element, name, value) => {
    const key = `${element.id} ${name}`;
    if (written[key] === value) return;
    written[key] = value;
    element.style.setProperty(name, value);
  };

  // The laid-out width of a row of 80 cells and the height of a line at
  // `size` pixels, on the measuring row.
  const measured = (size) => {
    sample.style.fontSize = `${size}px`;
    const line = sample.getBoundingClientRect();
    return { width: line.width, height: line.height };
  };

  // The widest whole-pixel size at which 80 columns fit `width`.
  function widestSize(width) {
    const at100 = measured(100);
    let size = Math.max(smallestSize, Math.floor(width / (at100.width / 100)));
    while (size > smallestSize && measured(size).width > width) size--;
    while (measured(size + 1).width <= width) size++;
    return { size, lineRatio: at100.height / 100 };
  }

  // What the player sees: the visual viewport where there is one.
  function space() {
    const view = window.visualViewport;
    const width = Math.min(root.clientWidth, view ? view.width : Infinity);
    const height = Math.min(root.clientHeight, view ? view.height : Infinity);
    // An on-screen keyboard (not a pinch zoom): the visual viewport is
    // shorter than the page at scale 1.
    const keyboard = Boolean(view) && view.height < root.clientHeight - 1;
    return { width, height, keyboard, top: keyboard ? view.offsetTop : 0, left: keyboard ? view.offsetLeft : 0 };
  }

  // The page within the visual viewport while a keyboard is open, else in
  // the page's own flow.
  function place({ keyboard, top, left, width, height }) {
    const placement = keyboard
      ? { position: 'fixed', top: `${top}px`, left: `${left}px`, width: `${width}px`, height: `${height}px`, 'min-height': '0' }
      : { position: '', top: '', left: '', width: '', height: '', 'min-height': '' };
    for (const [name, value] of Object.entries(placement)) write(main, name, value);
  }

  const barSize = (size) => Math.min(barSizes[1], Math.max(barSizes[0], size));
  // The height of the line below the screen: one line of text and a gap
  // of half a line above it.
  const barHeight = (size) => Math.round(barSize(size) * 1.5) + Math.round(barSize(size) / 2);

  // The size and the rows shown for `space`.
  function choose(room, widest, lineRatio) {
    const keys = extraKeys.hidden ? 0 : extraKeys.getBoundingClientRect().height + 6;
    const cell = (size) => Math.max(1, Math.floor(size * lineRatio));
    const rowsAt = (size) => Math.floor((room.height - keys - barHeight(size)) / cell(size));
    let size = widest;
    while (size > smallestSize && rowsAt(size) < rows) size--;
    if (!room.keyboard || size >= legibleSize || size === widest) return { size, visible: rows, cell: cell(size) };
    size = widest;
    while (size > legibleSize && rowsAt(size) < bandRows) size--;
    return { size, visible: Math.max(1, Math.min(rows, rowsAt(size))), cell: cell(size) };
  }

  function apply({ size, visible, cell }, width) {
    cellHeight = cell;
    write(box, 'font-size', `${size}px`);
    write(box, '--cell-h', `${cell}px`);
    write(box, '--cell-w', `${width / columns}px`);
    write(main, '--bar-size', `${barSize(size)}px`);
    write(main, '--bar-line', `${Math.round(barSize(size) * 1.5)}px`);
    write(main, '--bar-gap', `${Math.round(barSize(size) / 2)}px`);
    band = visible < rows ? { visible, first: band?.first ?? 1 } : null;
    write(box, 'height', band ? `${visible * cell}px` : '');
  }

  let cursorRow = 1;
  // The rows shown keep the cursor's row in view, moving as little as they can.
  function follow(row) {
    cursorRow = row;
    if (!band) {
      write(box, '--first-row', '1');
      return;
    }
    const first = Math.min(Math.max(band.first, row - band.visible + 1), row, rows - band.visible + 1);
    band.first = Math.max(1, first);
    write(box, '--first-row', String(band.first));
  }

  function fit({ force = false } = {}) {
    const view = window.visualViewport;
    // A pinch-zoomed page keeps its size.
    if (view && view.scale > 1.01) return;
    const room = space();
    const inputs = JSON.stringify([room, extraKeys.hidden]);
    if (inputs === fitted && !force) return;
    fitted = inputs;
    place(room);
    const { size: widest, lineRatio } = widestSize(room.width);
    const chosen = choose(room, widest, lineRatio);
    apply(chosen, measured(chosen.size).width);
    follow(cursorRow);
  }

  return { fit, follow, get cellHeight() { return cellHeight; } };
}
