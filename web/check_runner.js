// The editor's check of the labyrinth as it is now, as one object: a check worker and a
// replay worker (a winning route is replayed with the orbs in play), and what each runs.
// Its state is one of:
//   idle       the verdict (or none yet) is of the labyrinth as it is now; nothing to run
//   held       a stroke is being drawn: no check starts until it ends
//   waiting    a check of the labyrinth as it is now is due
//   finishing  a check of an older labyrinth runs out first (what it leaves feeds the next)
//   checking   the check of the labyrinth as it is now runs
//   replaying  that check won and its route is replayed
// An answer for any labyrinth but the current one is never shown. A worker that fails, or
// says nothing of its job for SILENT_MS, is ended and another started in its place; the job's
// verdict says so, and the labyrinth (which the runner only reads) is as it was.
import { Job, failedResult, jobMessage } from './check_messages.js';

// A check running longer than this when the labyrinth changes is ended with its worker; a
// shorter one runs out (its result only feeds the next check), as ending the worker would
// lose what the checker keeps.
export const LONG_CHECK_MS = 1500;
// A job's worker posts its progress many times a second while it searches or replays; this
// long without a word, it is taken for dead.
export const SILENT_MS = 20000;
const LOST = '; the labyrinth is kept, and the next edit is checked by a new worker';

export class CheckRunner {
  // spawn(onMessage, onError) -> { post(message, transfer), terminate() }; defer(fn) runs fn
  // after the current task; events: onStarted(), onSearched(result), onVerdict(result,
  // checkMs, replayed), onProgress(). memory: the MB a check may hold, when less than the
  // worker's share. watch() is to be called now and then while busy: it finds silent workers.
  constructor({ spawn, now = () => performance.now(), defer = (fn) => setTimeout(fn, 0),
    longCheckMs = LONG_CHECK_MS, silentMs = SILENT_MS, memory = undefined, events = {} }) {
    Object.assign(this, { spawn, now, defer, longCheckMs, silentMs, memory, events });
    this.version = 0;
    this.codes = null;          // () => the codes as they are now
    this.running = null;        // { id, version, started, heard } of the check in its worker
    this.replaying = null;      // { id, version, script, started, heard } of the replay
    this.searched = null;       // { version, result, ms }: a winning check awaiting its replay
    this.wanted = false;
    this.held = false;
    this.nextId = 0;
    this.lastProgress = null;
    this.lastReplayProgress = null;
    this.counts = { started: 0, cancelled: 0, replaysCancelled: 0, verdicts: 0, stale: 0, workersLost: 0 };
    this.checkerBroken = false;   // failed with no job: replaced before the next
    this.replayerBroken = false;
    this.newChecker();
    this.newReplayer();
  }

  // The workers, each heard only while it is the one in use.
  newChecker() {
    if (this.checker) this.checker.terminate();
    const worker = this.spawn((m) => { if (this.checker === worker) this.onCheck(m); },
      (why) => { if (this.checker === worker) this.onCheckError(why); });
    this.checker = worker;
    this.checkerBroken = false;
  }

  newReplayer() {
    if (this.replayer) this.replayer.terminate();
    const worker = this.spawn((m) => { if (this.replayer === worker) this.onReplay(m); },
      (why) => { if (this.replayer === worker) this.onReplayError(why); });
    this.replayer = worker;
    this.replayerBroken = false;
  }

  get state() {
    if (this.held) return 'held';
    if (this.running) return this.running.version === this.version ? 'checking' : 'finishing';
    if (this.wanted) return 'waiting';
    if (this.searched && this.searched.version === this.version) return 'replaying';
    return 'idle';
  }

  // A check of the labyrinth as it is now, or the replay of its route, still to end.
  get busy() {
    return Boolean(this.running || this.wanted || (this.searched && this.searched.version === this.version));
  }

  // The labyrinth changed (a whole edit): its check starts after this task.
  changed(version, codes) {
    this.version = version;
    this.codes = codes;
    this.cancelIfLong();
    this.wanted = true;
    this.defer(() => this.run());
  }

  hold() {
    this.held = true;
    this.cancelIfLong();
  }

  release() {
    this.held = false;
    if (this.wanted) this.defer(() => this.run());
  }

  cancelIfLong() {
    if (this.running && this.now() - this.running.started > this.longCheckMs) {
      // A check cannot be stopped from outside its thread: the worker goes, a new one comes.
      this.newChecker();
      this.running = null;
      this.wanted = true;  // the labyrinth as it is now has had no check
      ++this.counts.cancelled;
    }
  }

