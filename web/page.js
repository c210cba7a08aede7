// The page around the game: the canvas fitted to the viewport by the window's rule, the
// status line and the Keys panel, touch controls, the sound's mute and volume (kept in
// localStorage), the save folder (the best time in it) kept in IndexedDB, a headless script
// from ?script=URL, and Module.qm, which the game's host calls and the browser test reads.
'use strict';
(function () {
  const canvas = document.getElementById('screen');
  const view = document.getElementById('view');
  const stage = document.getElementById('stage');
  // Desynchronized: a put goes to the screen without a frame of the whole page's lifecycle
  // (style, paint, commit), which was a third of what driving cost.
  const context = canvas.getContext('2d', { alpha: false, desynchronized: true });
  const viewContext = view.getContext('2d', { alpha: false, desynchronized: true });
  const statusLine = document.getElementById('status');
  const wonLine = document.getElementById('won');
  const playAgain = document.getElementById('play-again');
  const muteBox = document.getElementById('mute');
  const volumeSlider = document.getElementById('volume');
  const scriptUrl = new URLSearchParams(location.search).get('script');
  const saveNames = ['savegame.001', 'robostat.001'];

  function say(text) { statusLine.textContent = text; }
  // A line about the page itself (a labyrinth that could not be loaded) stays under the
  // game's own words until the first run ends.
  let notice = '';
  function sayNotice(text) { notice = text; say(text); }

  // What the page keeps of its own between visits.
  const kept = {
    read(name, fallback) {
      try {
        const value = localStorage.getItem('quellmarsh.' + name);
        return value === null ? fallback : JSON.parse(value);
      } catch { return fallback; }
    },
    write(name, value) {
      try { localStorage.setItem('quellmarsh.' + name, JSON.stringify(value)); } catch { /* private mode */ }
    },
  };

  // The picture's place: the window's rule (whole factors where they fill 85 % of the
  // height, else sharp scaling into the largest 4:3 box), asked of the game's module.
  let placeOut = 0;
  function placePicture(rasterWidth, width, height) {
    if (!window.Module || !Module._qm_place_picture) return null;
    if (!placeOut) placeOut = Module._malloc(6 * 4);
    Module._qm_place_picture(rasterWidth, width, height, placeOut);
    const [x, y, w, h, factor, smooth] = Module.HEAP32.subarray(placeOut >> 2, (placeOut >> 2) + 6);
    return { x, y, w, h, factor, smooth: smooth !== 0 };
  }

  let placement = null;
  function fit() {
    const place = placePicture(canvas.width, stage.clientWidth, stage.clientHeight);
    if (!place) return;
    placement = place;
    if (place.smooth) {
      // Sharp scaling: the raster scaled by the whole factor in #view, which the browser
      // then scales smoothly into the box.
      const w = canvas.width * place.factor;
      const h = canvas.height * place.factor;
      if (view.width !== w || view.height !== h) { view.width = w; view.height = h; }
      viewContext.imageSmoothingEnabled = false;
      viewContext.drawImage(canvas, 0, 0, w, h);
    }
    // #screen holds the page's pixels and the keyboard's focus: out of sight, never hidden.
    view.hidden = !place.smooth;
    canvas.classList.toggle('offstage', place.smooth);
    const shown = place.smooth ? view : canvas;
    shown.style.width = place.w + 'px';
    shown.style.height = place.h + 'px';
  }
  window.addEventListener('resize', fit);
  document.addEventListener('fullscreenchange', fit);

  const download = (name, blob) => window.QmDownload.save(name, blob);

  function syncSaves() {
    return new Promise((resolve) => FS.syncfs(false, (error) => {
      if (error) say('This browser did not keep the save: ' + error);
      resolve(error ? 1 : 0);
    }));
  }

  // Web Audio: one context, started at the first key press; every effect a buffer of the
  // samples the game rendered, through one gain for the volume and the mute.
  let audio = null;
  let master = null;
  // The square of the share, as the window's mixer: 50 is a quarter of the amplitude.
  // A kept volume that is no number ("abc", {}) is the full volume, never NaN: Web Audio
  // refuses a gain that is not finite.
  const volumeOf = (value) => {
    const volume = typeof value === 'number' || typeof value === 'string' ? Number(value) : NaN;
    return Number.isFinite(volume) ? Math.max(0, Math.min(100, Math.round(volume))) : 100;
  };
  const volumeGain = (volume) => (volumeOf(volume) / 100) ** 2;
  const level = () => (qm.muted ? 0 : volumeGain(qm.volume));

  // Presenting: one ImageData the size of the raster, its rows filled from the colour
  // indices through a 16-entry table, only the changed parts put.
  let image = null;
  let image32 = null;
  let colours = new Uint32Array(16);

  const qm = {
    at: null,              // 'pass', 'wait' or 'ended'
    passes: 0,             // passes of the game loop started
    scriptRunning: Boolean(scriptUrl),
    ending: null,          // { status, why } once the program has ended
    lastEnding: null,      // the last run's ending, kept over the next run's start
    firstWaitMs: null,     // page time when the title first waited for a key
    frames: 0,             // frames presented
    lastPresent: null,     // { at, parts: [[x, y, w, h], ...] } of the last frame presented
    status: '',            // the status line the game's host gave
    win: null,             // { words, hundredths, rooms, strength, best, newBest } after a win
    shots: {},             // the shots of a script played in the page, by file name
    wake: null,            // ends the game's wait for a key event
    sounds: [],            // every effect played: { event, set, pass, frames, rate }
    audioContexts: 0,      // Web Audio contexts made: one for the page's life
    muted: Boolean(kept.read('muted', false)),
    volume: volumeOf(kept.read('volume', 100)),
    audioStart() {
      if (!audio) {
        const Context = window.AudioContext || window.webkitAudioContext;
        if (!Context) return;
        audio = new Context();
        ++qm.audioContexts;
        master = audio.createGain();
        master.gain.value = level();
        master.connect(audio.destination);
      }
      if (audio.state === 'suspended') audio.resume().catch(() => {});
    },
    audioRate() { return audio ? audio.sampleRate : 0; },
    audioState() { return audio ? audio.state : 'none'; },
    gain() { return level(); },
    play(samples, rate, event, set, pass) {
      const buffer = audio.createBuffer(1, samples.length, rate);
      buffer.copyToChannel(samples, 0);
      const source = audio.createBufferSource();
      source.buffer = buffer;
      source.connect(master);
      source.start();
      qm.sounds.push({ event, set, pass, frames: samples.length, rate });
    },
    // A few ms of glide, so a change never clicks.
    applyLevel() {
      if (master) master.gain.setTargetAtTime(level(), audio.currentTime, 0.002);
      muteBox.checked = qm.muted;
      volumeSlider.value = String(qm.volume);
    },
    mute(muted) {
      qm.muted = Boolean(muted);
      kept.write('muted', qm.muted);
      qm.applyLevel();
    },
    toggleMute() { qm.mute(!qm.muted); },
    setVolume(volume) {
      qm.volume = volumeOf(volume);
      kept.write('volume', qm.volume);
      qm.applyLevel();
    },
    palette(rgb) {
      // ImageData is RGBA in memory; a little-endian Uint32 holds it as ABGR.
      colours = new Uint32Array(16);
      for (let i = 0; i < 16; ++i) {
        colours[i] = (0xFF << 24 | rgb[3 * i + 2] << 16 | rgb[3 * i + 1] << 8 | rgb[3 * i]) >>> 0;
      }
    },
    present(pixels, width, height, parts) {
      if (canvas.width !== width || canvas.height !== height || !image) {
        canvas.width = width;
        canvas.height = height;
        image = new ImageData(width, height);
        image32 = new Uint32Array(image.data.buffer);
        fit();
      }
      const shown = [];
      for (let p = 0; p + 3 < parts.length; p += 4) {
        const x = parts[p], y = parts[p + 1], w = parts[p + 2], h = parts[p + 3];
        for (let row = y; row < y + h; ++row) {
          const start = row * width + x;
          for (let i = start; i < start + w; ++i) image32[i] = colours[pixels[i] & 15];
        }
        context.putImageData(image, 0, 0, x, y, w, h);
        if (placement && placement.smooth) {
          const f = placement.factor;
          viewContext.drawImage(canvas, x, y, w, h, x * f, y * f, w * f, h * f);
        }
        shown.push([x, y, w, h]);
      }
      ++qm.frames;
      qm.lastPresent = { at: performance.now(), parts: shown };
    },
    state(at, passes, scriptRunning) {
      qm.at = ['pass', 'wait', 'ended'][at];
      qm.passes = passes;
      qm.scriptRunning = Boolean(scriptRunning);
      if (at === 1 && qm.firstWaitMs === null) qm.firstWaitMs = performance.now();
    },
    setStatus(text) {
      qm.status = text;
      say(text || notice);
    },
    shot(name, pixels, width, height) {
      qm.shots[name] = { width, height, pixels: Array.from(pixels) };
    },
    fullscreen() {
      if (document.fullscreenElement) document.exitFullscreen();
      else stage.requestFullscreen().catch(() => {});
    },
    syncSaves,
    // After a win: its figures beside the best time, in the words the window's title
    // uses; the game's host keeps the best time in the save folder.
    won(words, hundredths, rooms, strength, best, newBest) {
      qm.win = { words, hundredths, rooms, strength, best, newBest };
      wonLine.textContent = words;
      wonLine.hidden = false;
    },
    // anyKey: the key that ended the run starts the next at once, as in the window.
    ended(status, why, anyKey) {
      qm.at = 'ended';
      qm.ending = { status, why };
      qm.lastEnding = qm.ending;
      notice = '';
      const words = qm.status || (status === 0 ? 'The game is over' : 'The game ended: ' + why);
      say(words);
      playAgain.hidden = anyKey;
    },
    runs: 0,               // runs of the program started in this page
    playAgainAsked: false, // the Play again button, until the game's host takes it
    // A new run of the program: the page as at a fresh load, its sound and saves kept.
    newRun() {
      ++qm.runs;
      qm.at = null;
      qm.ending = null;
      qm.status = '';
      qm.win = null;
      wonLine.hidden = true;
      playAgain.hidden = true;
      if (qm.runs > 1) { qm.scriptRunning = false; say(''); }
    },
  };

  document.getElementById('fullscreen').addEventListener('click', () => qm.fullscreen());
  let shotNumber = 0;
  document.getElementById('screenshot').addEventListener('click', () => {
    const name = 'screenshot-' + String(++shotNumber).padStart(3, '0') + '.png';
    canvas.toBlob((blob) => download(name, blob), 'image/png');
  });
  document.getElementById('download-save').addEventListener('click', () => {
    const missing = saveNames.filter((name) => !FS.analyzePath('/saves/' + name).exists);
    if (missing.length) { say('No saved game in this browser yet.'); return; }
    for (const name of saveNames) download(name, new Blob([FS.readFile('/saves/' + name)]));
  });
  document.getElementById('load-save').addEventListener('change', async (event) => {
    const chosen = {};
    for (const file of event.target.files) {
      for (const name of saveNames) {
        if (file.name.startsWith(name.split('.')[0])) chosen[name] = file;
      }
    }
    event.target.value = '';
    if (!chosen[saveNames[0]] || !chosen[saveNames[1]]) {
      say('Choose both savegame.001 and robostat.001.');
      return;
    }
    // Both files in place before the one sync, so the browser keeps the pair whole.
    for (const name of saveNames) {
      const bytes = new Uint8Array(await chosen[name].arrayBuffer());
      FS.writeFile('/saves/' + name + '.qm-new', bytes);
    }
    for (const name of saveNames) FS.rename('/saves/' + name + '.qm-new', '/saves/' + name);
    if (await syncSaves() === 0) say('Saved game loaded: choose 2 on the menu to restore it.');
  });
  playAgain.addEventListener('click', () => {
    qm.playAgainAsked = true;
    if (qm.wake) qm.wake();
    canvas.focus();
  });
  canvas.addEventListener('pointerdown', () => canvas.focus());
  view.addEventListener('pointerdown', () => canvas.focus());

  const keysButton = document.getElementById('keys');
  const keysPanel = document.getElementById('keys-panel');
  keysButton.addEventListener('click', () => {
    keysPanel.hidden = !keysPanel.hidden;
    keysButton.setAttribute('aria-expanded', String(!keysPanel.hidden));
    fit();
    canvas.focus();
  });

  muteBox.checked = qm.muted;
  volumeSlider.value = String(qm.volume);
  muteBox.addEventListener('change', () => { qm.mute(muteBox.checked); canvas.focus(); });
  volumeSlider.addEventListener('input', () => qm.setVolume(volumeSlider.value));

  // Touch: each button is the key it names, pressed and let go, through the same keyboard
  // events the game's host reads.
  const touch = document.getElementById('touch');
  function showTouch() {
    touch.hidden = false;
    document.body.classList.add('touch');
    fit();
  }
  if (navigator.maxTouchPoints > 0 || matchMedia('(any-pointer: coarse)').matches) showTouch();
  window.addEventListener('touchstart', showTouch, { once: true, passive: true });
  for (const button of touch.querySelectorAll('button[data-key]')) {
    const event = (type) => new KeyboardEvent(type, {
      key: button.dataset.key, code: button.dataset.code, bubbles: true, cancelable: true,
    });
    button.addEventListener('pointerdown', (e) => {
      e.preventDefault();
      window.dispatchEvent(event('keydown'));
      window.dispatchEvent(event('keyup'));
    });
    // A tap is no click: the keys never reach the button's own activation.
    button.addEventListener('click', (e) => e.preventDefault());
  }

  // The labyrinth the editor hands over: "#levels=..." (web/labyrinth_link.js) or
  // ?levels=URL of a levels.001, put in place of the shipped one before main starts; and
  // ?pace=N, a script played N times as fast.
  function labyrinthFromAddress() {
    const address = new URLSearchParams(location.search);
    qm.pace = Math.max(1, Math.min(8, Number(address.get('pace')) || 1));
    const linked = QmLabyrinthLink.fromAddress(location.hash);
    const url = address.get('levels');
    if (!linked && !url) return;
    Module.addRunDependency('levels');
    const bytes = linked
      ? QmLabyrinthLink.decode(linked).then(QmLabyrinthLink.levelsFile)
      : fetch(url).then((response) => {
        if (!response.ok) throw new Error(response.status + ' ' + response.statusText);
        return response.arrayBuffer();
      }).then((buffer) => levelsOrRefused(url, new Uint8Array(buffer)));
    // The data package may still be on its way: the file goes in once it has landed.
    let file = null;
    const place = () => {
      if (!file || !FS.analyzePath('/data/levels.001').exists) return;
      FS.writeFile('/data/levels.001', file);
      file = null;
      qm.levels = linked ? 'link' : url;
      Module.removeRunDependency('levels');
    };
    Module.monitorRunDependencies = place;
    bytes.then((made) => { file = made; place(); })
      .catch((error) => {
        // A bad link leaves the address: a reload plays the shipped labyrinth without a word.
        if (linked) history.replaceState(null, '', location.pathname + location.search);
        sayNotice('Cannot load the labyrinth: ' + error.message + '; the shipped one is played.');
        Module.removeRunDependency('levels');
      });
  }

  // The editor's "Play from this room": ?savegame=...&robostat=... (base64url) is the save
  // pair a script's "key 2" restores, in a save folder of its own in memory: the pair kept
  // in this browser stays as it was.
  function givenSavePair(address) {
    const bytes = (text) => Uint8Array.from(atob(text.replace(/-/g, '+').replace(/_/g, '/')), (c) => c.charCodeAt(0));
    if (!address.has('savegame')) return null;
    try {
      return saveNames.map((name) => [name, bytes(address.get(name.replace('.001', '')) || '')]);
    } catch (error) {
      return [];  // nothing to restore: the game says there is no saved game
    }
  }

  // A levels.001 is whole records of 128 bytes, at most 4 MiB, each record's code (its
  // first two bytes, low byte first) a tile, 0 to 18: anything else (the wasm, a page, a
  // picture) is refused rather than played as rooms.
  function levelsOrRefused(url, bytes) {
    const record = 128;
    let why = '';
    if (bytes.length === 0 || bytes.length % record !== 0) why = bytes.length + ' bytes, no whole records';
    else if (bytes.length > 4 * 1024 * 1024) why = 'over 4 MiB';
    else {
      for (let at = 0; at < bytes.length && !why; at += record) {
        const code = bytes[at] | bytes[at + 1] << 8;
        if (code > 18) why = 'record ' + (at / record + 1) + ' holds code ' + code + ', no tile';
      }
    }
    if (why) throw new Error(url + ' is no levels file (' + why + ')');
    return bytes;
  }

  // Before main: the save folder brought back from IndexedDB, the script fetched.
  function prepare() {
    labyrinthFromAddress();
    FS.mkdir('/saves');
    const pair = givenSavePair(new URLSearchParams(location.search));
    if (pair) {
      for (const [name, bytes] of pair) FS.writeFile('/saves/' + name, bytes);
      sayNotice('A game from the editor: its saves are not kept.');
    } else {
      FS.mount(IDBFS, {}, '/saves');
      Module.addRunDependency('saves');
      FS.syncfs(true, (error) => {
        if (error) sayNotice('No saved games in this browser: ' + error);
        Module.removeRunDependency('saves');
      });
    }
    if (scriptUrl) {
      Module.addRunDependency('script');
      fetch(scriptUrl)
        .then((response) => {
          if (!response.ok) throw new Error(response.status + ' ' + response.statusText);
          return response.text();
        })
        .then((text) => FS.writeFile('/script.txt', text))
        .catch((error) => sayNotice('Cannot fetch the script ' + scriptUrl + ': ' + error.message))
        .finally(() => Module.removeRunDependency('script'));
    }
  }

  window.qm = qm;
  window.Module = {
    qm,
    canvas,
    arguments: scriptUrl ? ['--script', '/script.txt'] : [],
    preRun: [prepare],
    onRuntimeInitialized: fit,
    print: (text) => console.log(text),
    printErr: (text) => console.error(text),
  };
  canvas.focus();
})();
