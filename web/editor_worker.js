// The level check of the editor page, in a worker so the page never waits for it: one check
// at a time, its verdict posted back. The page ends a check still running by ending this
// worker and starting another.
'use strict';
importScripts('editor_check.js');

const ready = QmEditorCheck();
const kMaxStates = 20000000;

self.onmessage = async (event) => {
  const { id, levels } = event.data;
  const module = await ready;
  self.postMessage({ id, progress: 'searching' });
  const started = performance.now();
  let result;
  try {
    result = module.check(levels, kMaxStates);
  } catch (error) {
    result = { status: 'bad_input', error: String(error && error.message || error) };
  }
  self.postMessage({ id, result, ms: performance.now() - started });
};
self.postMessage({ loading: true });
ready.then(() => self.postMessage({ ready: true }));
