// The Worker's message loop: one job at a time from the page (page.js), each
// done through the engine (engine.js, the only script that calls the
// module). Its script is the module's glue, engine.js and this, put
// together by make_page.py; the module, compiled once by the page, is its
// first message.
//
//   page -> Worker                                 Worker -> page
//   {type: 'start', module}                        {type: 'ready', palette}, or
//                                                    {type: 'failed', reason} when it cannot run
//   {type: 'stems', id, fileNames}                 {type: 'stems', id, stems}
//   {type: 'convert', id, cardId, file, fileName,  {type: 'converted', id, fit, map}
//    fitOptions, stem, dither, map, originalBox}     fit: fitFile's result, its original
//                                                    {width, height, bitmap}; map: mapFitted's,
//                                                    null unless the fit was done and `map` asked
//   {type: 'map', id, fitted, fileName, stem,      {type: 'mapped', id, map}
//    dither}

'use strict';

// The buffers a reply hands over rather than copies.
function transferablesOf(fit, map) {
  const buffers = [];
  if (fit && fit.fitted && fit.fitted.buffer) buffers.push(fit.fitted.buffer);
  if (fit && fit.original) buffers.push(fit.original.bitmap);
  if (map && map.database) buffers.push(map.database.buffer);
  return buffers;
}

// Each message brings its own copy of the File; the engine keeps the last
// file's decoded picture only for the very Blob it decoded, so a card's file
// comes back to it as the first copy this Worker had of it.
let lastCard = {id: null, file: null};

// The original for the card, scaled here by the browser to the card's box
// (`box` device pixels its longer side) and handed over as an ImageBitmap,
// so that neither its pixels nor their scaling weigh on the page; null when
// the browser cannot make it (the card then shows none).
async function originalForCard({width, height, rgba}, box) {
  const scale = box / Math.max(width, height);
  try {
    const bitmap = await createImageBitmap(new ImageData(rgba, width, height), {
      resizeWidth: Math.max(1, Math.round(width * scale)), resizeHeight: Math.max(1, Math.round(height * scale)),
      resizeQuality: 'high'});
    return {width, height, bitmap};
  } catch (error) {
    return null;
  } finally {
    letGo(rgba.buffer);
  }
}

async function onConvert(job) {
  if (job.cardId === lastCard.id) job.file = lastCard.file;
  else lastCard = {id: job.cardId, file: job.file};
  // The original at twice the card's box at most: whole blocks of it
  // averaged, then scaled to the box (originalForCard), and no more of its
  // pixels made and handed about than that needs; none for a card that
  // shows it already (a box of 0).
  const fit = await fitFile(job.file, job.fileName,
                            {...job.fitOptions, withOriginal: job.originalBox > 0, originalSide: 2 * job.originalBox});
  if (fit.original) fit.original = await originalForCard(fit.original, job.originalBox);
  const mapsToo = fit.outcome === 'done' && job.map;
  const map = mapsToo ? await mapFitted(fit.fitted, job.fileName, job.stem, job.dither) : null;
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
let moduleArrived;
let queue = new Promise((resolve) => {
  moduleArrived = resolve;
}).then(startEngine).then(
  () => postMessage({type: 'ready', palette: palmPalette()}),
  (error) => {
    postMessage({type: 'failed', reason: String(error)});
    throw error;
  });

onmessage = (event) => {
  const job = event.data;
  if (job.type === 'start') moduleArrived(job.module);
  else queue = queue.then(() => kHandlers[job.type](job));
};
