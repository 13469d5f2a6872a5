// The Worker's message loop: one job at a time from the page (page.js), each
// done through the engine (engine.js, the only script that calls the
// module). Its script is the module's glue, the module's bytes, engine.js
// and this, put together by make_page.py.
//
//   page -> Worker                                 Worker -> page
//   {type: 'stems', id, fileNames}                 {type: 'stems', id, stems}
//   {type: 'convert', id, cardId, file, fileName,  {type: 'converted', id, fit, map}
//    fitOptions, stem, dither}                       fit: fitFile's result; map: mapFitted's,
//                                                    null unless the fit was done
//   {type: 'map', id, fitted, fileName, stem,      {type: 'mapped', id, map}
//    dither}
// and once, when the engine runs, {type: 'ready', palette}, or
// {type: 'failed', reason} when it cannot.

'use strict';

// The buffers a reply hands over rather than copies.
function transferablesOf(fit, map) {
  const buffers = [];
  if (fit && fit.fitted && fit.fitted.buffer) buffers.push(fit.fitted.buffer);
  if (fit && fit.original) buffers.push(fit.original.rgba.buffer);
  if (map && map.database) buffers.push(map.database.buffer);
  return buffers;
}

// Each message brings its own copy of the File; the engine keeps the last
// file's decoded picture only for the very Blob it decoded, so a card's file
// comes back to it as the first copy this Worker had of it.
let lastCard = {id: null, file: null};

async function onConvert(job) {
  if (job.cardId === lastCard.id) job.file = lastCard.file;
  else lastCard = {id: job.cardId, file: job.file};
  const fit = await fitFile(job.file, job.fileName, job.fitOptions);
  const map = fit.outcome === 'done' ? await mapFitted(fit.fitted, job.fileName, job.stem, job.dither) : null;
  postMessage({type: 'converted', id: job.id, fit, map}, transferablesOf(fit, map));
}

async function onMap(job) {
  const map = await mapFitted(job.fitted, job.fileName, job.stem, job.dither);
  postMessage({type: 'mapped', id: job.id, map}, transferablesOf(null, map));
}

function onStems(job) {
  postMessage({type: 'stems', id: job.id, stems: job.fileNames.map(stemOf)});
}

const kHandlers = {convert: onConvert, map: onMap, stems: onStems};

// Jobs run one after another, in the order they came, once the engine runs.
let queue = startEngine().then(
  () => postMessage({type: 'ready', palette: palmPalette()}),
  (error) => {
    postMessage({type: 'failed', reason: String(error)});
    throw error;
  });

onmessage = (event) => {
  const job = event.data;
  queue = queue.then(() => kHandlers[job.type](job));
};
