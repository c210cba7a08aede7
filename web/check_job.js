// One job of a check worker over a checker (the check module's Checker, or anything with its
// check and replay): progress posted on the way, one answer at the end, an error as a failed
// answer of the job's kind.
import { Job, failedResult, progressMessage, resultMessage } from './check_messages.js';

export async function runJob(checker, job, post, now = () => performance.now()) {
  const { id, kind, codes, script, version, memory } = job;
  const progress = (p) => post(progressMessage(id, p));
  progress({ states: 0 });
  const started = now();
  let result;
  try {
    const ready = await checker;
    result = kind === Job.replay ? ready.replay(codes, script, progress) : ready.check(codes, progress, memory);
  } catch (error) {
    result = failedResult(kind, String((error && error.message) || error), script);
  }
  const ms = now() - started;
  try {
    post(resultMessage(id, version, result, ms));
  } catch (error) {
    // An answer the page cannot be handed is still an answer, or the page would wait for it.
    post(resultMessage(id, version, failedResult(kind, 'its answer could not be sent: ' +
      String((error && error.message) || error), script), ms));
  }
}
