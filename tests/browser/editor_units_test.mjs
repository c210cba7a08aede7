// The editor page's modules under node, without a browser: the check worker's job, the check
// runner over fake workers (progress, a stale answer, a worker failed or silent, a cancel),
// the verdict's words, the share link's decoding and the tools' cells.
//
//   node --test tests/browser/editor_units_test.mjs
import assert from 'node:assert/strict';
import { deflateRawSync } from 'node:zlib';
import { describe, test } from 'node:test';
import { runJob } from '../../web/check_job.js';
import { Job, jobMessage } from '../../web/check_messages.js';
import { CheckRunner } from '../../web/check_runner.js';
import { floodCells, lineCells, movedCells, rectangleCells, tileSymbol } from '../../web/editor_tools.js';
import { CELLS, plain, verdictText } from '../../web/verdict_text.js';
import { UndoHistory, applyStep } from '../../web/undo_history.js';
import { playState, savePair } from '../../web/save_pair.js';

globalThis.self = globalThis;
await import('../../web/labyrinth_link.js');
const Link = globalThis.QmLabyrinthLink;

describe('the check worker\'s job', () => {
  const codes = new Int16Array(4);
  const cases = [
    ['a check posts its progress, then its answer', Job.check,
      { check: (c, progress) => { progress({ states: 5 }); return { status: 'winnable' }; } },
      [{ type: 'progress', states: 0 }, { type: 'progress', states: 5 }, { type: 'result', status: 'winnable' }]],
    ['a check that throws answers bad_input with the reason', Job.check,
      { check: () => { throw new Error('out of memory'); } },
      [{ type: 'progress', states: 0 }, { type: 'result', status: 'bad_input', error: 'out of memory' }]],
    ['a replay that throws answers a failed replay of its script', Job.replay,
      { replay: () => { throw new Error('no pictures'); } },
      [{ type: 'progress', states: 0 }, { type: 'result', won: false, failure: 'no pictures', script: 'key 1\n' }]],
    ['a checker that never loaded answers with why', Job.check,
      Promise.reject(new Error('the check module cannot be loaded: 404')),
      [{ type: 'progress', states: 0 }, { type: 'result', status: 'bad_input', error: 'the check module cannot be loaded: 404' }]],
    ['a check is handed the memory the job gives it', Job.check,
      { check: (c, progress, memory) => ({ status: 'search_limit', stoppedByMemory: true, maxMemory: memory * 1e6 }) },
      [{ type: 'progress', states: 0 }, { type: 'result', status: 'search_limit', maxMemory: 40e6 }]],
  ];
  for (const [name, kind, checker, expected] of cases) {
    test(name, async () => {
      const posted = [];
      let clock = 100;
      await runJob(checker, jobMessage(7, kind, 3, codes, 'key 1\n', 40), (m) => posted.push(m), () => (clock += 10));
      assert.equal(posted.length, expected.length);
      posted.forEach((m, i) => {
        assert.equal(m.type, expected[i].type);
        assert.equal(m.id, 7);
        const { type, ...fields } = expected[i];
        for (const [key, value] of Object.entries(fields)) {
          assert.equal((type === 'progress' ? m.progress : m.result)[key], value, name + ': ' + key);
        }
      });
      assert.equal(posted.at(-1).version, 3);
      assert.equal(posted.at(-1).ms, 10);
    });
  }
});

test('an answer that cannot be handed to the page is answered as a failure', async () => {
  const posted = [];
  const post = (m) => {
    if (m.type === 'result' && typeof m.result.status !== 'string') throw new Error('could not be cloned');
    posted.push(m);
  };
  await runJob({ check: () => ({ status: () => {} }) }, jobMessage(2, Job.check, 1, new Int16Array(4)), post, () => 0);
  assert.deepEqual(posted.map((m) => [m.type, m.result && m.result.status]), [['progress', undefined], ['result', 'bad_input']]);
  assert.match(posted[1].result.error, /^its answer could not be sent: could not be cloned$/);
});

