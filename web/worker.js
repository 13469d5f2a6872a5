// The Worker: one picture at a time, from its file to its database and the
// tool's outcome line. Its script is the module's glue (QuorvelModule), the
// module's bytes (kModuleBase64), pixels.js and this, put together by
// make_page.py. The page posts {type: 'convert', job}; the Worker answers
// {type: 'ready', palette} once, then {type: 'converted', ...} for each job.

'use strict';

// QuorvelCheckFile's and QuorvelMakeDatabase's outcomes (web/page_entry.cpp).
const kPageDone = 0;
const kPageNotAPicture = 1;
const kPageBadSize = 2;
const kPageOutOfMemory = 3;
const kPageReadMore = 4;
const kPageTaken = 5;
const kPageCannotOpen = 6;

// The first bytes of a file hold its header as a rule (a JPEG's markers may
// go on beyond them, after a large ICC profile); a file whose size is
// allowed is then read whole, to see that it is not cut short.
const kHeadBytes = 256 * 1024;

const kFitCrop = 1;  // FitMode in picture/picture_options.h
const kFitPad = 2;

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

// The tool's line for an outcome, its %s the file's name; the tool's
// texts are code page 932, which TextDecoder's shift_jis is.
function lineOf(outcome, fileName) {
  const format = lineDecoder.decode(cString(module._QuorvelOutcomeText(outcome))).replace(/\r\n$/, '');
  return format.includes('%s') ? format.replace('%s', () => fileName) : `${format} -> ${fileName}`;
}

// Copies bytes into the module's memory; 0 when it has no room.
function intoModule(bytes) {
  const pointer = module._malloc(Math.max(1, bytes.length));
  if (pointer !== 0) module.HEAPU8.set(bytes, pointer);
  return pointer;
}

// The tool's checks, from the file's first bytes and then, once its size
// is allowed, the whole of it: the outcome, and whether the tool would give
// the picture an alpha channel (QuorvelDeclaredAlpha).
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

function makeDatabase(pixels, width, height, fileName, alphaChannel, job) {
  const name = intoModule(new TextEncoder().encode(fileName + '\0'));
  if (name === 0) return {outcome: kPageOutOfMemory};
  const [red, green, blue] = job.background;
  const outcome = module._QuorvelMakeDatabase(pixels, width, height, name, job.fit === 'pad' ? kFitPad : kFitCrop,
                                              red, green, blue, job.dither ? 1 : 0, alphaChannel);
  module._free(name);
  if (outcome !== kPageDone) return {outcome};
  const database = module.HEAPU8.slice(module._QuorvelDatabase(), module._QuorvelDatabase() + module._QuorvelDatabaseSize());
  const downloadName = new TextDecoder().decode(cString(module._QuorvelDownloadName()));
  return {outcome, database, downloadName};
}

// One file through the tool's checks and stages. The times are the
// benchmark's (bench/web/speed.py): the browser's decoding, the reading of
// its pixels into the module, and the module's work.
async function convert(job) {
  const file = job.file;
  const times = {};
  const {outcome, alphaChannel} = await checkFile(file);
  if (outcome !== kPageTaken) return {outcome, times};

  let started = performance.now();
  let bitmap;
  try {
    bitmap = await decodePicture(file);
  } catch (error) {
    return {outcome: kPageNotAPicture, times};
  }
  times.decode = performance.now() - started;
  started = performance.now();
  const {width, height} = bitmap;
  const pixels = module._malloc(width * height * 4);
  try {
    if (pixels !== 0) await readPixels(bitmap, module, pixels);
  } finally {
    bitmap.close();
  }
  times.read = performance.now() - started;
  if (pixels === 0) return {outcome: kPageOutOfMemory, times};

  started = performance.now();
  const made = makeDatabase(pixels, width, height, file.name, alphaChannel, job);
  times.convert = performance.now() - started;
  module._free(pixels);
  return {...made, times};
}

// A file the browser cannot read (gone since the drop, or a folder dropped
// as if it were a file) cannot be opened, as the tool says; memory the
// browser would not give is memory run out.
function outcomeOfError(error) {
  const name = error && error.name;
  if (name === 'NotReadableError' || name === 'NotFoundError') return kPageCannotOpen;
  if (name === 'RangeError') return kPageOutOfMemory;
  return kPageNotAPicture;
}

async function onConvert(job) {
  let result;
  try {
    result = await convert(job);
  } catch (error) {
    result = {outcome: outcomeOfError(error), times: {}};
  }
  const reply = {
    type: 'converted',
    generation: job.generation,
    index: job.index,
    outcome: result.outcome,
    line: lineOf(result.outcome, job.file.name),
    database: result.database ? result.database.buffer : null,
    downloadName: result.downloadName || null,
    times: result.times,
  };
  postMessage(reply, reply.database ? [reply.database] : []);
}

const started = QuorvelModule({wasmBinary: bytesOfBase64(kModuleBase64)}).then(
  (instance) => {
    module = instance;
    const palette = module.HEAPU8.slice(module._QuorvelPalette(), module._QuorvelPalette() + 3 * 256);
    postMessage({type: 'ready', palette});
  },
  (error) => {
    postMessage({type: 'failed', reason: String(error)});
    throw error;
  });

// Jobs run one after another, each to its end, in the order they came, once
// the module has started.
let queue = started;

onmessage = (event) => {
  const message = event.data;
  if (message.type === 'convert') queue = queue.then(() => onConvert(message.job));
};
