// The level check of the editor page, in a worker so the page never waits for it: one job at
// a time, what it has done posted on the way, its answer at the end. The page keeps two of
// these workers: one checks the labyrinth (kind 'check'), the other replays a winning route
// with the orbs in play (kind 'replay'), so an edit can start the next check while a replay
// still runs. The checker keeps what each job leaves for the next of its kind. The page ends
// a job still running by ending its worker and starting another.
//
// The page compiles editor_check.wasm once and hands the compiled module to every worker it
// starts (its first message), so each only instantiates it: one copy of the module's code.
'use strict';
importScripts('editor_check.js');

const kMaxStates = 20000000;
let given, refused;
const compiled = new Promise((resolve, reject) => { given = resolve; refused = reject; });
const ready = compiled.then((wasm) => new Promise((resolve, reject) => {
  QmEditorCheck({
    instantiateWasm(imports, receive) {
      WebAssembly.instantiate(wasm, imports).then((instance) => receive(instance, wasm), reject);
      return {};
    },
  }).then(resolve, reject);
})).then((module) => new module.Checker());

self.onmessage = async (event) => {
  if (event.data.wasm) { given(event.data.wasm); return; }
  if (event.data.wasmError) { refused(new Error(event.data.wasmError)); return; }
  const { id, kind, codes, script, version } = event.data;
  let checker = null, failed = null;
  try {
    checker = await ready;
  } catch (error) {
    failed = error;
  }
  const progress = (progress) => self.postMessage({ id, progress });
  progress({ states: 0 });
  const started = performance.now();
  let result;
  try {
    if (failed) throw failed;
    result = kind === 'replay'
      ? checker.replay(codes, script, progress)
      : checker.check(codes, kMaxStates, progress);
  } catch (error) {
    const why = String((error && error.message) || error);
    result = kind === 'replay'
      ? { won: false, failure: why, runs: 0, changes: [], script, route: [] }
      : { status: 'bad_input', error: why };
  }
  self.postMessage({ id, version, result, ms: performance.now() - started });
};