// Workers that only record what they are handed; the test answers for them.
function fakeWorkers() {
  const made = [];
  const spawn = (onMessage, onError) => {
    const worker = { posted: [], terminated: false, onMessage, onError };
    worker.post = (m) => worker.posted.push(m);
    worker.terminate = () => { worker.terminated = true; };
    made.push(worker);
    return worker;
  };
  return { made, spawn };
}

function runnerWith() {
  const workers = fakeWorkers();
  const clock = { now: 0 };
  const deferred = [];
  const verdicts = [];
  const runner = new CheckRunner({
    spawn: workers.spawn, now: () => clock.now, defer: (fn) => deferred.push(fn),
    events: { onVerdict: (v) => verdicts.push(v) },
  });
  const settle = () => { while (deferred.length) deferred.shift()(); };
  const lastJob = (worker) => worker.posted.at(-1);
  const answer = (worker, result, ms = 5) => {
    const job = lastJob(worker);
    worker.onMessage({ type: 'result', id: job.id, version: job.version, result, ms });
  };
  return { runner, workers, clock, settle, verdicts, answer, lastJob };
}

const codes = (n) => () => new Int16Array(CELLS * 100).fill(n);

describe('the check runner', () => {
  test('progress is kept for the page and is no verdict', () => {
    const { runner, workers, settle, verdicts, lastJob } = runnerWith();
    runner.changed(1, codes(0));
    settle();
    const job = lastJob(workers.made[0]);
    workers.made[0].onMessage({ type: 'progress', id: job.id, progress: { states: 1234 } });
    assert.deepEqual(runner.lastProgress, { states: 1234 });
    assert.equal(verdicts.length, 0);
    assert.equal(runner.state, 'checking');
    assert.equal(runner.busy, true);
  });

  test('two edits in a row: the first check\'s answer is never shown as current', () => {
    const { runner, workers, settle, verdicts, answer, lastJob } = runnerWith();
    runner.changed(1, codes(0));
    settle();
    runner.changed(2, codes(1));  // the check of 1 runs out: it is short
    settle();
    assert.equal(workers.made[0].terminated, false);
    assert.equal(runner.state, 'finishing');
    answer(workers.made[0], { status: 'not_winnable' });
    assert.equal(verdicts.length, 0, 'the answer for version 1 is shown');
    assert.equal(runner.counts.stale, 1);
    settle();
    assert.equal(lastJob(workers.made[0]).version, 2);
    assert.equal(lastJob(workers.made[0]).codes[0], 1);
    answer(workers.made[0], { status: 'not_winnable', states: 9 });
    assert.deepEqual(verdicts.map((v) => [v.version, v.status]), [[2, 'not_winnable']]);
    assert.equal(runner.state, 'idle');
    assert.equal(runner.busy, false);
  });

  test('an edit during a long check ends its worker: one cancel, and a verdict of the new version', () => {
    const { runner, workers, clock, settle, verdicts, answer, lastJob } = runnerWith();
    runner.changed(1, codes(0));
    settle();
    clock.now = 2000;  // longer than the cancel delay
    runner.changed(2, codes(1));
    settle();
    assert.equal(workers.made[0].terminated, true);
    assert.equal(runner.counts.cancelled, 1);
    const fresh = workers.made[2];  // [0] check, [1] replay, [2] the check's new worker
    assert.equal(lastJob(fresh).version, 2);
    answer(fresh, { status: 'search_limit', states: 20 });
    assert.deepEqual(verdicts.map((v) => v.version), [2]);
  });

  test('a winning check is replayed; the verdict carries the replay', () => {
    const { runner, workers, settle, verdicts, answer, lastJob } = runnerWith();
    runner.changed(1, codes(0));
    settle();
    answer(workers.made[0], { status: 'winnable', script: 'key 1\n' }, 30);
    assert.equal(runner.state, 'replaying');
    assert.equal(lastJob(workers.made[1]).kind, Job.replay);
    assert.equal(lastJob(workers.made[1]).script, 'key 1\n');
    answer(workers.made[1], { won: true, script: 'key 1\nkey 2\n', route: [[55, 1, 2]] }, 12);
    assert.equal(verdicts.length, 1);
    assert.equal(verdicts[0].script, 'key 1\nkey 2\n');
    assert.equal(verdicts[0].ms, 42);
    assert.deepEqual(verdicts[0].route, [[55, 1, 2]]);
  });

  // A worker lost in the middle of its job, by an error or by saying nothing: the verdict
  // says so, the worker is ended, and the next edit's check goes to a new one.
  const lost = [
    ['a check worker that fails', 'check', (w) => w.onError('the check worker failed: out of memory'),
      /^the check worker failed: out of memory; the labyrinth is kept, and the next edit is checked by a new worker$/],
    ['a check worker silent for the silent time', 'check', (w, clock, runner) => { clock.now += 20001; runner.watch(); },
      /^its worker said nothing for 20 s and was ended; the labyrinth is kept/],
    ['a replay worker that fails', 'replay', (w) => w.onError('the check worker failed: boom'),
      /^the check worker failed: boom; the labyrinth is kept/],
    ['a replay worker silent for the silent time', 'replay', (w, clock, runner) => { clock.now += 20001; runner.watch(); },
      /^its worker said nothing for 20 s and was ended/],
  ];
  for (const [name, kind, fail, says] of lost) {
    test(name + ' is ended, and the verdict says why', () => {
      const { runner, workers, clock, settle, verdicts, answer, lastJob } = runnerWith();
      runner.changed(1, codes(0));
      settle();
      if (kind === 'replay') answer(workers.made[0], { status: 'winnable', script: 'key 1\n' });
      const worker = workers.made[kind === 'check' ? 0 : 1];
      fail(worker, clock, runner);
      assert.equal(worker.terminated, true);
      assert.equal(runner.counts.workersLost, 1);
      assert.equal(verdicts.length, 1);
      const v = verdicts[0];
      assert.match(kind === 'check' ? v.error : v.replay.failure, says);
      assert.equal(runner.busy, false);
      // A late word of the lost worker changes nothing.
      worker.onMessage({ type: 'result', id: lastJob(worker).id, version: 1, result: { status: 'winnable' }, ms: 1 });
      worker.onError('late');
      assert.equal(verdicts.length, 1);
      runner.changed(2, codes(1));
      settle();
      const fresh = workers.made[2];
      if (kind === 'check') {
        assert.equal(lastJob(fresh).version, 2);
        answer(fresh, { status: 'not_winnable' });
        assert.deepEqual(verdicts.map((v) => v.version), [1, 2]);
      } else {
        answer(workers.made[0], { status: 'winnable', script: 'key 1\n' });
        answer(fresh, { won: true, script: 'key 1\n', route: [] });
        assert.deepEqual(verdicts.map((v) => [v.version, v.replay.won]), [[1, false], [2, true]]);
      }
    });
  }

  test('a worker that keeps telling its progress is never taken for dead', () => {
    const { runner, workers, clock, settle, verdicts, lastJob } = runnerWith();
    runner.changed(1, codes(0));
    settle();
    const worker = workers.made[0];
    for (let i = 0; i < 10; ++i) {
      clock.now += 15000;
      worker.onMessage({ type: 'progress', id: lastJob(worker).id, progress: { states: i } });
      runner.watch();
    }
    assert.equal(worker.terminated, false);
    assert.equal(verdicts.length, 0);
    assert.equal(runner.state, 'checking');
  });

  test('a worker that fails with no job is replaced before the next', () => {
    const { runner, workers, settle, verdicts, lastJob } = runnerWith();
    workers.made[0].onError('the check worker failed: its script did not load');
    assert.equal(verdicts.length, 0);
    runner.changed(1, codes(0));
    settle();
    assert.equal(workers.made[0].terminated, true);
    assert.equal(workers.made[0].posted.length, 0);
    assert.equal(lastJob(workers.made[2]).version, 1);
  });

  test('the memory given is in every check\'s job', () => {
    const workers = fakeWorkers();
    const deferred = [];
    const runner = new CheckRunner({ spawn: workers.spawn, defer: (fn) => deferred.push(fn), memory: 40 });
    runner.changed(1, codes(0));
    while (deferred.length) deferred.shift()();
    assert.equal(workers.made[0].posted.at(-1).memory, 40);
  });

  test('no check starts while a stroke is held; it starts when let go', () => {
    const { runner, workers, settle } = runnerWith();
    runner.hold();
    runner.changed(1, codes(0));
    settle();
    assert.equal(workers.made[0].posted.length, 0);
    assert.equal(runner.state, 'held');
    runner.release();
    settle();
    assert.equal(workers.made[0].posted.length, 1);
  });
});

