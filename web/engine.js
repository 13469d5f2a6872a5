// The engine, in the Worker: the only script that calls the module
// (page_entry.h), which runs the tool's own picture path on a file's bytes.
// Its functions take and give plain values (web/page-contract: startEngine,
// stemOf, fitFile, mapFitted). The browser decodes only what the tool does
// not read, WebP and AVIF. The module's glue (QuorvelModule) comes before
// this script in the Worker's (make_page.py); the module itself, compiled
// once by the page, comes with the Worker's first message (pool.js).

'use strict';

// page_entry.h's outcomes, and the names the page knows them by.
const kEngineOutcomes = {
  0: 'done',
  1: 'not-a-picture',
  2: 'too-large',
  3: 'out-of-memory',
  4: 'cut-short',
  5: 'square-outside',
  6: 'cannot-open',
  7: 'browser-could-not-read',
};
const kPageDone = 0;
const kPageTooLarge = 2;
const kPageOutOfMemory = 3;
const kPageCannotOpen = 6;
const kPageBrowserCouldNotRead = 7;

const kFitCrop = 1;  // FitMode in picture/picture_options.h
const kFitPad = 2;
const kFittedValues = 160 * 160 * 3;  // three floats a pixel, picture/linear_colour.h

// The tool reads no file larger than this (kMaxPictureFileBytes,
// picture/convert_picture.h); it reads the rest into one buffer, as here.
const kMaxFileBytes = 512 * 1024 * 1024;
// The file comes into the module's memory a slice at a time, so that no
// second copy of a whole large file is ever held.
const kSliceBytes = 16 * 1024 * 1024;
// The original's longer side at most, unless fitFile's options ask for less.
const kOriginalSide = 1024;
// The browser's pixels are read through a canvas a tile at a time, for the
// same reason.
const kTileSide = 4096;

let engine = null;
// The Blob whose decoded picture the module keeps (page_entry.h).
let keptFile = null;
const lineDecoder = new TextDecoder('shift_jis');

// Once per Worker, with the compiled module (a WebAssembly.Module); resolves
// when its instance, with a memory of its own, runs.
function startEngine(module) {
  return new Promise((resolve, reject) => {
    const instantiateWasm = (imports, receiveInstance) => {
      WebAssembly.instantiate(module, imports).then((instance) => receiveInstance(instance), reject);
      return {};
    };
    QuorvelModule({instantiateWasm}).then((made) => {
      engine = made;
      resolve();
    }, reject);
  });
}

// Frees a buffer's memory now rather than at the next garbage collection,
// which a Worker busy in the module may not run for many files: their
// bytes would pile up meanwhile (where the browser cannot transfer a
// buffer, it waits for the collection).
function letGo(buffer) {
  if (buffer.transfer) buffer.transfer(0);
}

// Memory beyond 2 GB has addresses that come out of WebAssembly negative.
function address(pointer) {
  return pointer >>> 0;
}

function allocate(bytes) {
  return address(engine._malloc(Math.max(1, bytes)));
}

function cString(pointer) {
  const heap = engine.HEAPU8;
  let end = pointer;
  while (heap[end] !== 0) ++end;
  return heap.subarray(pointer, end);
}

// A UTF-8 string in the module's memory, for the caller to free; 0 when
// there is no room.
function intoModule(text) {
  const bytes = new TextEncoder().encode(text + '\0');
  const pointer = allocate(bytes.length);
  if (pointer !== 0) engine.HEAPU8.set(bytes, pointer);
  return pointer;
}

// The tool's line for an outcome, its %s the file's name; the tool's texts
// are code page 932, which TextDecoder's shift_jis is.
function lineOf(outcome, fileName) {
  const text = lineDecoder.decode(cString(address(engine._QuorvelOutcomeText(outcome)))).replace(/\r\n$/, '');
  return text.includes('%s') ? text.replace('%s', () => fileName) : `${text} -> ${fileName}`;
}

// The tool's stem rule: the name without its folder and last extension.
function stemOf(fileName) {
  const name = intoModule(fileName);
  if (name === 0) throw new RangeError('no memory for the name');
  const stem = new TextDecoder().decode(cString(address(engine._QuorvelStemOf(name))));
  engine._free(name);
  return stem;
}

// ---- Reading the file

