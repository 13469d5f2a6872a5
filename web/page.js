// The page: a card per file dropped, chosen or pasted, in that order, each
// filled as soon as its file is done; the work done by the Workers (pool.js,
// worker.js) in two stages, the fit (decoding included) and the palette
// mapping, so that a change redoes only the stages it changes: the fit and
// background redo both, a square one card's both, the dither only the
// mapping, from the fitted picture each card keeps. Work a change makes
// unwanted is dropped, and a Worker busy fitting for it is ended.

'use strict';

const kStorageKey = 'quorvel.page';

const page = {
  language: browserLanguage(),
  options: {fit: 'crop', background: [255, 255, 255], dither: true},
  cards: [],          // in the list's order
  nextCardId: 1,
  jobs: new Map(),    // by id: {id, kind, card, entry, fitKey, mapKey}
  nextJobId: 1,
  stemsAsked: false,  // a Worker is finding stems
  mappedOnce: false,  // a mapping has been done (below, someoneMaps)
  toDraw: new Set(),  // cards whose new database is drawn at the next frame
  colours: null,      // the Palm system palette (engine.js's palmPalette) as ImageData words
  failure: null,      // why no Worker can start
  // For the tests: fits and mappings asked for, the most Workers running at
  // once, the most bytes of files being fitted at once.
  counts: {fits: 0, maps: 0, mostWorkers: 0, mostFittingBytes: 0},
};

const $ = (id) => document.getElementById(id);
const texts = () => kTexts[page.language];

// ---- Remembered settings ----