  run() {
    if (this.held || this.running || !this.wanted || !this.codes) return;
    this.wanted = false;
    if (this.checkerBroken) this.newChecker();
    const labyrinth = Int16Array.from(this.codes());
    const started = this.now();
    this.running = { id: ++this.nextId, version: this.version, started, heard: started };
    this.lastProgress = null;
    ++this.counts.started;
    this.checker.post(jobMessage(this.running.id, Job.check, this.version, labyrinth, '', this.memory),
      [labyrinth.buffer]);
    this.events.onStarted?.();
  }

  onCheck(message) {
    if (!this.running || message.id !== this.running.id) return;
    this.running.heard = this.now();
    if (message.type === 'progress') {
      this.lastProgress = message.progress;
      this.events.onProgress?.();
      return;
    }
    if (message.type !== 'result') return;
    this.running = null;
    if (message.version !== this.version) {
      ++this.counts.stale;
    } else if (message.result.status === 'winnable' && message.result.script) {
      this.searched = { version: this.version, result: message.result, ms: message.ms };
      this.events.onSearched?.(message.result);
      this.runReplay();
    } else {
      this.searched = null;
      this.show(message.result, message.ms, null);
    }
    this.run();
  }

  // The worker itself failed (its script, its memory): the job's answer says so, and the
  // worker is not trusted with another.
  onCheckError(why) {
    if (!this.running) {
      this.checkerBroken = true;
      return;
    }
    this.checkerLost(why);
  }

  checkerLost(why) {
    const { id, version, started } = this.running;
    this.newChecker();
    ++this.counts.workersLost;
    this.onCheck({ type: 'result', id, version, result: failedResult(Job.check, why + LOST),
      ms: this.now() - started });
  }

  // A worker silent for silentMs in the middle of its job is ended, as if it had failed.
  watch() {
    const now = this.now();
    const silent = (job) => job && now - job.heard > this.silentMs;
    const said = 'its worker said nothing for ' + Math.round(this.silentMs / 1000) + ' s and was ended';
    if (silent(this.running)) this.checkerLost(said);
    if (silent(this.replaying)) this.replayerLost(said);
  }

  // The route the check found for the labyrinth as it is now, replayed. A replay of the same
  // script still running is waited for: what it leaves makes this one quick when none of the
  // rooms it played in has changed. A replay of another script is ended with its worker.
  runReplay() {
    if (!this.searched || this.searched.version !== this.version) return;
    const script = this.searched.result.script;
    if (this.replaying) {
      if (this.replaying.script === script) return;  // its end comes back here
      this.newReplayer();
      ++this.counts.replaysCancelled;
    } else if (this.replayerBroken) {
      this.newReplayer();
    }
    const labyrinth = Int16Array.from(this.codes());
    const started = this.now();
    this.replaying = { id: ++this.nextId, version: this.version, script, started, heard: started };
    this.lastReplayProgress = null;
    this.replayer.post(jobMessage(this.replaying.id, Job.replay, this.version, labyrinth, script),
      [labyrinth.buffer]);
  }

  onReplay(message) {
    if (!this.replaying || message.id !== this.replaying.id) return;
    this.replaying.heard = this.now();
    if (message.type === 'progress') {
      this.lastReplayProgress = message.progress;
      this.events.onProgress?.();
      return;
    }
    if (message.type !== 'result') return;
    this.replaying = null;
    const searched = this.searched;
    if (searched && searched.version === this.version && message.version === this.version) {
      this.searched = null;
      this.show(searched.result, searched.ms, message);
    } else {
      ++this.counts.stale;
    }
    this.runReplay();
  }

  onReplayError(why) {
    if (!this.replaying) {
      this.replayerBroken = true;
      return;
    }
    this.replayerLost(why);
  }

  replayerLost(why) {
    const { id, version, script, started } = this.replaying;
    this.newReplayer();
    ++this.counts.workersLost;
    this.onReplay({ type: 'result', id, version, result: failedResult(Job.replay, why + LOST, script),
      ms: this.now() - started });
  }

  show(result, checkMs, replayed) {
    const verdict = { ...result, ms: checkMs + (replayed ? replayed.ms : 0), version: this.version };
    if (replayed) {
      const r = replayed.result;
      Object.assign(verdict, { replay: r, script: r.script, route: r.route, routeEnded: r.routeEnded,
        routeWithoutOrbs: r.routeWithoutOrbs });
    }
    ++this.counts.verdicts;
    this.events.onVerdict?.(verdict, checkMs, replayed);
  }
}
