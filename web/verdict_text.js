// The verdict of the level check in words, for the editor page: a head line naming what a
// designer must fix first, then the rest. Each line is a list of parts: text, a room
// reference { room, cells } that the page makes a link, or a command line { command } that
// the page shows as code; `marks` are the cells at fault.
export const ROWS = 9, COLUMNS = 12, CELLS = ROWS * COLUMNS, ROOMS = 100, START_ROOM = 55;

// The game's key sets: each key opens the doors of its set.
export const KEY_SETS = Object.freeze({
  1: { name: 'green', key: 7, door: 2 },
  2: { name: 'cyan', key: 8, door: 3 },
  3: { name: 'magenta', key: 6, door: 4 },
  4: { name: 'yellow', key: 9, door: 5 },
});
export const EXIT = 18;

// The cells of rooms holding code, as { room, cell } (cell 0..107 in the room).
export function cellsOf(codes, code, rooms) {
  const found = [];
  for (const room of rooms) {
    for (let cell = 0; cell < CELLS; ++cell) {
      if (codes[(room - 1) * CELLS + cell] === code) found.push({ room, cell });
    }
  }
  return found;
}

function roomRefs(codes, code, rooms) {
  const parts = [];
  rooms.forEach((room, i) => {
    if (i) parts.push(i === rooms.length - 1 ? ' and ' : ', ');
    parts.push({ room, cells: cellsOf(codes, code, [room]).map((c) => c.cell) });
  });
  return [rooms.length > 1 ? 'rooms ' : 'room ', ...parts];
}

// Every room where a code lies.
function roomsHolding(codes, code) {
  const rooms = [];
  for (let room = 1; room <= ROOMS; ++room) {
    if (cellsOf(codes, code, [room]).length) rooms.push(room);
  }
  return rooms;
}

// The text of a part list.
export const plain = (parts) => parts.map((p) => (typeof p === 'string' ? p : p.command || String(p.room))).join('');
const count = (n) => Math.round(n).toLocaleString('en');

// verdict: the check's answer; codes: the labyrinth checked; tileName(code) -> its name.
export function verdictText(verdict, codes, tileName) {
  const lines = [];
  const marks = [];
  let head, kind;
  const line = (...parts) => lines.push(parts);
  if (verdict.status === 'winnable') {
    kind = 'winnable';
    head = ['Winnable in ' + verdict.passes + ' passes through ' + verdict.routeRooms.length + ' rooms.'];
    let taken = 0;
    for (const e of verdict.events) {
      const set = KEY_SETS[e.keySet];
      const what = e.kind === 'exit' ? 'the exit reached'
        : e.kind === 'key' ? 'the ' + set.name + ' key (' + tileName(e.code) + ') taken (' + (++taken) + ' on the map)'
          : 'the ' + set.name + ' door (' + tileName(e.code) + ') opened';
      line('pass ' + e.pass + ': ' + what + ' in room ', { room: e.room, cells: cellsOf(codes, e.code, [e.room]).map((c) => c.cell) });
    }
    const replay = verdict.replay;
    if (replay && replay.won) {
      line('Replayed in the real game, orbs and all: won in ' + replay.passes + ' passes with strength ' +
        Math.trunc(replay.strength) + (replay.changes.length ? ', with ' + replay.changes.join(', ') : ', as found') +
        '. Watch the route plays this replay.');
    } else if (replay) {
      kind = 'not-winnable';
      head = ['Not proven: the route wins with the orbs left out, but no replay of it with the orbs won.'];
      line('The replay: ' + replay.failure + ' (' + replay.runs + (replay.runs === 1 ? ' run' : ' runs') + ').');
      line('The route is drawn as the check found it, with the orbs left out; Watch the route plays the last replay tried, which ends short of the exit.');
    }
  } else if (verdict.status === 'not_winnable') {
    kind = 'not-winnable';
    const causes = [];  // { parts, code, rooms }
    const reachable = verdict.roomsReachable || [];
    const exitRooms = verdict.exitRooms || [];
    if (!exitRooms.length) causes.push({ parts: ['There is no exit (' + tileName(EXIT) + ') in the labyrinth.'] });
    const bySet = (a, b) => a.keySet - b.keySet;
    const doors = [...(verdict.doorsNeverOpened || [])].sort(bySet);
    // A door whose set has no key anywhere can never open: the key is what is missing.
    for (const d of doors) {
      const set = KEY_SETS[d.keySet];
      if (roomsHolding(codes, set.key).length) continue;
      causes.push({ parts: ['There is no ' + set.name + ' key (' + tileName(set.key) + '): the ' + set.name +
        ' door (' + tileName(d.code) + ') in ', ...roomRefs(codes, d.code, d.rooms), ' can never open.'],
      code: d.code, rooms: d.rooms });
    }
    if (reachable.length === 1 && reachable[0] === START_ROOM) {
      causes.push({ parts: ['The start room is closed: no way leads out of room ', { room: START_ROOM, cells: [] },
        ', the only room that can be reached.'] });
    }
    const unreached = [];
    for (const k of verdict.keysNeverTaken || []) unreached.push({ ...k, what: 'key' });
    for (const d of doors) {
      if (roomsHolding(codes, KEY_SETS[d.keySet].key).length) unreached.push({ ...d, what: 'door' });
    }
    unreached.sort((a, b) => a.keySet - b.keySet || (a.what === 'key' ? -1 : 1));
    for (const u of unreached) {
      const set = KEY_SETS[u.keySet];
      causes.push({ parts: u.what === 'key'
        ? ['The ' + set.name + ' key (' + tileName(u.code) + ') can never be taken: it lies in ', ...roomRefs(codes, u.code, u.rooms), '.']
        : ['The ' + set.name + ' door (' + tileName(u.code) + ') can never be opened: it stands in ', ...roomRefs(codes, u.code, u.rooms), '.'],
      code: u.code, rooms: u.rooms });
    }
    if (exitRooms.length && !verdict.exitReached) {
      causes.push({ parts: ['The exit can never be reached: it is in ', ...roomRefs(codes, EXIT, exitRooms), '.'],
        code: EXIT, rooms: exitRooms });
    }
    if (!causes.length) causes.push({ parts: ['Not winnable, though every key, door and exit can be reached.'] });
    head = causes[0].parts;
    if (causes[0].code !== undefined) marks.push(...cellsOf(codes, causes[0].code, causes[0].rooms));
    line(reachable.length + (reachable.length === 1 ? ' room can' : ' rooms can') +
      ' be reached (shaded green on the map).');
    for (const c of causes.slice(1)) lines.push(c.parts);
  } else if (verdict.status === 'search_limit') {
    kind = '';
    if (verdict.stoppedByWear) {
      head = ['Not proven: the tank\'s picture can wear away drawn pixels that stop it, and with them worn the labyrinth could be won; only the game can tell.'];
    } else if (verdict.stoppedByMemory) {
      head = ['Not proven here: the check needs more memory than this page gives it (' + count(verdict.maxMemory / 1e6) +
        ' MB) and stopped after ' + count(verdict.states) + ' states. ', { command: 'qmz levels check' },
      ' on the command line can finish it.'];
      const entered = (verdict.roomsReachable || []).length;
      if (entered) line('It had entered ' + entered + (entered === 1 ? ' room' : ' rooms') + ' by then.');
    } else {
      head = ['Not proven: the search stopped at its limit of ' + count(verdict.states) +
        ' states before it had followed every way the tank can go.'];
    }
  } else {
    kind = 'not-winnable';
    head = ['The check cannot run: ' + verdict.error];
  }
  return { head, kind, lines, marks };
}
