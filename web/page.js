// The page: pictures dropped or chosen, converted by a few Workers at once
// (worker.js), each shown in drop order with the tool's outcome line, its
// preview read back from the database, and its download.

'use strict';

// One Worker per processor, at most this many: each holds its own copy of
// the module and of the picture it converts.
const kMaxWorkers = 4;
const kPalmPixelsOffset = 104;  // kPixelsOffset in convert/palm_format.h
const kPalmSide = 160;

const page = {
  language: browserLanguage(),
  files: [],         // every file dropped or chosen, in that order
  generation: 0,     // the options' generation: changing them redoes every file
  results: [],       // by file index, as Workers finish them
  shown: 0,          // files shown so far, in order
  pending: [],       // file indices not yet given to a Worker
  workers: [],       // {worker, busy}
  palette: null,     // the Palm system palette, from the module
  objectUrls: [],
  failure: null,
};

const $ = (id) => document.getElementById(id);
const texts = () => kTexts[page.language];

function options() {
  const hex = $('background').value;
  return {
    fit: document.querySelector('input[name="fit"]:checked').value,
    background: [1, 3, 5].map((at) => parseInt(hex.slice(at, at + 2), 16)),
    dither: $('dither').checked,
  };
}

// ---- Workers ----

function startWorkers() {
  const source = $('worker-source').textContent;
  const url = URL.createObjectURL(new Blob([source], {type: 'text/javascript'}));
  const count = Math.max(1, Math.min(kMaxWorkers, navigator.hardwareConcurrency || 2));
  for (let i = 0; i < count; ++i) {
    const entry = {worker: new Worker(url), busy: false, ready: false};
    entry.worker.onmessage = (event) => onWorkerMessage(entry, event.data);
    entry.worker.onerror = (event) => onWorkerFailed(String(event.message || 'Worker'));
    page.workers.push(entry);
  }
}

function onWorkerMessage(entry, message) {
  if (message.type === 'ready') {
    entry.ready = true;
    page.palette = message.palette;
    dispatch();
  } else if (message.type === 'converted') {
    entry.busy = false;
    if (message.generation === page.generation) {
      page.results[message.index] = message;
      showFinished();
    }
    dispatch();
  } else if (message.type === 'failed') {
    onWorkerFailed(message.reason);
  }
}

function onWorkerFailed(reason) {
  page.failure = reason;
  showProgress();
}

// Gives each idle Worker the next file, in drop order.
function dispatch() {
  for (const entry of page.workers) {
    if (!entry.ready || entry.busy || page.pending.length === 0) continue;
    const index = page.pending.shift();
    entry.busy = true;
    entry.worker.postMessage({
      type: 'convert',
      job: {generation: page.generation, index, file: page.files[index], ...options()},
    });
  }
  showProgress();
}

// ---- Files in ----

function addFiles(fileList) {
  const files = Array.from(fileList);
  if (files.length === 0) return;
  for (const file of files) {
    page.pending.push(page.files.length);
    page.files.push(file);
  }
  dispatch();
}

// Every file again, with the options as they are now.
function redoAll() {
  page.generation += 1;
  page.results = [];
  page.shown = 0;
  page.pending = page.files.map((file, index) => index);
  for (const url of page.objectUrls) URL.revokeObjectURL(url);
  page.objectUrls = [];
  $('log').replaceChildren();
  $('pictures').replaceChildren();
  dispatch();
}

// ---- Results out, in drop order ----

function showFinished() {
  while (page.shown < page.files.length && page.results[page.shown]) {
    showResult(page.results[page.shown]);
    page.shown += 1;
  }
  showProgress();
}

function showResult(result) {
  const line = document.createElement('li');
  line.textContent = result.line;
  $('log').append(line);
  if (!result.database) return;

  const card = document.createElement('div');
  card.className = 'picture';
  const database = new Uint8Array(result.database);
  card.append(previewFigure(database, false), previewFigure(database, true));
  const link = document.createElement('a');
  link.download = result.downloadName;
  const url = URL.createObjectURL(new Blob([database], {type: 'application/octet-stream'}));
  page.objectUrls.push(url);
  link.href = url;
  link.dataset.name = result.downloadName;
  link.textContent = texts().download(result.downloadName);
  card.append(link);
  $('pictures').append(card);
}