describe('the verdict\'s words', () => {
  const names = { 2: 'DoorG ‘g’', 3: 'DoorM ‘m’', 7: 'Key02 ‘G’', 8: 'Key03 ‘M’', 18: 'Exit ‘E’' };
  const tileName = (code) => names[code] || 'code ' + code;
  // A labyrinth of Empty with the given [room, cell, code] placed.
  const labyrinth = (placed) => {
    const all = new Int16Array(CELLS * 100);
    for (const [room, cell, code] of placed) all[(room - 1) * CELLS + cell] = code;
    return all;
  };
  const notWinnable = (fields) => ({ status: 'not_winnable', keysNeverTaken: [], doorsNeverOpened: [],
    exitReached: false, exitRooms: [100], roomsReachable: [55, 56], ...fields });
  const cases = [
    ['no green key: named first, before a key that cannot be reached',
      notWinnable({ keysNeverTaken: [{ code: 8, keySet: 2, rooms: [1] }], doorsNeverOpened: [{ code: 2, keySet: 1, rooms: [45] }] }),
      [[45, 3, 2], [1, 0, 8], [100, 5, 18]],
      'There is no green key (Key02 ‘G’): the green door (DoorG ‘g’) in room 45 can never open.',
      [{ room: 45, cell: 3 }], /The cyan key \(Key03 ‘M’\) can never be taken: it lies in room 1\./],
    ['the start room sealed: said first, with how many rooms can be reached next',
      notWinnable({ keysNeverTaken: [{ code: 7, keySet: 1, rooms: [91] }], roomsReachable: [55] }),
      [[91, 7, 7], [100, 5, 18]],
      'The start room is closed: no way leads out of room 55, the only room that can be reached.',
      [], /^1 room can be reached/],
    ['no exit', notWinnable({ exitRooms: [] }), [], 'There is no exit (Exit ‘E’) in the labyrinth.', [], /2 rooms can be reached/],
    ['keys before doors, by key set; the key\'s cells are the marks',
      notWinnable({ keysNeverTaken: [{ code: 8, keySet: 2, rooms: [12, 14] }], doorsNeverOpened: [{ code: 3, keySet: 2, rooms: [30] }] }),
      [[12, 40, 8], [14, 41, 8], [30, 0, 3], [100, 5, 18]],
      'The cyan key (Key03 ‘M’) can never be taken: it lies in rooms 12 and 14.',
      [{ room: 12, cell: 40 }, { room: 14, cell: 41 }], /The cyan door \(DoorM ‘m’\) can never be opened: it stands in room 30\./],
    ['the exit never reached, every key taken', notWinnable({}), [[100, 5, 18]],
      'The exit can never be reached: it is in room 100.', [{ room: 100, cell: 5 }], /2 rooms can be reached/],
    ['winnable', { status: 'winnable', passes: 120, routeRooms: [55, 56], events: [{ kind: 'key', keySet: 1, code: 7, room: 56, pass: 40 },
      { kind: 'exit', keySet: 0, code: 18, room: 56, pass: 120 }] }, [[56, 9, 7], [56, 10, 18]],
    'Winnable in 120 passes through 2 rooms.', [], /pass 40: the green key \(Key02 ‘G’\) taken \(1 on the map\) in room 56/],
    ['the search stopped', { status: 'search_limit', states: 20000000 }, [], 'Not proven: the search stopped at its limit of 20,000,000 states before it had followed every way the tank can go.', [], null],
    ['the search ran out of the page\'s memory', { status: 'search_limit', stoppedByMemory: true, maxMemory: 200e6, states: 4839088,
      roomsReachable: [45, 54, 55] }, [],
    'Not proven here: the check needs more memory than this page gives it (200 MB) and stopped after 4,839,088 states. qmz levels check on the command line can finish it.',
    [], /^It had entered 3 rooms by then\.$/],
    ['the check cannot run', { status: 'bad_input', error: 'no pictures' }, [], 'The check cannot run: no pictures', [], null],
  ];
  for (const [name, verdict, placed, head, marks, detail] of cases) {
    test(name, () => {
      const words = verdictText(verdict, labyrinth(placed), tileName);
      assert.equal(plain(words.head), head);
      assert.deepEqual(words.marks, marks);
      if (detail) assert.match(words.lines.map(plain).join('\n'), detail);
      // Every room named is a reference the page makes a link; a command is shown as one.
      for (const line of [words.head, ...words.lines]) {
        for (const part of line) {
          if (typeof part !== 'string') assert.ok(part.command === 'qmz levels check' || (part.room >= 1 && part.room <= 100));
        }
      }
    });
  }
});

