// The square a crop takes, chosen on the original: moved and resized with a
// mouse, a pen or a finger (pointer events) or the keyboard. Squares are in
// the upright picture's pixels, as the tool's --square=LEFT,TOP,SIDE.

'use strict';

const kMinimumSide = 16;

// The square moved and cut back to lie within the picture. An anchored
// square keeps its top left corner: its side gives way instead.
function clampSquare(square, upright, anchored) {
  const shortSide = Math.min(upright.width, upright.height);
  let side = Math.round(Math.max(Math.min(kMinimumSide, shortSide), Math.min(square.side, shortSide)));
  if (anchored) side = Math.min(side, upright.width - square.left, upright.height - square.top);
  const left = Math.round(Math.max(0, Math.min(square.left, upright.width - side)));
  const top = Math.round(Math.max(0, Math.min(square.top, upright.height - side)));
  return {left, top, side};
}

function sameSquare(a, b) {
  return a === b || (a !== null && b !== null && a.left === b.left && a.top === b.top && a.side === b.side);
}

// The square after a key: arrows move it by a hundredth of the picture's
// shorter side, + and - (and Page Up, Page Down) resize it about its centre
// by twice that, Home gives the centred square back (null); Shift makes each
// step ten times as long. Undefined for a key that is not the chooser's.
function squareAfterKey(key, shift, square, upright) {
  const step = Math.max(1, Math.round(Math.min(upright.width, upright.height) / 100)) * (shift ? 10 : 1);
  const resized = (side) => ({left: square.left + (square.side - side) / 2, top: square.top + (square.side - side) / 2,
                              side});
  const moves = {
    ArrowLeft: {...square, left: square.left - step},
    ArrowRight: {...square, left: square.left + step},
    ArrowUp: {...square, top: square.top - step},
    ArrowDown: {...square, top: square.top + step},
  };
  if (key in moves) return clampSquare(moves[key], upright, false);
  if (key === '+' || key === '=' || key === 'PageUp') return clampSquare(resized(square.side + 2 * step), upright, false);
  if (key === '-' || key === 'PageDown') return clampSquare(resized(square.side - 2 * step), upright, false);
  if (key === 'Home') return null;
  return undefined;
}

// Puts the square's element where the square lies on the original.
function placeSquare(element, square, upright) {
  element.style.left = `${(100 * square.left) / upright.width}%`;
  element.style.top = `${(100 * square.top) / upright.height}%`;
  element.style.width = `${(100 * square.side) / upright.width}%`;
  element.style.height = `${(100 * square.side) / upright.height}%`;
}

// Lets the user move and resize the square on `frame` (the original's box):
// `chooser.get()` gives {upright, square} as now, `chooser.set(square)`
// takes a new one (null: the centred square).
function attachSquareChooser(frame, squareElement, handle, chooser) {
  squareElement.addEventListener('keydown', (event) => {
    const {upright, square} = chooser.get();
    if (!square || event.altKey || event.ctrlKey || event.metaKey) return;
    const next = squareAfterKey(event.key, event.shiftKey, square, upright);
    if (next === undefined) return;
    event.preventDefault();
    chooser.set(next);
  });

  frame.addEventListener('pointerdown', (event) => {
    const {upright, square} = chooser.get();
    if (!square || event.button !== 0 || squareElement.hidden) return;
    const onSquare = squareElement.contains(event.target);
    // A finger on the picture beside the square scrolls the page as ever.
    if (!onSquare && event.pointerType === 'touch') return;
    const box = frame.getBoundingClientRect();
    const scale = upright.width / box.width;
    let start = square;
    if (!onSquare) {
      // Pressed on the picture: the square comes there, centred on the press.
      const x = (event.clientX - box.left) * scale;
      const y = (event.clientY - box.top) * scale;
      start = clampSquare({left: x - square.side / 2, top: y - square.side / 2, side: square.side}, upright, false);
      chooser.set(start);
    }
    const resizing = event.target === handle;
    const origin = {x: event.clientX, y: event.clientY};
    event.preventDefault();
    squareElement.focus({preventScroll: true});
    frame.setPointerCapture(event.pointerId);
    const onMove = (move) => {
      const dx = (move.clientX - origin.x) * scale;
      const dy = (move.clientY - origin.y) * scale;
      const next = resizing ? {left: start.left, top: start.top, side: start.side + Math.max(dx, dy)}
        : {left: start.left + dx, top: start.top + dy, side: start.side};
      const clamped = clampSquare(next, upright, resizing);
      if (!sameSquare(clamped, chooser.get().square)) chooser.set(clamped);
    };
    const onEnd = () => {
      frame.removeEventListener('pointermove', onMove);
      frame.removeEventListener('pointerup', onEnd);
      frame.removeEventListener('pointercancel', onEnd);
    };
    frame.addEventListener('pointermove', onMove);
    frame.addEventListener('pointerup', onEnd);
    frame.addEventListener('pointercancel', onEnd);
  });
}