// WebP (RIFF .... WEBP) and AVIF (an ftyp box naming the avif or avis
// brand): the formats the page takes that the tool does not read.
function isBrowserFormat(head) {
  const text = (start, end) => String.fromCharCode(...head.subarray(start, end));
  if (text(0, 4) === 'RIFF' && text(8, 12) === 'WEBP') return true;
  if (head.length < 16 || text(4, 8) !== 'ftyp') return false;
  const boxEnd = Math.min(head.length, new DataView(head.buffer).getUint32(0));
  for (let at = 8; at + 4 <= boxEnd; at += 4) {
    if (at === 12) continue;  // the minor version
    const brand = text(at, at + 4);
    if (brand === 'avif' || brand === 'avis') return true;
  }
  return false;
}

// The file's bytes into one buffer of the module's, which QuorvelDecode
// frees; its outcome.
async function decodeWithTheTool(file, fit, squareSide, times) {
  let started = performance.now();
  const bytes = allocate(file.size);
  if (bytes === 0) return kPageOutOfMemory;
  let size = 0;
  try {
    while (size < file.size) {
      const slice = new Uint8Array(await file.slice(size, size + kSliceBytes).arrayBuffer());
      if (slice.length === 0) break;  // the file has shrunk since it was chosen: what there is
      engine.HEAPU8.set(slice, bytes + size);
      size += slice.length;
      letGo(slice.buffer);
    }
  } catch (error) {
    engine._free(bytes);
    throw error;
  }
  times.read = performance.now() - started;
  started = performance.now();
  const outcome = engine._QuorvelDecode(bytes, size, fit, squareSide);
  times.decode = performance.now() - started;
  return outcome;
}

// A tile at a time through a 2D canvas, which gives the colours of partly
// transparent pixels only to within what premultiplying by alpha keeps.
function readThroughCanvas(bitmap, target) {
  const {width, height} = bitmap;
  const canvas = new OffscreenCanvas(Math.min(kTileSide, width), Math.min(kTileSide, height));
  const context = canvas.getContext('2d', {willReadFrequently: true});
  for (let top = 0; top < height; top += kTileSide) {
    for (let left = 0; left < width; left += kTileSide) {
      const tileWidth = Math.min(kTileSide, width - left), tileHeight = Math.min(kTileSide, height - top);
      context.clearRect(0, 0, canvas.width, canvas.height);
      context.drawImage(bitmap, left, top, tileWidth, tileHeight, 0, 0, tileWidth, tileHeight);
      const rows = context.getImageData(0, 0, tileWidth, tileHeight).data;
      const heap = engine.HEAPU8;
      for (let y = 0; y < tileHeight; ++y)
        heap.set(rows.subarray(y * tileWidth * 4, (y + 1) * tileWidth * 4), target + ((top + y) * width + left) * 4);
    }
  }
}

// The browser's decoding, for WebP and AVIF: its profile and orientation
// applied, its pixels kept by the module as the decoded picture.
async function decodeWithTheBrowser(file, times) {
  const started = performance.now();
  let bitmap;
  try {
    bitmap = await createImageBitmap(file, {imageOrientation: 'from-image', premultiplyAlpha: 'none'});
  } catch (error) {
    return kPageBrowserCouldNotRead;
  }
  try {
    const {width, height} = bitmap;
    if (!engine._QuorvelSizeAllowed(width, height)) return kPageTooLarge;
    const pixels = allocate(width * height * 4);
    if (pixels === 0) return kPageOutOfMemory;
    readThroughCanvas(bitmap, pixels);
    engine._QuorvelKeepPixels(pixels, width, height);
  } finally {
    bitmap.close();
  }
  times.decode = performance.now() - started;
  return kPageDone;
}

async function decodeFile(file, fit, squareSide, times) {
  if (file.size > kMaxFileBytes) return kPageTooLarge;
  // A file gone since it was chosen may show as empty, and an empty slice is
  // read from nothing: an empty file is read whole, which fails if it is gone.
  const head = new Uint8Array(await (file.size === 0 ? file : file.slice(0, 64)).arrayBuffer());
  return isBrowserFormat(head) ? decodeWithTheBrowser(file, times) : decodeWithTheTool(file, fit, squareSide, times);
}

// ---- The stages

function takeOriginal(maxSide, times) {
  const started = performance.now();
  if (engine._QuorvelMakeOriginal(maxSide) !== kPageDone) return null;
  const width = engine._QuorvelOriginalWidth(), height = engine._QuorvelOriginalHeight();
  const pixels = address(engine._QuorvelOriginal());
  const rgba = new Uint8ClampedArray(engine.HEAPU8.subarray(pixels, pixels + width * height * 4));
  times.original = performance.now() - started;
  return {width, height, rgba};
}

