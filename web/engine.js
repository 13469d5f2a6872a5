// The engine over the module as it is now (page_entry.h): the functions of
// web/engine.js's contract (docs in /work/briefs/page-contract.md), until the
// module has the tool's decoders and a fit of its own. The browser decodes;
// `fitted` is not yet the fitted picture but what mapFitted needs to make
// it again, so a dither switch still decodes here.

'use strict';

// QuorvelCheckFile's and QuorvelMakeDatabase's outcomes (web/page_entry.h).
const kPageDone = 0;
const kPageNotAPicture = 1;
const kPageBadSize = 2;
const kPageOutOfMemory = 3;
const kPageReadMore = 4;
const kPageTaken = 5;
const kPageCannotOpen = 6;

const kOutcomeNames = {
  [kPageDone]: 'done',
  [kPageNotAPicture]: 'not-a-picture',
  [kPageBadSize]: 'too-large',
  [kPageOutOfMemory]: 'out-of-memory',
  [kPageCannotOpen]: 'cannot-open',
};

const kHeadBytes = 256 * 1024;
const kFitCrop = 1;
const kFitPad = 2;
const kOriginalSide = 1024;

let module = null;
const lineDecoder = new TextDecoder('shift_jis');

function bytesOfBase64(text) {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

function cString(pointer) {
  const heap = module.HEAPU8;
  let end = pointer;
  while (heap[end] !== 0) ++end;
  return heap.subarray(pointer, end);
}

function lineOf(outcome, fileName) {
  const format = lineDecoder.decode(cString(module._QuorvelOutcomeText(outcome))).replace(/\r\n$/, '');
  return format.includes('%s') ? format.replace('%s', () => fileName) : `${format} -> ${fileName}`;
}

function intoModule(bytes) {
  const pointer = module._malloc(Math.max(1, bytes.length));
  if (pointer !== 0) module.HEAPU8.set(bytes, pointer);
  return pointer;
}

async function checkFile(file) {
  let head = new Uint8Array(await file.slice(0, kHeadBytes).arrayBuffer());
  for (;;) {
    const pointer = intoModule(head);
    if (pointer === 0) return {outcome: kPageOutOfMemory};
    const outcome = module._QuorvelCheckFile(pointer, head.length, file.size);
    const alphaChannel = module._QuorvelDeclaredAlpha(pointer, head.length);
    module._free(pointer);
    if (outcome !== kPageReadMore || head.length >= file.size) return {outcome, alphaChannel};
    head = new Uint8Array(await file.arrayBuffer());
  }
}

function outcomeOfError(error) {
  const name = error && error.name;
  if (name === 'NotReadableError' || name === 'NotFoundError') return kPageCannotOpen;
  if (name === 'RangeError') return kPageOutOfMemory;
  return kPageNotAPicture;
}

function failed(outcome, fileName, times) {
  return {outcome: kOutcomeNames[outcome] || 'not-a-picture', line: lineOf(outcome, fileName), upright: null,
          square: null, fitted: null, original: null, times};
}

function centredSquare(width, height) {
  const side = Math.min(width, height);
  return {left: Math.floor((width - side) / 2), top: Math.floor((height - side) / 2), side};
}

// The upright picture at most kOriginalSide a side, for the page to show.
async function originalOf(bitmap) {
  const scale = Math.min(1, kOriginalSide / Math.max(bitmap.width, bitmap.height));
  const width = Math.max(1, Math.round(bitmap.width * scale));
  const height = Math.max(1, Math.round(bitmap.height * scale));
  const small = await createImageBitmap(bitmap, {resizeWidth: width, resizeHeight: height, resizeQuality: 'high'});
  const canvas = new OffscreenCanvas(width, height);
  const context = canvas.getContext('2d');
  context.drawImage(small, 0, 0);
  small.close();
  return {width, height, rgba: context.getImageData(0, 0, width, height).data};
}

async function startEngine() {
  module = await QuorvelModule({wasmBinary: bytesOfBase64(kModuleBase64)});
}

function stemOf(fileName) {
  const name = fileName.slice(fileName.lastIndexOf('/') + 1);
  const dot = name.lastIndexOf('.');
  return dot >= 0 ? name.slice(0, dot) : name;
}

function palmPalette() {
  return module.HEAPU8.slice(module._QuorvelPalette(), module._QuorvelPalette() + 3 * 256);
}

async function fitFile(file, fileName, options) {
  const times = {};
  try {
    const {outcome, alphaChannel} = await checkFile(file);
    if (outcome !== kPageTaken) return failed(outcome, fileName, times);
    let bitmap;
    try {
      bitmap = await decodePicture(file);
    } catch (error) {
      const result = failed(kPageNotAPicture, fileName, times);
      result.outcome = 'browser-could-not-read';
      return result;
    }
    const upright = {width: bitmap.width, height: bitmap.height};
    const square = options.fit === 'crop' ? options.square || centredSquare(bitmap.width, bitmap.height) : null;
    const original = await originalOf(bitmap);
    bitmap.close();
    const fitted = {file, alphaChannel, fit: options.fit, background: options.background, square: options.square};
    return {outcome: 'done', line: null, upright, square, fitted, original, times};
  } catch (error) {
    return failed(outcomeOfError(error), fileName, times);
  }
}

async function mapFitted(fitted, fileName, stem, dither) {
  let bitmap = await decodePicture(fitted.file);
  if (fitted.square) {
    const {left, top, side} = fitted.square;
    const whole = bitmap;
    bitmap = await createImageBitmap(whole, left, top, side, side, {premultiplyAlpha: 'none'});
    whole.close();
  }
  const {width, height} = bitmap;
  const pixels = module._malloc(width * height * 4);
  try {
    if (pixels !== 0) await readPixels(bitmap, module, pixels);
  } finally {
    bitmap.close();
  }
  if (pixels === 0) return {outcome: 'out-of-memory', line: lineOf(kPageOutOfMemory, fileName), database: null};
  const extension = fileName.slice(stemOf(fileName).length);
  const name = intoModule(new TextEncoder().encode((stem === null ? fileName : stem + extension) + '\0'));
  const [red, green, blue] = fitted.background;
  const outcome = name === 0 ? kPageOutOfMemory : module._QuorvelMakeDatabase(
      pixels, width, height, name, fitted.fit === 'pad' ? kFitPad : kFitCrop, red, green, blue, dither ? 1 : 0,
      fitted.alphaChannel);
  module._free(name);
  module._free(pixels);
  if (outcome !== kPageDone) return {outcome: 'out-of-memory', line: lineOf(kPageOutOfMemory, fileName), database: null};
  const database = module.HEAPU8.slice(module._QuorvelDatabase(), module._QuorvelDatabase() + module._QuorvelDatabaseSize());
  const downloadName = new TextDecoder().decode(cString(module._QuorvelDownloadName()));
  return {outcome: 'done', line: lineOf(kPageDone, fileName), database, downloadName};
}
