// A card per file: its name and state, the tool's line, the reason when it
// failed, the original with the square taken, the result at 1:1 and
// enlarged, and the download. The results are drawn with a whole number of
// device pixels to each Palm pixel, at any device pixel ratio, and never
// smoothed: each is a canvas of 160 × 160, one pixel a Palm pixel, whose
// box is a whole number of device pixels to each of them (its CSS size that
// over devicePixelRatio), put on whole device pixels (snapToDevicePixels).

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
function makeCardElements() {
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

// The ImageData the results are written through, one for all: putImageData
// copies it, and one a result would be garbage for the collector to find.
let palmImage = null;

// The database's pixels as colours, one image pixel to a Palm pixel.
function takePalmPixels(database, colours) {
  if (!palmImage) palmImage = new ImageData(kPalmSide, kPalmSide);
  const out = new Uint32Array(palmImage.data.buffer);
  for (let i = 0; i < kPalmSide * kPalmSide; ++i) out[i] = colours[database[kPalmPixelsOffset + i]];
}

// Those pixels into the canvas, one canvas pixel to a Palm pixel. A canvas
// read back is kept in the processor's memory and painted that way, never
// moved by the GPU to a fraction of a pixel (the blend at the edges an
// accelerated one showed).
function drawPalmPixels(canvas) {
  canvas.width = canvas.height = kPalmSide;
  canvas.getContext('2d', {willReadFrequently: true}).putImageData(palmImage, 0, 0);
}

// Chromium lays boxes out in 64ths of a CSS pixel and paints a canvas into
// the device pixels its box covers, rounded at each edge: the size is taken
// up to the next 64th, so that a box of 320 device pixels at a ratio of 1.5
// does not lay out as 319.99 and lose a column. Its 160 × 160 pixels are
// scaled to the box by a whole number of device pixels each, without
// smoothing (image-rendering: pixelated).
function sizeResult(canvas, perPixel, ratio) {
  canvas.style.width = canvas.style.height = `${Math.ceil(((kPalmSide * perPixel) / ratio) * 64) / 64}px`;
}

// Draws a new database into the results (`database`; null to keep what they
// show) and sizes them where the device pixel ratio or the card's width
// (`viewsWidth`, the views' clientWidth, read by the caller for many cards
// at once) calls for other sizes.
function drawResults(elements, database, colours, viewsWidth) {
  const {ratio, actual, enlarged} = devicePixelsPerPalmPixel(viewsWidth);
  if (database) takePalmPixels(database, colours);
  [actual, enlarged].forEach((perPixel, index) => {
    const result = elements.results[index];
    if (database) drawPalmPixels(result.canvas);
    if (result.perPixel === perPixel && result.ratio === ratio) return;
    sizeResult(result.canvas, perPixel, ratio);
    result.perPixel = perPixel;
    result.ratio = ratio;
  });
}

// Chromium paints a canvas exactly, pixel for pixel, only where its box
// starts on a whole CSS pixel that is also a whole device pixel (found at
// ratios of 1.25, 1.5 and 2.625: elsewhere its edges are blended with what
// lies beside them). Each result is moved there, by a relative offset that
// moves nothing else, to the nearest multiple of the fewest CSS pixels that
// make whole device pixels (4 at 1.25, 2 at 1.5, 8 at 2.625, 1 at 2 or 3).
function wholeDevicePixelStep(ratio) {
  for (let step = 1; step <= 20; ++step) if (Math.abs(step * ratio - Math.round(step * ratio)) < 1e-3 * step) return step;
  return 1;
}

function snapToDevicePixels(canvases) {
  const step = wholeDevicePixelStep(window.devicePixelRatio || 1);
  // All read, then all written: each offset moves only its own canvas.
  const places = canvases.map((canvas) => {
    const box = canvas.getBoundingClientRect();
    return {canvas, left: box.left + window.scrollX - (parseFloat(canvas.style.left) || 0),
            top: box.top + window.scrollY - (parseFloat(canvas.style.top) || 0)};
  });
  for (const {canvas, left, top} of places) {
    canvas.style.left = `${Math.round(left / step) * step - left}px`;
    canvas.style.top = `${Math.round(top / step) * step - top}px`;
  }
}

// The longer side of the original's box in device pixels, at the device
// pixel ratio of the time: the Worker scales the original to it
// (worker.js), with the browser's smoothing, which is right for it.
function originalBoxInDevicePixels() {
  return Math.max(1, Math.round(kOriginalBox * (window.devicePixelRatio || 1)));
}

// The original, scaled to its box by the Worker, handed to its canvas as it is.
function drawOriginal(elements, original) {
  const scale = kOriginalBox / Math.max(original.width, original.height);
  elements.frame.style.width = `${original.width * scale}px`;
  const canvas = elements.originalCanvas;
  // The canvas's size, not the bitmap's, is what it lays out with.
  canvas.width = original.bitmap.width;
  canvas.height = original.bitmap.height;
  canvas.getContext('bitmaprenderer').transferFromImageBitmap(original.bitmap);
  elements.originalDrawn = true;
}
