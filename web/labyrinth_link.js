// A labyrinth in a link: the 10 800 tile codes, one byte each, compressed with the browser's
// own CompressionStream (deflate-raw) and written in base64url, as "#levels=..." after the
// address of the editor or the game page. The shipped labyrinth takes about 3 kB.
'use strict';
const QmLabyrinthLink = (function () {
  const kCells = 10800;
  const kRecordBytes = 128;
  const kMostLinkCharacters = 16000;

  async function through(stream, bytes) {
    const piped = new Blob([bytes]).stream().pipeThrough(stream);
    return new Uint8Array(await new Response(piped).arrayBuffer());
  }

  function toBase64Url(bytes) {
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) {
      text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return btoa(text).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
  }

  function fromBase64Url(text) {
    const plain = atob(text.replace(/-/g, '+').replace(/_/g, '/'));
    const bytes = new Uint8Array(plain.length);
    for (let i = 0; i < plain.length; ++i) bytes[i] = plain.charCodeAt(i);
    return bytes;
  }

  // codes: 10 800 tile codes 0..18.
  async function encode(codes) {
    const bytes = Uint8Array.from(codes);
    return toBase64Url(await through(new CompressionStream('deflate-raw'), bytes));
  }

  // The link's unpacked bytes, at most `most` + 1 of them: unpacking stops as soon as there
  // are more, so a small link that would unpack to a lot costs no more than a labyrinth.
  async function unpack(packed, most) {
    const reader = new Blob([packed]).stream().pipeThrough(new DecompressionStream('deflate-raw')).getReader();
    const bytes = new Uint8Array(most + 1);
    let length = 0;
    for (;;) {
      const { done, value } = await reader.read();
      if (done) return bytes.subarray(0, length);
      const room = bytes.length - length;
      bytes.set(value.subarray(0, room), length);
      length += Math.min(room, value.length);
      if (length > most) {
        reader.cancel().catch(() => {});
        return bytes;
      }
    }
  }

  // The codes of a link's text; throws an Error saying what is wrong.
  async function decode(text) {
    // The shipped labyrinth's link is about 3 000 characters; the least packed labyrinth's
    // (every byte at random) under 15 000.
    if (text.length > kMostLinkCharacters) {
      throw new Error('the link is ' + text.length + ' characters long; a labyrinth\'s takes at most ' +
        kMostLinkCharacters);
    }
    let bytes;
    try {
      bytes = await unpack(fromBase64Url(text), kCells);
    } catch (error) {
      throw new Error('the link holds no labyrinth (it does not unpack)');
    }
    if (bytes.length > kCells) throw new Error('the link holds more than ' + kCells + ' cells');
    if (bytes.length !== kCells) throw new Error('the link holds ' + bytes.length + ' cells, not ' + kCells);
    const bad = bytes.findIndex((code) => code > 18);
    if (bad >= 0) throw new Error('the link holds code ' + bytes[bad] + ', which is no tile');
    return Int16Array.from(bytes);
  }

  // levels.001 of the codes: each record's code, low byte first, and zeros to 128 bytes.
  function levelsFile(codes) {
    const file = new Uint8Array(kCells * kRecordBytes);
    for (let i = 0; i < kCells; ++i) {
      file[i * kRecordBytes] = codes[i] & 0xff;
      file[i * kRecordBytes + 1] = (codes[i] >> 8) & 0xff;
    }
    return file;
  }

  // The link's text from an address's fragment ("#levels=..."), or null.
  function fromAddress(hash) {
    const found = /(?:^#|&)levels=([A-Za-z0-9_-]+)/.exec(hash || '');
    return found ? found[1] : null;
  }

  return { encode, decode, levelsFile, fromAddress, kMostLinkCharacters };
})();
if (typeof self !== 'undefined') self.QmLabyrinthLink = QmLabyrinthLink;
