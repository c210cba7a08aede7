// The level check of the editor page, in a worker so the page never waits for it: one job at
// a time, what it has done posted on the way, its answer at the end. The page keeps two of
// these workers: one checks the labyrinth (kind 'check'), the other replays a winning route
// with the orbs in play (kind 'replay'), so an edit can start the next check while a replay
// still runs. The checker keeps what each job leaves for the next of its kind. The page ends
// a job still running by ending its worker and starting another.
'use strict';
importScripts('editor_check.js');

const kMaxStates = 20000000;
const ready = QmEditorCheck().then((module) => new module.Checker());

self.onmessage = async (event) => {
  const { id, kind, levels, script, version } = event.data;
  const checker = await ready;
  const progress = (progress) => self.postMessage({ id, progress });
  progress({ states: 0 });
  const started = performance.now();
  let result;
  try {
    result = kind === 'replay'
      ? checker.replay(levels, script, progress)
      : checker.check(levels, kMaxStates, progress);
  } catch (error) {
    const why = String((error && error.message) || error);
    result = kind === 'replay'
      ? { won: false, failure: why, runs: 0, changes: [], script, route: [] }
      : { status: 'bad_input', error: why };
  }
  self.postMessage({ id, version, result, ms: performance.now() - started });
};
