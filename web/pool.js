// The Workers (worker.js): started when there is work, one per processor
// and at most four (each holds its own module and the picture it decodes),
// and each ended after a short idle time, so that the memory its module grew
// to, which WebAssembly never gives back, goes back to the system.

'use strict';

const kMaxWorkers = 4;
const kIdleMilliseconds = 3000;

const pool = {
  url: null,            // the Worker's script, as a blob: URL
  module: null,         // a promise of the compiled module (a WebAssembly.Module)
  workers: [],          // {worker, ready, job, lastCardId, idleTimer}
  onReady: null,        // (entry, palette)
  onMessage: null,      // (entry, message), for every reply to a job
  onFailed: null,       // (entry, reason): the Worker could not start, or broke
};

function poolCapacity() {
  return Math.max(1, Math.min(kMaxWorkers, navigator.hardwareConcurrency || 2));
}

function bytesOfBase64(text) {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

// The module, compiled once for every Worker: each instantiates it with a
// memory of its own, and V8 shares the compiled code among them, so that a
// function compiled, or optimised once it runs hot, in one Worker is so in
// all, and no Worker parses or compiles the module's bytes itself.
function compiledModule() {
  if (!pool.module) {
    pool.module = WebAssembly.compile(bytesOfBase64(document.getElementById('module-bytes').textContent));
  }
  return pool.module;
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
  compiledModule().then((module) => entry.worker.postMessage({type: 'start', module}),
                        (error) => pool.onFailed(entry, String(error)));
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
