// A card per file: its name and state, the tool's line, the reason when it
// failed, the original with the square taken, the result at 1:1 and
// enlarged, and the download. The results are drawn with a whole number of
// device pixels to each Palm pixel, at any device pixel ratio, and never
// smoothed: each canvas has as many pixels as the screen gives it, its CSS
// size is that over devicePixelRatio, and each Palm pixel fills a square of
// them.

'use strict';

const kPalmSide = 160;
const kPalmPixelsOffset = 104;  // kPixelsOffset in convert/palm_format.h
const kOriginalBox = 240;       // CSS pixels: the original's longer side

function make(tag, className, parent) {
  const element = document.createElement(tag);
  if (className) element.className = className;
  if (parent) parent.append(element);
  return element;
}

// The card's elements, empty; fillCard() writes them.
function makeCardElements(card) {
  const root = make('li', 'card');
  const head = make('div', 'card-head', root);
  const name = make('h3', 'file-name', head);
  const state = make('span', 'state', head);
  const remove = make('button', 'remove', head);
  remove.type = 'button';
  remove.textContent = '×';
  const line = make('p', 'line', root);
  line.lang = 'ja';
  const reason = make('p', 'reason', root);
  const views = make('div', 'views', root);

  const originalFigure = make('figure', 'original', views);
  const frame = make('div', 'frame', originalFigure);
  const originalCanvas = make('canvas', null, frame);
  const square = make('div', 'square', frame);
  square.tabIndex = 0;
  square.setAttribute('role', 'slider');
  square.setAttribute('aria-describedby', 'square-help');
  const handle = make('span', 'handle', square);
  const originalCaption = make('figcaption', null, originalFigure);

  const results = [1, 2].map(() => {
    const figure = make('figure', 'result', views);
    return {figure, canvas: make('canvas', null, figure), caption: make('figcaption', null, figure), perPixel: 0};
  });
  const link = make('a', 'download', root);
  return {root, name, state, remove, line, reason, views, originalFigure, frame, originalCanvas, square, handle,
          originalCaption, results, link, originalDrawn: false};
}

// The device pixels each Palm pixel takes at 1:1 (the nearest whole number
// to the device pixel ratio) and enlarged (twice that, or as many as the
// card's width holds).
function devicePixelsPerPalmPixel(widthInCssPixels) {
  const ratio = window.devicePixelRatio || 1;
  const actual = Math.max(1, Math.round(ratio));
  const fitting = Math.floor((widthInCssPixels * ratio) / kPalmSide);
  return {ratio, actual, enlarged: Math.max(actual, Math.min(2 * actual, fitting))};
}

// The palette as one 32-bit RGBA word an entry, in the byte order of
// ImageData on this machine.
function paletteWords(palette) {
  const words = new Uint32Array(256);
  const bytes = new Uint8Array(words.buffer);
  for (let i = 0; i < 256; ++i) bytes.set([palette[3 * i], palette[3 * i + 1], palette[3 * i + 2], 255], 4 * i);
  return words;
}

function drawPalmPixels(canvas, database, colours, perPixel, ratio) {
  const side = kPalmSide * perPixel;
  canvas.width = canvas.height = side;
  canvas.style.width = canvas.style.height = `${side / ratio}px`;
  const context = canvas.getContext('2d');
  const image = context.createImageData(side, side);
  const out = new Uint32Array(image.data.buffer);
  for (let y = 0; y < side; ++y) {
    const row = kPalmPixelsOffset + Math.floor(y / perPixel) * kPalmSide;
    for (let x = 0; x < side; ++x) out[y * side + x] = colours[database[row + Math.floor(x / perPixel)]];
  }
  context.putImageData(image, 0, 0);
}

// Draws the results again where the device pixel ratio or the card's width
// calls for other sizes; `force` draws them whatever.
function drawResults(elements, database, colours, force) {
  const {ratio, actual, enlarged} = devicePixelsPerPalmPixel(elements.views.clientWidth);
  [actual, enlarged].forEach((perPixel, index) => {
    const result = elements.results[index];
    if (!force && result.perPixel === perPixel && result.ratio === ratio) return;
    drawPalmPixels(result.canvas, database, colours, perPixel, ratio);
    result.perPixel = perPixel;
    result.ratio = ratio;
  });
}

// The original, scaled into its box at the device pixel ratio of the time
// (the browser's smoothing is right for it); the pixels it came in are let go.
async function drawOriginal(elements, original) {
  const ratio = window.devicePixelRatio || 1;
  const scale = kOriginalBox / Math.max(original.width, original.height);
  const cssWidth = original.width * scale;
  const cssHeight = original.height * scale;
  const canvas = elements.originalCanvas;
  canvas.width = Math.max(1, Math.round(cssWidth * ratio));
  canvas.height = Math.max(1, Math.round(cssHeight * ratio));
  elements.frame.style.width = `${cssWidth}px`;
  const image = new ImageData(original.rgba, original.width, original.height);
  const bitmap = await createImageBitmap(image, {resizeWidth: canvas.width, resizeHeight: canvas.height,
                                                 resizeQuality: 'high'});
  canvas.getContext('2d').drawImage(bitmap, 0, 0);
  bitmap.close();
  elements.originalDrawn = true;
}
