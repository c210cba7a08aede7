// The level check of the editor page, in a worker so the page never waits for it: one job at
// a time, what it has done posted on the way, its answer at the end. The page keeps two of
// these workers: one checks the labyrinth (kind 'check'), the other replays a winning route
// with the orbs in play (kind 'replay'), so an edit can start the next check while a replay
// still runs. The checker keeps what each job leaves for the next of its kind. The page ends
// a job still running by ending its worker and starting another.
//
// The page compiles editor_check.wasm once and hands the compiled module to every worker it
// starts (its first message), so each only instantiates it: one copy of the module's code.
// A classic worker (the check module is a classic script); the messages come as modules.
'use strict';
importScripts('editor_check.js');

let given, refused;
const compiled = new Promise((resolve, reject) => { given = resolve; refused = reject; });
const checker = compiled.then((wasm) => new Promise((resolve, reject) => {
  QmEditorCheck({
    instantiateWasm(imports, receive) {
      WebAssembly.instantiate(wasm, imports).then((instance) => receive(instance, wasm), reject);
      return {};
    },
  }).then(resolve, reject);
})).then((module) => new module.Checker());
checker.catch(() => {});  // each job reports it

const job = import('./check_job.js');
self.onmessage = async (event) => {
  const data = event.data;
  if (data.type === 'module') { given(data.wasm); return; }
  if (data.type === 'module-error') { refused(new Error(data.why)); return; }
  if (data.type !== 'job') return;
  (await job).runJob(checker, data, (message) => self.postMessage(message));
};
