// The level check of the editor page, in a worker so the page never waits for it: one check
// at a time, what it has done posted on the way, its verdict at the end. The checker keeps
// what each check leaves for the next. The page ends a long check still running by ending
// this worker and starting another.
'use strict';
importScripts('editor_check.js');

const kMaxStates = 20000000;
const ready = QmEditorCheck().then((module) => new module.Checker());

self.onmessage = async (event) => {
  const { id, levels, version } = event.data;
  const checker = await ready;
  self.postMessage({ id, progress: { states: 0 } });
  const started = performance.now();
  let result;
  try {
    result = checker.check(levels, kMaxStates, (progress) => self.postMessage({ id, progress }));
  } catch (error) {
    result = { status: 'bad_input', error: String((error && error.message) || error) };
  }
  self.postMessage({ id, version, result, ms: performance.now() - started });
};
