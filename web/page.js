// The page around the game: the canvas at the raster's size shown at 4:3, the buttons, the
// save folder kept in IndexedDB, a headless script from ?script=URL, and Module.qm, which
// the game's host calls and the browser test reads.
'use strict';
(function () {
  const canvas = document.getElementById('screen');
  const stage = document.getElementById('stage');
  const context = canvas.getContext('2d', { alpha: false });
  const statusLine = document.getElementById('status');
  const playAgain = document.getElementById('play-again');
  const scriptUrl = new URLSearchParams(location.search).get('script');
  const saveNames = ['savegame.001', 'robostat.001'];

  function say(text) { statusLine.textContent = text; }

  // The largest whole multiple of the 4:3 shape that fits, else the largest 4:3 box.
  function fit() {
    const baseWidth = canvas.width;
    const baseHeight = baseWidth * 3 / 4;
    const room = { w: stage.clientWidth, h: stage.clientHeight };
    const factor = Math.floor(Math.min(room.w / baseWidth, room.h / baseHeight));
    let w, h;
    if (factor >= 1) {
      w = factor * baseWidth; h = factor * baseHeight;
    } else if (room.w * baseHeight <= room.h * baseWidth) {
      w = room.w; h = Math.floor(room.w * baseHeight / baseWidth);
    } else {
      h = room.h; w = Math.floor(room.h * baseWidth / baseHeight);
    }
    canvas.style.width = w + 'px';
    canvas.style.height = h + 'px';
  }
  window.addEventListener('resize', fit);

  function download(name, blob) {
    const link = document.createElement('a');
    link.href = URL.createObjectURL(blob);
    link.download = name;
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 1000);
  }

  function syncSaves() {
    return new Promise((resolve) => FS.syncfs(false, (error) => {
      if (error) say('This browser did not keep the save: ' + error);
      resolve(error ? 1 : 0);
    }));
  }

  // Web Audio: one context, started at the first key press; every effect a buffer of the
  // samples the game rendered, through one gain that mutes.
  let audio = null;
  let master = null;

  const qm = {
    at: null,              // 'pass', 'wait' or 'ended'
    passes: 0,             // passes of the game loop started
    scriptRunning: Boolean(scriptUrl),
    ending: null,          // { status, why } once the program has ended
    firstWaitMs: null,     // page time when the title first waited for a key
    frames: 0,
    shots: {},             // the shots of a script played in the page, by file name
    wake: null,            // ends the game's wait for a key event
    sounds: [],            // every effect played: { event, set, pass, frames, rate }
    muted: false,          // F9
    audioStart() {
      if (!audio) {
        const Context = window.AudioContext || window.webkitAudioContext;
        if (!Context) return;
        audio = new Context();
        master = audio.createGain();
        master.gain.value = qm.muted ? 0 : 1;
        master.connect(audio.destination);
      }
      if (audio.state === 'suspended') audio.resume().catch(() => {});
    },
    audioRate() { return audio ? audio.sampleRate : 0; },
    audioState() { return audio ? audio.state : 'none'; },
    play(samples, rate, event, set, pass) {
      const buffer = audio.createBuffer(1, samples.length, rate);
      buffer.copyToChannel(samples, 0);
      const source = audio.createBufferSource();
      source.buffer = buffer;
      source.connect(master);
      source.start();
      qm.sounds.push({ event, set, pass, frames: samples.length, rate });
    },
    mute(muted) {
      qm.muted = Boolean(muted);
      // A few ms of fade, so muting never clicks.
      if (master) master.gain.setTargetAtTime(qm.muted ? 0 : 1, audio.currentTime, 0.002);
    },
    present(rgba, width, height) {
      if (canvas.width !== width || canvas.height !== height) {
        canvas.width = width;
        canvas.height = height;
        fit();
      }
      const pixels = new Uint8ClampedArray(rgba.buffer, rgba.byteOffset, width * height * 4);
      context.putImageData(new ImageData(pixels, width, height), 0, 0);
      ++qm.frames;
    },
    state(at, passes, scriptRunning) {
      qm.at = ['pass', 'wait', 'ended'][at];
      qm.passes = passes;
      qm.scriptRunning = Boolean(scriptRunning);
      if (at === 1 && qm.firstWaitMs === null) {
        qm.firstWaitMs = performance.now();
        say('Keys: arrows drive, space stops, P pause, S slow, Q quit');
      }
    },
    shot(name, pixels, width, height) {
      qm.shots[name] = { width, height, pixels: Array.from(pixels) };
    },
    fullscreen() {
      if (document.fullscreenElement) document.exitFullscreen();
      else stage.requestFullscreen().catch(() => {});
    },
    syncSaves,
    ended(status, why) {
      qm.at = 'ended';
      qm.ending = { status, why };
      say(status === 0 ? 'The game is over (' + why + ').' : 'The game ended: ' + why);
      playAgain.hidden = false;
      playAgain.focus();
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
  playAgain.addEventListener('click', () => { location.href = location.pathname; });
  canvas.addEventListener('pointerdown', () => canvas.focus());

  // Before main: the save folder brought back from IndexedDB, the script fetched.
  function prepare() {
    FS.mkdir('/saves');
    FS.mount(IDBFS, {}, '/saves');
    Module.addRunDependency('saves');
    FS.syncfs(true, (error) => {
      if (error) say('No saved games in this browser: ' + error);
      Module.removeRunDependency('saves');
    });
    if (scriptUrl) {
      Module.addRunDependency('script');
      fetch(scriptUrl)
        .then((response) => {
          if (!response.ok) throw new Error(response.status + ' ' + response.statusText);
          return response.text();
        })
        .then((text) => FS.writeFile('/script.txt', text))
        .catch((error) => say('Cannot fetch the script ' + scriptUrl + ': ' + error.message))
        .finally(() => Module.removeRunDependency('script'));
    }
  }

  window.qm = qm;
  window.Module = {
    qm,
    canvas,
    arguments: scriptUrl ? ['--script', '/script.txt'] : [],
    preRun: [prepare],
    print: (text) => console.log(text),
    printErr: (text) => console.error(text),
  };
  fit();
  canvas.focus();
})();
