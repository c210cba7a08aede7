// One job of a check worker over a checker (the check module's Checker, or anything with its
// check and replay): progress posted on the way, one answer at the end, an error as a failed
// answer of the job's kind.
import { Job, failedResult, progressMessage, resultMessage } from './check_messages.js';

export async function runJob(checker, job, post, now = () => performance.now()) {
  const { id, kind, codes, script, version } = job;
  const progress = (p) => post(progressMessage(id, p));
  progress({ states: 0 });
  const started = now();
  let result;
  try {
    const ready = await checker;
    result = kind === Job.replay ? ready.replay(codes, script, progress) : ready.check(codes, progress);
  } catch (error) {
    result = failedResult(kind, String((error && error.message) || error), script);
  }
  post(resultMessage(id, version, result, now() - started));
}