function failed(outcome, fileName, times) {
  return {
    outcome: kEngineOutcomes[outcome], line: lineOf(outcome, fileName), upright: null, square: null, fitted: null,
    original: null, times,
  };
}

// A file the browser cannot read (gone since the drop, or a folder dropped
// as if it were a file) cannot be opened, as the tool says; memory the
// browser would not give is memory run out. Anything else is a fault.
function outcomeOfError(error) {
  const name = error && error.name;
  if (name === 'NotReadableError' || name === 'NotFoundError') return kPageCannotOpen;
  if (name === 'RangeError') return kPageOutOfMemory;
  throw error;
}

// One file to its fitted picture, as `quorvel --fit[=pad] [--background=...]
// [--square=...]` reads and fits it. The module keeps the decoded picture of
// the last file: given the very same Blob again, with a square that needs no
// other scale, only the fit is redone (and `original` is null: the page has
// it). `options.originalSide`, where given, bounds the original's longer
// side below kOriginalSide: a card that shows it smaller needs no more;
// `options.withOriginal` false asks for none.
async function fitFile(file, fileName, options) {
  const times = {};
  const fit = options.fit === 'pad' ? kFitPad : kFitCrop;
  const square = fit === kFitCrop && options.square ? options.square : {left: 0, top: 0, side: 0};
  const [red, green, blue] = options.background;
  let original = null;
  try {
    if (file !== keptFile || !engine._QuorvelKeptPictureServes(fit, square.side)) {
      // The picture kept goes before the next file comes in, so that the two are never held at once.
      releasePicture();
      const decoded = await decodeFile(file, fit, square.side, times);
      if (decoded !== kPageDone) return failed(decoded, fileName, times);
      keptFile = file;
      if (options.withOriginal !== false) {
        original = takeOriginal(Math.min(kOriginalSide, options.originalSide || kOriginalSide), times);
        if (original === null) return failed(kPageOutOfMemory, fileName, times);
      }
    }
  } catch (error) {
    return failed(outcomeOfError(error), fileName, times);
  }
  const started = performance.now();
  const outcome = engine._QuorvelFit(fit, red, green, blue, square.left, square.top, square.side);
  times.fit = performance.now() - started;
  if (outcome !== kPageDone) return failed(outcome, fileName, times);
  const fittedAt = address(engine._QuorvelFitted()) / 4;
  const takenAt = address(engine._QuorvelSquareTaken()) / 8;
  const taken = engine.HEAPF64.subarray(takenAt, takenAt + 3);
  return {
    outcome: 'done',
    line: null,
    upright: {width: engine._QuorvelUprightWidth(), height: engine._QuorvelUprightHeight()},
    square: fit === kFitCrop ? {left: taken[0], top: taken[1], side: taken[2]} : null,
    fitted: engine.HEAPF32.slice(fittedAt, fittedAt + kFittedValues),
    original,
    times,
  };
}

// Lets the kept picture go (its memory stays the module's, for the next).
function releasePicture() {
  keptFile = null;
  if (engine) engine._QuorvelForgetPicture();
}

// The fitted picture to the database, dithered or each pixel its nearest
// colour, named by the tool's rule from fileName, or `stem` when given.
async function mapFitted(fitted, fileName, stem, dither) {
  const started = performance.now();
  const pixels = allocate(kFittedValues * 4);
  const name = intoModule(stem === null || stem === undefined ? fileName : stem);
  let outcome = kPageOutOfMemory;
  if (pixels !== 0 && name !== 0) {
    engine.HEAPF32.set(fitted, pixels / 4);
    outcome = engine._QuorvelMapFitted(pixels, dither ? 1 : 0, name, stem === null || stem === undefined ? 0 : 1);
  }
  if (pixels !== 0) engine._free(pixels);
  if (name !== 0) engine._free(name);
  const times = {map: performance.now() - started};
  if (outcome !== kPageDone) return {outcome: kEngineOutcomes[outcome], line: lineOf(outcome, fileName), database: null,
                                     downloadName: null, times};
  const database = address(engine._QuorvelDatabase());
  return {
    outcome: 'done',
    line: lineOf(outcome, fileName),
    database: engine.HEAPU8.slice(database, database + engine._QuorvelDatabaseSize()),
    downloadName: new TextDecoder().decode(cString(address(engine._QuorvelDownloadName()))),
    times,
  };
}

// The Palm system palette (256 × red, green, blue), for drawing a database.
function palmPalette() {
  const palette = address(engine._QuorvelPalette());
  return engine.HEAPU8.slice(palette, palette + 3 * 256);
}
