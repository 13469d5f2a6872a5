// The Worker: one picture at a time, from its file to its database and the
// tool's outcome line, through the engine (engine.js). Its script is the
// module's glue (QuorvelModule), the module's bytes (kModuleBase64),
// engine.js and this, put together by make_page.py. The page posts {type:
// 'convert', job}; the Worker answers {type: 'ready', palette} once, then
// {type: 'converted', ...} for each job.

'use strict';

// One file through the tool's stages; the times are the benchmark's
// (bench/web/speed.py).
async function convert(job) {
  const name = job.file.name;
  const fitted = await fitFile(job.file, name, {fit: job.fit, background: job.background, square: null});
  if (fitted.outcome !== 'done') return fitted;
  const mapped = await mapFitted(fitted.fitted, name, null, job.dither);
  releasePicture();
  return {...mapped, times: {...fitted.times, ...mapped.times}};
}

async function onConvert(job) {
  let result;
  try {
    result = await convert(job);
  } catch (error) {
    result = {outcome: 'failed', line: `× ${String(error)} -> ${job.file.name}`, times: {}};
  }
  const reply = {
    type: 'converted',
    generation: job.generation,
    index: job.index,
    outcome: result.outcome,
    line: result.line,
    database: result.database ? result.database.buffer : null,
    downloadName: result.downloadName || null,
    times: result.times,
  };
  postMessage(reply, reply.database ? [reply.database] : []);
}

const started = startEngine().then(
  () => postMessage({type: 'ready', palette: palmPalette()}),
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