// The database's picture as the handheld shows it: each stored index
// through the Palm system palette.
function previewFigure(database, enlarged) {
  const canvas = document.createElement('canvas');
  canvas.width = canvas.height = kPalmSide;
  if (enlarged) canvas.className = 'enlarged';
  const context = canvas.getContext('2d');
  const image = context.createImageData(kPalmSide, kPalmSide);
  for (let i = 0; i < kPalmSide * kPalmSide; ++i) {
    const entry = database[kPalmPixelsOffset + i];
    image.data.set(page.palette.subarray(3 * entry, 3 * entry + 3), 4 * i);
    image.data[4 * i + 3] = 255;
  }
  context.putImageData(image, 0, 0);
  const figure = document.createElement('figure');
  const caption = document.createElement('figcaption');
  caption.dataset.text = enlarged ? 'enlarged' : 'actualSize';
  caption.textContent = enlarged ? texts().enlarged : texts().actualSize;
  figure.append(canvas, caption);
  return figure;
}

function showProgress() {
  const total = page.files.length;
  const progress = $('progress');
  if (page.failure) progress.textContent = texts().cannotStart(page.failure);
  else if (total === 0) progress.textContent = '';
  else if (page.shown < total) progress.textContent = texts().converting(page.shown, total);
  else progress.textContent = texts().converted(total);
  const finished = total > 0 && page.shown === total;
  $('download-all').disabled = !(finished && page.results.some((result) => result && result.database));
}

// All databases in one zip, names in UTF-8 (fflate sets the zip's UTF-8
// flag for them); a name met again gets " (2)", " (3)" ... before .pdb.
function downloadAll() {
  const entries = {};
  for (const result of page.results.slice(0, page.shown)) {
    if (!result.database) continue;
    let name = result.downloadName;
    for (let copy = 2; name in entries; ++copy) name = result.downloadName.replace(/\.pdb$/, ` (${copy}).pdb`);
    entries[name] = [new Uint8Array(result.database), {level: 6}];
  }
  const zip = fflate.zipSync(entries);
  const link = document.createElement('a');
  link.download = 'quorvel.zip';
  link.href = URL.createObjectURL(new Blob([zip], {type: 'application/zip'}));
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 60000);
}

// ---- Words ----

function showTexts() {
  const words = texts();
  document.documentElement.lang = page.language;
  document.title = words.title;
  for (const element of document.querySelectorAll('[data-text]')) element.textContent = words[element.dataset.text];
  for (const link of document.querySelectorAll('#pictures a')) link.textContent = words.download(link.dataset.name);
  showProgress();
}

// ---- Wiring ----

function onDragOver(event) {
  if (!event.dataTransfer || !Array.from(event.dataTransfer.types).includes('Files')) return;
  event.preventDefault();
  event.dataTransfer.dropEffect = 'copy';
  document.body.classList.add('dragging');
}

function onDrop(event) {
  event.preventDefault();
  document.body.classList.remove('dragging');
  if (event.dataTransfer) addFiles(event.dataTransfer.files);
}

function start() {
  document.addEventListener('dragenter', onDragOver);
  document.addEventListener('dragover', onDragOver);
  document.addEventListener('dragleave', (event) => {
    if (event.relatedTarget === null) document.body.classList.remove('dragging');
  });
  document.addEventListener('drop', onDrop);
  $('files').addEventListener('change', (event) => {
    addFiles(event.target.files);
    event.target.value = '';
  });
  for (const input of document.querySelectorAll('#options input')) input.addEventListener('change', redoAll);
  $('download-all').addEventListener('click', downloadAll);
  $('language').addEventListener('click', () => {
    page.language = page.language === 'ja' ? 'en' : 'ja';
    showTexts();
  });
  showTexts();
  try {
    startWorkers();
  } catch (error) {
    onWorkerFailed(String(error));
  }
}

start();