// The options and the language, kept in localStorage; a browser that keeps
// nothing for the page (storage off, or a file:// page where it is not
// allowed) gets its defaults each time.
function loadSettings() {
  let saved = null;
  try {
    saved = JSON.parse(localStorage.getItem(kStorageKey));
  } catch (error) {
    return;
  }
  if (!saved || typeof saved !== 'object') return;
  if (saved.language in kTexts) page.language = saved.language;
  if (saved.fit === 'crop' || saved.fit === 'pad') page.options.fit = saved.fit;
  if (/^#[0-9a-f]{6}$/i.test(saved.background)) page.options.background = rgbOfHex(saved.background);
  if (typeof saved.dither === 'boolean') page.options.dither = saved.dither;
}

function saveSettings() {
  const {fit, background, dither} = page.options;
  try {
    localStorage.setItem(kStorageKey, JSON.stringify({language: page.language, fit, background: hexOfRgb(background),
                                                       dither}));
  } catch (error) {
    // Not kept, as above.
  }
}

function rgbOfHex(hex) {
  return [1, 3, 5].map((at) => parseInt(hex.slice(at, at + 2), 16));
}

function hexOfRgb(rgb) {
  return '#' + rgb.map((value) => value.toString(16).padStart(2, '0')).join('');
}

function showOptions() {
  document.querySelector(`input[name="fit"][value="${page.options.fit}"]`).checked = true;
  $('background').value = hexOfRgb(page.options.background);
  $('dither').checked = page.options.dither;
}

function readOptions() {
  return {
    fit: document.querySelector('input[name="fit"]:checked').value,
    background: rgbOfHex($('background').value),
    dither: $('dither').checked,
  };
}

// ---- What each card needs ----

// The fit a card wants, as a key: the fit, the background, and with a crop
// the square (null for the centred one).
function fitOptionsOf(card) {
  const {fit, background} = page.options;
  return {fit, background, square: fit === 'crop' ? card.square : null};
}

const fitKeyOf = (card) => JSON.stringify(fitOptionsOf(card));
const mapKeyOf = (card, fitKey) => JSON.stringify([fitKey, page.options.dither, card.name]);

function needsFit(card) {
  return card.fitKey !== fitKeyOf(card);
}

function needsWork(card) {
  return !card.failed && card.name !== null && (needsFit(card) || card.mapKey !== mapKeyOf(card, card.fitKey));
}

function stateOf(card) {
  if (card.failed) return 'failed';
  if (!needsWork(card) && card.name !== null) return 'done';
  return card.job ? 'working' : 'waiting';
}

// Whether a fit under these options is still what the card wants, but for
// its square: a square moved since is redone, and meanwhile the older one
// shows; other fits are cancelled.
function fitStillWanted(options) {
  return options.fit === page.options.fit && String(options.background) === String(page.options.background);
}

// ---- Giving out work ----

// A picture being fitted holds its file's bytes and its decoded pixels in a
// Worker's memory, which stays the Worker's until it ends: a 100-megapixel
// PNG of 72 MB some 450 MB. Files are given out while the bytes of those
// being fitted stay within this, and one whatever its size, so that four
// such PNGs are fitted two at a time, not four (bench/web/speed.py measures
// the drop); photographs of a few MB go four at a time.
const kFittingBytes = 160 * 1024 * 1024;

function fittingBytes() {
  let bytes = 0;
  for (const job of page.jobs.values()) if (job.kind === 'convert') bytes += job.card.file.size;
  return bytes;
}

function withinFittingBytes(card) {
  const bytes = fittingBytes();
  return bytes === 0 || bytes + card.file.size <= kFittingBytes;
}

// The cards a Worker could take now.
function cardsToGive() {
  return page.cards.filter((card) => !card.job && needsWork(card) && (!needsFit(card) || withinFittingBytes(card)));
}

// The next job for an idle Worker: stems first (names hold up everything
// after them), then a card whose picture this Worker holds, then the cards
// a user is shaping, then mappings alone (quick), then the rest in order.
function nextJob(entry) {
  if (!page.stemsAsked && page.cards.some((card) => card.stem === undefined)) return {kind: 'stems'};
  const mapsNow = page.mappedOnce || !someoneMaps();
  const free = cardsToGive().filter((card) => mapsNow || needsFit(card));
  const heldElsewhere = (card) => pool.workers.some((other) => other !== entry && other.lastCardId === card.id);
  const pick = free.find((card) => card.id === entry.lastCardId) ||
    free.find((card) => card.touched && !heldElsewhere(card)) ||
    free.find((card) => !needsFit(card)) ||
    free.find((card) => !card.touched || !heldElsewhere(card));
  return pick ? {kind: needsFit(pick) ? 'convert' : 'map', card: pick, withMap: page.mappedOnce} : null;
}

// Until the page's first mapping is done, V8 runs the module's palette
// mapping from its baseline code, some three times slower than the optimised
// code it compiles for it meanwhile; four Workers mapping at once all do so,
// and their compiler runs on the processors they are busy on. So until then
// a fit is not followed by its mapping in the same job, and one mapping is
// given out at a time; the other Workers fit pictures meanwhile, which wait
// for their mappings. A slow fit holds up no other card's mapping.
function someoneMaps() {
  for (const job of page.jobs.values()) if (job.kind === 'map') return true;
  return false;
}

function dispatch() {
  for (const entry of pool.workers) {
    if (!entry.ready || entry.job) continue;
    const job = nextJob(entry);
    if (!job) break;
    sendJob(entry, job);
  }
  // More Workers while there is work no running one will take, counting the
  // cards still to be named, so that the Workers start together with the
  // one that finds the names.
  const idle = pool.workers.filter((entry) => !entry.ready || !entry.job).length;
  const unnamed = page.cards.filter((card) => card.name === null && !card.failed && withinFittingBytes(card)).length;
  const waiting = cardsToGive().length + unnamed +
    (page.cards.some((card) => card.stem === undefined) && !page.stemsAsked ? 1 : 0);
  for (let more = waiting - idle; more > 0 && !page.failure && pool.workers.length < poolCapacity(); --more) {
    try {
      startWorker();
      page.counts.mostWorkers = Math.max(page.counts.mostWorkers, pool.workers.length);
    } catch (error) {
      page.failure = String(error);
    }
  }
  for (const entry of pool.workers) if (entry.ready && !entry.job && !entry.idleTimer) idleWorker(entry);
  showSummary();
}

function sendJob(entry, job) {
  job.id = page.nextJobId++;
  job.entry = entry;
  page.jobs.set(job.id, job);
  if (job.kind === 'stems') {
    job.cards = page.cards.filter((card) => card.stem === undefined);
    page.stemsAsked = true;
    giveJob(entry, job, {type: 'stems', id: job.id, fileNames: job.cards.map((card) => card.fileName)});
    return;
  }
  const card = job.card;
  card.job = job;
  card.touched = false;
  const {dither} = page.options;
  job.dither = dither;
  if (job.kind === 'convert') {
    job.fitOptions = fitOptionsOf(card);
    job.fitKey = fitKeyOf(card);
    job.mapKey = mapKeyOf(card, job.fitKey);
    entry.lastCardId = card.id;
    page.counts.fits += 1;
    page.counts.mostFittingBytes = Math.max(page.counts.mostFittingBytes, fittingBytes());
    if (job.withMap) page.counts.maps += 1;
    giveJob(entry, job, {type: 'convert', id: job.id, cardId: card.id, file: card.file, fileName: card.fileName,
                         fitOptions: job.fitOptions, stem: card.name, dither, map: job.withMap,
                         originalBox: card.elements.originalDrawn ? 0 : originalBoxInDevicePixels()});
  } else {
    job.fitKey = card.fitKey;
    job.mapKey = mapKeyOf(card, card.fitKey);
    page.counts.maps += 1;
    giveJob(entry, job, {type: 'map', id: job.id, fitted: card.fit.fitted, fileName: card.fileName, stem: card.name,
                         dither});
  }
  fillCard(card);
}

// Ends the Workers fitting for a card no longer there, or under options no
// longer wanted; a mapping (a fraction of a second) is let finish, its result
// dropped.
function cancelUnwantedFits() {
  for (const job of page.jobs.values()) {
    if (job.kind !== 'convert') continue;
    if (!job.card.removed && fitStillWanted(job.fitOptions)) continue;
    endWorker(job.entry);
    forgetJob(job);
    if (!job.card.removed) fillCard(job.card);
  }
}

function forgetJob(job) {
  page.jobs.delete(job.id);
  if (job.card) job.card.job = null;
  if (job.entry.job === job) job.entry.job = null;
}

// ---- Replies ----

function onWorkerReady(entry, palette) {
  if (!page.colours) page.colours = paletteWords(palette);
  dispatch();
}

function onWorkerMessage(entry, message) {
  const job = page.jobs.get(message.id);
  if (!job) return;  // a job ended with its Worker
  forgetJob(job);
  idleWorker(entry);
  if (message.map) page.mappedOnce = true;
  if (message.type === 'stems') takeStems(job, message.stems);
  else if (!job.card.removed && message.type === 'converted') takeConverted(job, message);
  else if (!job.card.removed && message.type === 'mapped') takeMapped(job, message.map);
  dispatch();
}

function onWorkerFailed(entry, reason) {
  const job = entry.job;
  const started = entry.ready;
  endWorker(entry);
  if (job) forgetJob(job);
  if (!started) {
    // The engine cannot run in this browser: no other Worker will do better.
    page.failure = reason;
    for (const other of pool.workers.slice()) endWorker(other);
  } else if (job && job.card) {
    failCard(job.card, 'out-of-memory', null);
  } else if (job && job.kind === 'stems') {
    page.stemsAsked = false;
  }
  dispatch();
}

function takeStems(job, stems) {
  page.stemsAsked = false;
  job.cards.forEach((card, index) => {
    card.stem = stems[index];
  });
  nameCards();
}

// Names, in the list's order, every card whose stem is known and every card
// before it has a name (names.js).
function nameCards() {
  const taken = new Set();
  for (const card of page.cards) {
    if (card.name === null) {
      if (card.stem === undefined) break;
      card.name = distinctName(card.stem, taken);
    }
    taken.add(card.name);
  }
}

function takeConverted(job, {fit, map}) {
  const card = job.card;
  if (fit.outcome !== 'done') {
    failCard(card, fit.outcome, fit.line);
    return;
  }
  // Fits for options no longer wanted are ended with their Worker
  // (cancelUnwantedFits); this one may be for an older square, shown until
  // the newer one comes.
  card.fit = fit;
  card.fitKey = job.fitKey;
  card.times = {...fit.times, ...(map && map.times)};  // the engine's, for bench/web
  card.fitOptionsShown = job.fitOptions;
  // The engine gives the original with each new decoding; it is drawn once.
  if (fit.original && !card.elements.originalDrawn) drawOriginal(card.elements, fit.original);
  else if (fit.original) fit.original.bitmap.close();
  fit.original = null;
  if (!map) fillCard(card);
  else if (map.outcome !== 'done') failCard(card, map.outcome, map.line);
  else if (job.mapKey === mapKeyOf(card, card.fitKey)) takeDatabase(card, job, map);
  else fillCard(card);
}

// A mapping is taken if it is of the fitted picture the card holds, with the
// dither and name wanted, and that picture's fit and background are still
// wanted (a mapping let finish after they changed is not).
function takeMapped(job, map) {
  const card = job.card;
  if (job.fitKey !== card.fitKey || job.mapKey !== mapKeyOf(card, card.fitKey)) return;
  if (!fitStillWanted(card.fitOptionsShown)) return;
  card.times = {...card.times, ...map.times};
  if (map.outcome !== 'done') failCard(card, map.outcome, map.line);
  else takeDatabase(card, job, map);
}

function takeDatabase(card, job, map) {
  card.mapKey = job.mapKey;
  card.database = map.database;
  card.downloadName = map.downloadName;
  card.line = map.line;
  if (card.url) URL.revokeObjectURL(card.url);
  card.url = URL.createObjectURL(new Blob([map.database], {type: 'application/octet-stream'}));
  // What the result shown was made with, for the tests of cancelled work.
  const {fit, background} = card.fitOptionsShown;
  card.elements.root.dataset.shows = `${fit} ${hexOfRgb(background)} ${job.dither ? 'dither' : 'nearest'}`;
  fillCard(card);  // the results' figures shown, so that their width is known when they are drawn
  page.toDraw.add(card);
  drawSoon();
  showLog();
}

function failCard(card, outcome, line) {
  card.failed = true;
  card.outcome = outcome;
  card.line = line;
  card.database = null;
  card.fit = null;
  if (card.url) URL.revokeObjectURL(card.url);
  card.url = null;
  fillCard(card);
  showLog();
}

// ---- Cards ----

function addFiles(files, names) {
  files.forEach((file, index) => {
    const card = {
      id: page.nextCardId++, file, fileName: names ? names[index] : file.name, stem: undefined, name: null,
      square: null, touched: false, job: null, fit: null, fitKey: null, mapKey: null, failed: false,
      outcome: null, line: null, database: null, downloadName: null, url: null,
    };
    card.elements = makeCardElements();
    card.elements.remove.addEventListener('click', () => removeCard(card));
    attachSquareChooser(card.elements.frame, card.elements.square, card.elements.handle, {
      get: () => ({upright: card.fit && card.fit.upright, square: shownSquare(card)}),
      set: (square) => onSquareChosen(card, square),
    });
    page.cards.push(card);
    $('pictures').append(card.elements.root);
    fillCard(card);
  });
  dispatch();
}

// The square the card shows: the one chosen, or the one its fit took.
function shownSquare(card) {
  if (!card.fit || page.options.fit !== 'crop') return null;
  return card.square || card.fit.square;
}

function onSquareChosen(card, square) {
  card.square = square;
  card.touched = true;
  fillCard(card);
  dispatch();
}

function removeCard(card) {
  const index = page.cards.indexOf(card);
  card.removed = true;
  page.cards.splice(index, 1);
  if (card.url) URL.revokeObjectURL(card.url);
  card.elements.root.remove();
  cancelUnwantedFits();
  // Focus goes to the next card's remove button, or back to the list's.
  const next = page.cards[index] || page.cards[index - 1];
  (next ? next.elements.remove : $('clear')).focus();
  showLog();
  dispatch();
}

function clearCards() {
  for (const card of page.cards) {
    card.removed = true;
    if (card.url) URL.revokeObjectURL(card.url);
  }
  page.cards = [];
  $('pictures').replaceChildren();
  cancelUnwantedFits();
  showLog();
  dispatch();
}

// The engine says a picture is too large without saying which cap; the
// file's size the page knows.
const kMaxFileBytes = 512 * 1024 * 1024;

function reasonOf(card) {
  if (card.outcome === 'too-large' && card.file.size > kMaxFileBytes) return 'too-many-bytes';
  return card.outcome;
}

// Writes the card's words and state from what it holds.
function fillCard(card) {
  const words = texts();
  const elements = card.elements;
  const state = stateOf(card);
  elements.root.dataset.state = state;
  showWithName(elements.name, (name) => name, card.fileName);
  writeText(elements.state, words[state]);
  writeAttribute(elements.remove, 'aria-label', words.remove(card.fileName));
  writeText(elements.line, card.line || '');
  elements.line.hidden = !card.line;
  writeText(elements.reason, card.failed ? words.reasons[reasonOf(card)] || reasonOf(card) : '');
  elements.reason.hidden = !card.failed;
  elements.views.hidden = card.failed || !card.fit;
  writeText(elements.originalCaption, words.original);
  const square = shownSquare(card);
  elements.square.hidden = !square || !elements.originalDrawn;
  if (square) {
    const {upright} = card.fit;
    placeSquare(elements.square, square, upright);
    writeAttribute(elements.square, 'aria-label', words.squareName(card.fileName));
    writeAttribute(elements.square, 'aria-valuemin', String(Math.min(kMinimumSide, upright.width, upright.height)));
    writeAttribute(elements.square, 'aria-valuemax', String(Math.min(upright.width, upright.height)));
    writeAttribute(elements.square, 'aria-valuenow', String(square.side));
    writeAttribute(elements.square, 'aria-valuetext', words.squareValue(square.left, square.top, square.side));
    elements.square.dataset.square = `${square.left},${square.top},${square.side}`;
  }
  const [actual, enlarged] = elements.results;
  actual.figure.hidden = enlarged.figure.hidden = !card.database;
  writeText(actual.caption, words.actualSize);
  writeText(enlarged.caption, words.enlarged(enlarged.perPixel / Math.max(1, actual.perPixel)));
  elements.link.hidden = !card.database;
  if (card.database) {
    elements.link.href = card.url;
    elements.link.download = card.downloadName;
    showWithName(elements.link, words.download, card.downloadName);
  } else {
    elements.link.removeAttribute('href');
    elements.link.removeAttribute('download');
  }
}

// Writes words(name) into the element, the name marked as Japanese where it
// is, whatever the page's language.
function showWithName(element, words, name) {
  const text = words('\u0000');
  if (element.shownText === text && element.shownName === name) return;
  const [before, after] = text.split('\u0000');
  const marked = document.createElement('span');
  marked.textContent = name;
  if (isJapanese(name)) marked.lang = 'ja';
  element.replaceChildren(before, marked, after);
  element.shownText = text;
  element.shownName = name;
}

// A card is filled again at each change of its state: what has not changed
// is not written again, so that the page has only the changes to lay out.
function writeText(element, text) {
  if (element.textContent !== text) element.textContent = text;
}

function writeAttribute(element, name, value) {
  if (element.getAttribute(name) !== value) element.setAttribute(name, value);
}

// ---- The summary and the log ----

function isIdle() {
  return page.jobs.size === 0 && page.toDraw.size === 0 &&
    page.cards.every((card) => card.failed || !needsWork(card) && card.name !== null);
}

function showSummary() {
  const words = texts();
  let converted = 0;
  let failed = 0;
  for (const card of page.cards) {
    const state = stateOf(card);
    if (state === 'done') converted += 1;
    else if (state === 'failed') failed += 1;
  }
  const toGo = page.cards.length - converted - failed;
  const progress = $('progress');
  if (page.failure) progress.textContent = words.cannotStart(page.failure);
  else if (page.cards.length === 0) progress.textContent = '';
  else progress.textContent = words.summary({converted, failed, toGo});
  $('download-all').disabled = !(toGo === 0 && converted > 0);
  $('clear').disabled = page.cards.length === 0;
}

// The tool's lines in the list's order, as far as every card before has one:
// the log a batch of the tool would print.
function showLog() {
  const lines = [];
  for (const card of page.cards) {
    if (!card.line) break;
    lines.push(card.line);
  }
  const log = $('log');
  const shown = Array.from(log.children, (item) => item.textContent);
  if (shown.length === lines.length && shown.every((line, index) => line === lines[index])) return;
  log.replaceChildren(...lines.map((line) => {
    const item = document.createElement('li');
    item.textContent = line;
    return item;
  }));
}

// ---- The zip ----

// All databases in one zip under their names, distinct in the list, in
// UTF-8 (fflate sets the zip's UTF-8 flag for them).
function downloadAll() {
  const entries = {};
  for (const card of page.cards) if (card.database) entries[card.downloadName] = [card.database, {level: 6}];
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
  $('language').lang = page.language === 'ja' ? 'en' : 'ja';
  for (const card of page.cards) fillCard(card);
  showSummary();
}

// ---- Wiring ----

function onOptionsChanged() {
  page.options = readOptions();
  saveSettings();
  cancelUnwantedFits();
  for (const card of page.cards) fillCard(card);
  dispatch();
}

function onDragOver(event) {
  if (!event.dataTransfer || !Array.from(event.dataTransfer.types).includes('Files')) return;
  event.preventDefault();
  event.dataTransfer.dropEffect = 'copy';
  document.body.classList.add('dragging');
}

function onDrop(event) {
  event.preventDefault();
  document.body.classList.remove('dragging');
  if (event.dataTransfer) addFiles(Array.from(event.dataTransfer.files));
}

function onPaste(event) {
  const files = Array.from((event.clipboardData && event.clipboardData.files) || [])
    .filter((file) => file.type.startsWith('image/'));
  if (files.length === 0) return;
  event.preventDefault();
  const names = [];
  for (const file of files) names.push(pastedFileName(file.type, page.cards.map((card) => card.fileName).concat(names)));
  addFiles(files, names);
}

// A new device pixel ratio (another screen, or the page zoomed) draws the
// results again; the media query is made anew for each ratio.
function watchDevicePixelRatio() {
  const query = matchMedia(`(resolution: ${window.devicePixelRatio}dppx)`);
  query.addEventListener('change', () => {
    redrawResults();
    watchDevicePixelRatio();
  }, {once: true});
}

function redrawResults() {
  drawCards(page.cards.filter((card) => card.database), false);
  drawSoon();
}

// The cards' results drawn (`withDatabases`: their databases drawn anew, or
// only sized for the screen), their widths read together first, so that the
// page is laid out once for all of them rather than once a card.
function drawCards(cards, withDatabases) {
  const widths = cards.map((card) => card.elements.views.clientWidth);
  cards.forEach((card, index) => {
    drawResults(card.elements, withDatabases ? card.database : null, page.colours, widths[index]);
    fillCard(card);
  });
}

// The results of the databases come in since the last frame, drawn before
// the next one; then, once the layout has settled after whatever moved the
// results, each put on whole device pixels.
let framePending = false;
function drawSoon() {
  if (framePending) return;
  framePending = true;
  requestAnimationFrame(() => {
    framePending = false;
    const cards = Array.from(page.toDraw).filter((card) => !card.removed && card.database);
    page.toDraw.clear();
    drawCards(cards, true);
    const canvases = [];
    for (const card of page.cards) if (card.database) canvases.push(...card.elements.results.map((result) => result.canvas));
    snapToDevicePixels(canvases);
  });
}

function start() {
  loadSettings();
  showOptions();
  pool.onReady = onWorkerReady;
  pool.onMessage = onWorkerMessage;
  pool.onFailed = onWorkerFailed;
  document.addEventListener('dragenter', onDragOver);
  document.addEventListener('dragover', onDragOver);
  document.addEventListener('dragleave', (event) => {
    if (event.relatedTarget === null) document.body.classList.remove('dragging');
  });
  document.addEventListener('drop', onDrop);
  document.addEventListener('paste', onPaste);
  $('files').addEventListener('change', (event) => {
    addFiles(Array.from(event.target.files));
    event.target.value = '';
  });
  for (const input of document.querySelectorAll('#options input')) input.addEventListener('change', onOptionsChanged);
  $('download-all').addEventListener('click', downloadAll);
  $('clear').addEventListener('click', clearCards);
  $('language').addEventListener('click', () => {
    page.language = page.language === 'ja' ? 'en' : 'ja';
    saveSettings();
    showTexts();
  });
  window.addEventListener('resize', redrawResults);
  new ResizeObserver(drawSoon).observe(document.body);
  watchDevicePixelRatio();
  showTexts();
}

start();