describe('the share link', () => {
  const link = (bytes) => deflateRawSync(Buffer.from(bytes)).toString('base64url');
  test('a labyrinth goes there and back', async () => {
    const codes = Int16Array.from({ length: 10800 }, (_, i) => (i * 7) % 19);
    assert.deepEqual(await Link.decode(await Link.encode(codes)), codes);
  });
  const refused = [
    ['a link carrying code 19 is refused', link(new Uint8Array(10800).fill(19, 500, 501)), /the link holds code 19, which is no tile/],
    ['a link one cell short', link(new Uint8Array(10799)), /the link holds 10799 cells, not 10800/],
    // 10 MB of zeros pack into 13 600 characters: unpacking stops after the 10 801st byte.
    ['a small link that unpacks to a lot', link(new Uint8Array(10 << 20)), /the link holds more than 10800 cells/],
    ['a link longer than any labyrinth\'s', 'A'.repeat(16001), /the link is 16001 characters long/],
    ['a link that does not unpack', 'AAAA_-_-', /it does not unpack/],
  ];
  for (const [name, text, says] of refused) {
    test(name, async () => {
      await assert.rejects(Link.decode(text), says);
    });
  }
  test('the address\'s fragment', () => {
    assert.equal(Link.fromAddress('#levels=abc_-9'), 'abc_-9');
    assert.equal(Link.fromAddress('#x=1&levels=Q'), 'Q');
    assert.equal(Link.fromAddress('#other'), null);
  });
});

