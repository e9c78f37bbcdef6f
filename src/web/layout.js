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

// The PC's text screen, which the page builds of rows of cells.
export const columns = 80;
export const rows = 25;
// The smallest type the whole screen is shown at above a keyboard before
// the page shows only the rows around the cursor's, at least this many.
const legibleSize = 8;
const bandRows = 8;
const smallestSize = 4;
// The line below the screen: its type follows the screen's within these.
const barSizes = [8, 14];

// The laid-out width of a row of 80 cells and the height of a line at
// `size` pixels, on the measuring row `sample`.
function measured(sample, size) {
  sample.style.fontSize = `${size}px`;
  const line = sample.getBoundingClientRect();
  return { width: line.width, height: line.height };
}

// The widest whole-pixel size at which 80 columns fit `width`.
function widestSize(sample, width) {
  const at100 = measured(sample, 100);
  let size = Math.max(smallestSize, Math.floor(width / (at100.width / 100)));
  while (size > smallestSize && measured(sample, size).width > width) size--;
  while (measured(sample, size + 1).width <= width) size++;
  return { size, lineRatio: at100.height / 100 };
}

// What the player sees: the visual viewport where there is one. An
// on-screen keyboard (not a pinch zoom) makes it shorter than the page.
function space(root) {
  const view = window.visualViewport;
  const width = Math.min(root.clientWidth, view ? view.width : Infinity);
  const height = Math.min(root.clientHeight, view ? view.height : Infinity);
  const keyboard = Boolean(view) && view.height < root.clientHeight - 1;
  return { width, height, keyboard, top: keyboard ? view.offsetTop : 0, left: keyboard ? view.offsetLeft : 0 };
}

// The page within the visual viewport while a keyboard is open, else in
// the page's own flow.
function placement({ keyboard, top, left, width, height }) {
  return keyboard
    ? { position: 'fixed', top: `${top}px`, left: `${left}px`, width: `${width}px`, height: `${height}px`, 'min-height': '0' }
    : { position: '', top: '', left: '', width: '', height: '', 'min-height': '' };
}

const barSize = (size) => Math.min(barSizes[1], Math.max(barSizes[0], size));
// The height of the line below the screen: one line of text and a gap of
// half a line above it.
const barLine = (size) => Math.round(barSize(size) * 1.5);
const barGap = (size) => Math.round(barSize(size) / 2);

// The size, the rows shown and their height for `room`, with `keys` pixels
// of extra keys below the screen.
function choose(room, keys, widest, lineRatio) {
  const cell = (size) => Math.max(1, Math.floor(size * lineRatio));
  const rowsAt = (size) => Math.floor((room.height - keys - barLine(size) - barGap(size)) / cell(size));
  let size = widest;
  while (size > smallestSize && rowsAt(size) < rows) size--;
  if (!room.keyboard || size >= legibleSize || size === widest) return { size, visible: rows, cell: cell(size) };
  size = widest;
  while (size > legibleSize && rowsAt(size) < bandRows) size--;
  return { size, visible: Math.max(1, Math.min(rows, rowsAt(size))), cell: cell(size) };
}

// The first row shown of a band of `visible` rows that showed from
// `first`, moved as little as keeps `row` in it.
const bandStart = (first, visible, row) => Math.max(1, Math.min(Math.max(first, row - visible + 1), row, rows - visible + 1));

// Sets a style property where it changes only: writing what stands
// already makes the browser no work.
function styleWriter() {
  const written = {};
  return (element, name, value) => {
    const key = `${element.id} ${name}`;
    if (written[key] === value) return;
    written[key] = value;
    element.style.setProperty(name, value);
  };
}

export function createLayout({ main, console: box, measure, extraKeys }) {
  const root = document.documentElement;
  const sample = measure.firstElementChild;
  let fitted = '';      // the inputs of the last fit
  let band = null;      // { visible, first } while only some rows show
  let cursorRow = 1;
  const write = styleWriter();
  function apply({ size, visible, cell }, width) {
    for (const [name, value] of [['font-size', `${size}px`], ['--cell-h', `${cell}px`], ['--cell-w', `${width / columns}px`]])
      write(box, name, value);
    for (const [name, value] of [['--bar-size', barSize(size)], ['--bar-line', barLine(size)], ['--bar-gap', barGap(size)]])
      write(main, name, `${value}px`);
    band = visible < rows ? { visible, first: band?.first ?? 1 } : null;
    write(box, 'height', band ? `${visible * cell}px` : '');
  }
  // The rows shown keep the cursor's row in view.
  function follow(row) {
    cursorRow = row;
    if (band) band.first = bandStart(band.first, band.visible, row);
    write(box, '--first-row', String(band ? band.first : 1));
  }
  function fit({ force = false } = {}) {
    // A pinch-zoomed page keeps its size.
    if (window.visualViewport?.scale > 1.01) return;
    const room = space(root);
    const inputs = JSON.stringify([room, extraKeys.hidden]);
    if (inputs === fitted && !force) return;
    fitted = inputs;
    for (const [name, value] of Object.entries(placement(room))) write(main, name, value);
    const { size: widest, lineRatio } = widestSize(sample, room.width);
    const keys = extraKeys.hidden ? 0 : extraKeys.getBoundingClientRect().height + 6;
    const chosen = choose(room, keys, widest, lineRatio);
    apply(chosen, measured(sample, chosen.size).width);
    follow(cursorRow);
  }
  return { fit, follow };
}
