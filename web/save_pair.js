// The saved game the editor hands the game page for "Play from this room": the pair the
// game writes, savegame.001 (eight numbers, one a line: the room, the tank's y and x, the
// four key states, the strength) and robostat.001 (the orb table's memory image).
export const ROWS = 9, COLUMNS = 12, CELL = 50;
export const START_STRENGTH = 123;  // a new game's
export const KEY_NOT_FOUND = 1;
const ORB_TABLE_BYTES = 2 * 108;
// The play area's corner on the screen, where the tank's coordinates are counted from.
const AREA_LEFT = 20, AREA_TOP = 15;

// Where the game starts in room (its 108 codes): where the route first enters it, with the
// key states the route has there, else in its first open cell away from the edge with no
// key found; chosen[i], when given (1..3), is key set i + 1's state.
export function playState(roomNumber, room, route, chosen = []) {
  const point = route ? route.find((p) => p[0] === roomNumber) : null;
  let x, y, keys;
  if (point) {
    [, x, y] = point;
    keys = point.slice(3, 7);
  } else {
    const inner = (cell) => cell % COLUMNS > 0 && cell % COLUMNS < COLUMNS - 1 && cell >= COLUMNS && cell < ROWS * COLUMNS - COLUMNS;
    let open = room.findIndex((code, cell) => code === 0 && inner(cell));
    if (open < 0) open = Math.max(0, room.indexOf(0));
    // The tank's 41 x 30 picture in the middle of the cell.
    x = AREA_LEFT + (open % COLUMNS) * CELL + 4;
    y = AREA_TOP + Math.floor(open / COLUMNS) * CELL + 10;
    keys = [];
  }
  keys = [0, 1, 2, 3].map((i) => Number(chosen[i] || keys[i] || KEY_NOT_FOUND));
  return { room: roomNumber, x, y, keys, strength: START_STRENGTH };
}

export function savePair(state) {
  const numbers = [state.room, state.y, state.x, ...state.keys, state.strength];
  const savegame = new TextEncoder().encode(numbers.map((n) => String(n) + '\r\n').join(''));
  // The memory image's header: its mark, a segment and offset the game does not read, and
  // its length; then the table, every orb in play (0).
  const robostat = new Uint8Array(7 + ORB_TABLE_BYTES);
  robostat[0] = 0xFD;
  robostat[5] = ORB_TABLE_BYTES & 0xff;
  robostat[6] = ORB_TABLE_BYTES >> 8;
  return { savegame, robostat };
}