describe('the tools\' cells', () => {
  test('lines, rectangles and frames', () => {
    const cases = [
      [lineCells([0, 0], [0, 3]), [[0, 0], [0, 1], [0, 2], [0, 3]]],
      [lineCells([2, 2], [0, 0]), [[2, 2], [1, 1], [0, 0]]],
      [lineCells([0, 0], [1, 3]).length, 4],
      [rectangleCells([1, 1], [2, 3]).length, 6],
      [rectangleCells([0, 0], [2, 2], true).length, 8],
      [rectangleCells([0, 0], [2, 2], true).some(([r, c]) => r === 1 && c === 1), false],
    ];
    for (const [got, expected] of cases) assert.deepEqual(got, expected);
  });
  test('a flood fill takes the joined cells of one code only, not corner to corner', () => {
    const room = new Int16Array(108).fill(1);
    for (const cell of [0, 1, 12, 25]) room[cell] = 0;  // 25 touches 12 only by a corner
    assert.deepEqual(floodCells(room, [0, 0]).sort(), [[0, 0], [0, 1], [1, 0]].sort());
  });
  test('a selection moved leaves Empty, copied leaves the cells; past the edge is dropped', () => {
    const room = new Int16Array(108);
    room[0] = 7; room[1] = 2;
    const moved = movedCells(room, [0, 0], [0, 1], [1, 0], false);
    assert.deepEqual(moved.sort(), [[0, 0, 0], [0, 1, 0], [1, 0, 7], [1, 1, 2]].sort());
    const copied = movedCells(room, [0, 0], [0, 1], [0, 11], true);
    assert.deepEqual(copied, [[0, 11, 7]]);
  });
  test('Caps Lock makes no tile of another: the case is Shift\'s', () => {
    const cases = [['G', false, true, 'g'], ['g', true, true, 'G'], ['g', false, false, 'g'], ['G', true, false, 'G'],
      ['#', false, true, '#'], ['ArrowLeft', false, false, null]];
    for (const [key, shift, caps, symbol] of cases) assert.equal(tileSymbol(key, shift, caps), symbol, key);
  });
});

