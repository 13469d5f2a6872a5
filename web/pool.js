// The Workers (worker.js): started when there is work, one per processor
// and at most four (each holds its own module and the picture it decodes),
// and each ended after a short idle time, so that the memory its module grew
// to, which WebAssembly never gives back, goes back to the system.

'use strict';

const kMaxWorkers = 4;
const kIdleMilliseconds = 3000;

const pool = {
  url: null,            // the Worker's script, as a blob: URL
  workers: [],          // {worker, ready, job, lastCardId, idleTimer}
  onReady: null,        // (entry, palette)
  onMessage: null,      // (entry, message), for every reply to a job
  onFailed: null,       // (entry, reason): the Worker could not start, or broke
};

function poolCapacity() {
  return Math.max(1, Math.min(kMaxWorkers, navigator.hardwareConcurrency || 2));
}

function startWorker() {
  if (!pool.url) {
    const source = document.getElementById('worker-source').textContent;
    pool.url = URL.createObjectURL(new Blob([source], {type: 'text/javascript'}));
  }
  const entry = {worker: new Worker(pool.url), ready: false, job: null, lastCardId: null, idleTimer: 0};
  entry.worker.onmessage = (event) => onPoolMessage(entry, event.data);
  entry.worker.onerror = (event) => {
    event.preventDefault();
    pool.onFailed(entry, String(event.message || 'Worker'));
  };
  pool.workers.push(entry);
  return entry;
}

function onPoolMessage(entry, message) {
  if (message.type === 'ready') {
    entry.ready = true;
    pool.onReady(entry, message.palette);
  } else if (message.type === 'failed') {
    pool.onFailed(entry, message.reason);
  } else {
    pool.onMessage(entry, message);
  }
}

function endWorker(entry) {
  clearTimeout(entry.idleTimer);
  entry.worker.terminate();
  pool.workers = pool.workers.filter((other) => other !== entry);
}

function giveJob(entry, job, message, transfer) {
  clearTimeout(entry.idleTimer);
  entry.idleTimer = 0;
  entry.job = job;
  entry.worker.postMessage(message, transfer || []);
}

// A Worker left without work is ended unless work comes within the idle time.
function idleWorker(entry) {
  entry.job = null;
  clearTimeout(entry.idleTimer);
  entry.idleTimer = setTimeout(() => {
    if (!entry.job) endWorker(entry);
  }, kIdleMilliseconds);
}
