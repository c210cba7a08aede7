// The messages between the editor page and its check workers, defined once: the page's check
// runner and the worker both build and read them through these functions.
export const Job = Object.freeze({ check: 'check', replay: 'replay' });

// page -> worker: the compiled check module (first), or why it could not be compiled.
export const moduleMessage = (wasm) => ({ type: 'module', wasm });
export const moduleErrorMessage = (why) => ({ type: 'module-error', why });
// page -> worker: one job over a labyrinth's codes (an Int16Array, handed over); memory, the
// MB the check may hold when the page gives it less than the worker's share (for the tests).
export const jobMessage = (id, kind, version, codes, script = '', memory = undefined) =>
  ({ type: 'job', id, kind, version, codes, script, memory });

// worker -> page: what a job has done so far, and its answer.
export const progressMessage = (id, progress) => ({ type: 'progress', id, progress });
export const resultMessage = (id, version, result, ms) => ({ type: 'result', id, version, result, ms });

// The answer of a job that could not run, of the kind the page expects.
export function failedResult(kind, why, script = '') {
  return kind === Job.replay
    ? { won: false, failure: why, runs: 0, changes: [], script, route: [] }
    : { status: 'bad_input', error: why };
}