describe('the undo history', () => {
  const edit = (codes, history, changes, what) => {
    const step = UndoHistory.step(codes, changes, what);
    if (step) { applyStep(codes, step, 2); history.record(step); }
    return step;
  };
  test('undo, a new edit, then Redo has nothing and changes nothing', () => {
    const codes = new Int16Array(216);
    const history = new UndoHistory();
    edit(codes, history, [[5, 1]], 'one');
    applyStep(codes, history.takeUndo(), 1);
    assert.equal(history.redo.length, 1);
    edit(codes, history, [[120, 3]], 'two');
    assert.equal(history.redo.length, 0);
    const before = Int16Array.from(codes);
    assert.equal(history.takeRedo(), null);
    assert.deepEqual(codes, before);
    assert.deepEqual([codes[5], codes[120]], [0, 3]);
  });
  test('an edit that changes nothing is no step; a step names the rooms it changes', () => {
    const codes = new Int16Array(216);
    assert.equal(UndoHistory.step(codes, [[3, 0]], 'none'), null);
    const step = UndoHistory.step(codes, [[3, 1], [110, 2]], 'two rooms');
    assert.deepEqual([...applyStep(codes, step, 2)], [1, 2]);
    applyStep(codes, step, 1);
    assert.deepEqual(codes, new Int16Array(216));
  });
  test('the oldest step goes past the limit', () => {
    const codes = new Int16Array(108);
    const history = new UndoHistory([], [], 3);
    for (let i = 0; i < 5; ++i) edit(codes, history, [[i, 1]], 'step ' + i);
    assert.deepEqual(history.undo.map((s) => s.what), ['step 2', 'step 3', 'step 4']);
  });
});

describe('the save pair of Play from this room', () => {
  const room = new Int16Array(108).fill(1);
  room[13] = 1; room[30] = 0;  // the first open cell away from the edge: row 2, column 6
  const cases = [
    ['where the route enters the room, its keys there', [[54, 100, 90, 1, 1, 1, 1], [55, 300, 200, 2, 3, 1, 1], [55, 310, 200, 2, 3, 1, 1]], [],
      { room: 55, x: 300, y: 200, keys: [2, 3, 1, 1], strength: 123 }],
    ['the keys as set by hand over the route\'s', [[55, 300, 200, 2, 3, 1, 1]], ['1', '', '2', '3'],
      { room: 55, x: 300, y: 200, keys: [1, 3, 2, 3], strength: 123 }],
    ['no route there: the first open cell, no key found', [[54, 100, 90, 2, 1, 1, 1]], [],
      { room: 55, x: 20 + 6 * 50 + 4, y: 15 + 2 * 50 + 10, keys: [1, 1, 1, 1], strength: 123 }],
    ['no route at all', null, ['', '2'], { room: 55, x: 324, y: 125, keys: [1, 2, 1, 1], strength: 123 }],
  ];
  for (const [name, route, chosen, state] of cases) {
    test(name, () => assert.deepEqual(playState(55, room, route, chosen), state));
  }
  test('the files are the pair the game writes: eight numbers a line, the orb table\'s image', () => {
    const { savegame, robostat } = savePair({ room: 45, x: 300, y: 212.5, keys: [2, 1, 1, 3], strength: 123 });
    assert.equal(Buffer.from(savegame).toString('latin1'), '45\r\n212.5\r\n300\r\n2\r\n1\r\n1\r\n3\r\n123\r\n');
    assert.equal(robostat.length, 7 + 216);
    assert.deepEqual([robostat[0], robostat[5] | (robostat[6] << 8)], [0xFD, 216]);
    assert.ok(robostat.subarray(7).every((b) => b === 0), 'an orb not in play');
  });
});
