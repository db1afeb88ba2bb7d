// web/page.js: the page around the show. It fetches the program and the data with a progress
// bar, starts a fresh instance of the show on each click (browsers allow sound only after a
// gesture), puts its frames on the canvas where the show places them, passes keys and the stop
// button on as the window's key, shows the show's messages and report, and takes dropped files.
// index.html?at=SCENE:TICK instead draws one frame through the capture tool's path (yrd-still).
'use strict';

(() => {
  const $ = (id) => document.getElementById(id);
  const stage = $('stage'), canvas = $('screen'), overlay = $('overlay'), fill = $('fill');
  const messageLine = $('message'), startButton = $('start'), stopButton = $('stop');
  const context = canvas.getContext('2d', { alpha: false });

  // What the tests and the curious read: window.yrd.
  const state = {
    phase: 'loading',      // loading, ready, playing, ended, failed
    position: 0, row: 0,   // the song's place, as the show last read it
    frames: 0,
    runs: 0,               // shows started since the page opened
    messages: [],          // every message the show gave, in order: {text, icon}
    frameTimes: [[], [], [], [], [], [], [], []],  // ms per frame drawn, by scene in show order
    presentTimes: [],      // ms per frame handed to the canvas (colour conversion and drawing)
    log: [],
    files: {},             // name in the show's folder -> bytes (the data, as fetched or dropped)
    instance: null,
    frame: () => null,     // the last frame shown, RGB565 words
    scene: -1,             // the scene drawing, in show order
    still: null,           // ?at=: {frames: [{frame, scene, tick}] in the order asked, done, error}
  };
  window.yrd = state;

  const params = new URLSearchParams(location.search);
  const at = params.get('at');
  const bench = params.has('bench');

  const ModuleNames = /\.(xm|mod|s3m|it|mtm|669|med|far|stm|ult|okt|amf|dbm|digi|dtm|emod|fnk|gdm|ims|liq|mdl|mgt|psm|ptm|rtm|sfx|umx|wow|xmf|j2b|mfp|abk|coco|mmd[0-3]|hmn|imf|dsm)$/i;
  const looseFiles = {};   // dropped files of members' names: name -> bytes
  let wasmModule = null;   // compiled once, instantiated per show
  let restartAfterEnd = false;

  function say(text, error) {
    messageLine.textContent = text;
    messageLine.className = error ? 'error' : '';
  }

  async function fetchAll(names) {
    const got = {};
    const sizes = {}, loaded = {};
    const update = () => {
      const total = Object.values(sizes).reduce((a, b) => a + b, 0);
      const done = Object.values(loaded).reduce((a, b) => a + b, 0);
      fill.style.width = total ? `${Math.min(100, (100 * done) / total)}%` : '0';
    };
    await Promise.all(names.map(async (name) => {
      const response = await fetch(name);
      if (!response.ok) throw new Error(`${name}: ${response.status} ${response.statusText}`);
      sizes[name] = Number(response.headers.get('content-length')) || 1;
      loaded[name] = 0;
      const reader = response.body.getReader();
      const parts = [];
      for (;;) {
        const { done, value } = await reader.read();
        if (done) break;
        parts.push(value);
        loaded[name] += value.length;
        update();
      }
      const bytes = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
      let offset = 0;
      for (const p of parts) { bytes.set(p, offset); offset += p.length; }
      loaded[name] = sizes[name] = bytes.length;
      update();
      got[name] = bytes;
    }));
    return got;
  }

  // A program's file name without its ending: the build with WebAssembly's vectors (yrd-simd)
  // where the browser validates a module using one (an i32x4.splat), the plain build elsewhere
  // or when the address asks for it (?plain).
  const simd = !params.has('plain') && typeof WebAssembly === 'object' && WebAssembly.validate(new Uint8Array([
    0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123, 3, 2, 1, 0, 10, 8, 1, 6, 0, 65, 0, 253, 17, 11,
  ]));
  const program = (name) => (simd ? `${name}-simd` : name);

  function loadScript(src) {
    return new Promise((resolve, reject) => {
      const s = document.createElement('script');
      s.src = src;
      s.onload = resolve;
      s.onerror = () => reject(new Error(`${src} did not load`));
      document.head.appendChild(s);
    });
  }

  // The screen the show places its frame on: the stage, in CSS pixels.
  const screenWidth = () => stage.clientWidth;
  const screenHeight = () => stage.clientHeight;

  function present(module, rgba, frame, sourceY, sourceHeight, x, y, width, height) {
    if (canvas.height !== sourceHeight) canvas.height = sourceHeight;
    const pixels = new Uint8ClampedArray(module.HEAPU8.buffer, rgba, 640 * 480 * 4);
    context.putImageData(new ImageData(pixels, 640, 480), 0, -sourceY, 0, sourceY, 640, sourceHeight);
    const style = canvas.style;
    style.left = `${x}px`; style.top = `${y}px`; style.width = `${width}px`; style.height = `${height}px`;
    state.frame = () => new Uint16Array(module.HEAPU8.buffer, frame, 640 * 480).slice();
  }

  function showEnd() {
    stage.classList.remove('playing');
    stopButton.disabled = true;
    overlay.hidden = false;
    const last = state.messages[state.messages.length - 1];
    if (last) say(last.text, last.icon === 1);
    startButton.textContent = 'play again';
    startButton.hidden = false;
  }

  function ended(how) {
    if (state.phase !== 'playing') return;
    state.phase = how;
    // The run's Web Audio context goes with it: browsers allow only a few at a time.
    const audio = state.instance && state.instance.SDL2 && state.instance.SDL2.audioContext;
    if (audio && audio.close) audio.close().catch(() => {});
    state.instance = null;
    if (restartAfterEnd) {
      restartAfterEnd = false;
      start();
      return;
    }
    showEnd();
  }

  // A folder for each part of a member's path, then the file.
  function writeFile(FS, path, bytes) {
    const parts = path.split('/');
    for (let i = 1; i < parts.length; i++) {
      const dir = parts.slice(0, i).join('/');
      try { FS.mkdir(dir); } catch (e) { /* there already */ }
    }
    FS.writeFile(path, bytes);
  }

  async function start() {
    if (state.phase === 'playing') return;
    overlay.hidden = true;
    startButton.hidden = true;
    state.phase = 'playing';
    state.runs++;
    state.position = state.row = state.frames = 0;
    state.messages = [];
    state.frameTimes = [[], [], [], [], [], [], [], []];
    state.presentTimes = [];
    stage.classList.add('playing');
    stopButton.disabled = false;
    const module = await createYrd({
      instantiateWasm(imports, done) {
        WebAssembly.instantiate(wasmModule, imports).then((instance) => done(instance, wasmModule));
        return {};
      },
      print: (text) => { state.log.push(text); console.log(text); },
      printErr: (text) => { state.log.push(text); console.log(text); },
      yrdEvents: [],
      yrdScreenWidth: screenWidth,
      yrdScreenHeight: screenHeight,
      yrdPresent: (...args) => present(module, ...args),
      yrdMessage: (text, caption, icon) => { state.messages.push({ text, icon }); },
      yrdFrameDone: (scene, drawMs, presentMs, position, row) => {
        state.position = position;
        state.row = row;
        state.scene = scene;
        if (scene >= 0) {
          state.frames++;
          state.frameTimes[scene].push(drawMs);
          state.presentTimes.push(presentMs);
        }
      },
      onExit: () => ended('ended'),
      onAbort: (what) => {
        state.messages.push({ text: `the show stopped: ${what}`, icon: 1 });
        ended('failed');
      },
    });
    state.instance = module;
    for (const [name, bytes] of Object.entries(state.files)) module.FS.writeFile(name, bytes);
    for (const [name, bytes] of Object.entries(looseFiles)) {
      const path = module.ccall('yrd_member_path', 'string', ['string'], [name]);
      if (path) writeFile(module.FS, path, bytes);
    }
    try {
      module.callMain(['window']);
    } catch (e) {
      if (!(e && e.name === 'ExitStatus')) {
        state.messages.push({ text: `the show stopped: ${e}`, icon: 1 });
        ended('failed');
      }
    }
  }

  // The window's key: the show ends and reports.
  function stop() {
    if (state.phase === 'playing' && state.instance) state.instance.yrdEvents.push(1);
  }

  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else if (stage.requestFullscreen) stage.requestFullscreen().catch(() => {});
  }

  async function dropped(event) {
    event.preventDefault();
    const files = [...(event.dataTransfer ? event.dataTransfer.files : [])];
    if (!files.length) return;
    const names = [];
    for (const file of files) {
      const bytes = new Uint8Array(await file.arrayBuffer());
      const lower = file.name.toLowerCase();
      if (lower === 'yrd.dat') state.files['yrd.dat'] = bytes;
      else if (lower === 'system.xm' || ModuleNames.test(lower)) state.files['system.xm'] = bytes;
      else looseFiles[file.name] = bytes;
      names.push(file.name);
    }
    state.dropped = names;
    if (state.phase === 'playing') {
      restartAfterEnd = true;
      stop();
    } else if (state.phase !== 'loading') {
      start();
    }
  }

  async function showStill() {
    document.getElementById('footer').hidden = true;
    state.still = { frames: [], done: false };
    say(`drawing ${at}`);
    try {
      const [data] = await Promise.all([fetchAll(['yrd.dat', 'system.xm']), loadScript(`${program('yrd-still')}.js`)]);
      const module = await createYrdStill({
        print: (text) => state.log.push(text),
        printErr: (text) => state.log.push(text),
        yrdStill: (frame, index, scene, tick) => {
          const words = new Uint16Array(module.HEAPU8.buffer, frame, 640 * 480).slice();
          const rgba = new Uint8ClampedArray(640 * 480 * 4);
          for (let i = 0; i < words.length; i++) {
            const w = words[i], r = (w >> 11) & 31, g = (w >> 5) & 63, b = w & 31;
            rgba[4 * i] = (r << 3) | (r >> 2);
            rgba[4 * i + 1] = (g << 2) | (g >> 4);
            rgba[4 * i + 2] = (b << 3) | (b >> 2);
            rgba[4 * i + 3] = 255;
          }
          context.putImageData(new ImageData(rgba, 640, 480), 0, 0);
          overlay.hidden = true;
          state.still.frames[index] = { frame: words, scene, tick };
        },
        yrdStillsDone: () => { state.still.done = true; },
        yrdStillFailed: (text) => { state.still.error = text; say(text, true); },
      });
      for (const [name, bytes] of Object.entries(data)) module.FS.writeFile(name, bytes);
      try { module.callMain([at]); } catch (e) { if (!(e && e.name === 'ExitStatus')) throw e; }
    } catch (e) {
      state.still.error = String(e);
      say(String(e), true);
    }
  }

  // index.html?bench: the show benchmark in the page, its lines in window.yrd.bench.
  async function runBench() {
    document.getElementById('footer').hidden = true;
    state.bench = { lines: [], done: false };
    say('measuring');
    try {
      const [data] = await Promise.all([fetchAll(['yrd.dat', 'system.xm']), loadScript(`${program('yrd-bench-show')}.js`)]);
      const module = await createYrdBench({
        print: (text) => { state.bench.lines.push(text); say(state.bench.lines.join('\n')); },
        printErr: (text) => state.log.push(text),
        onExit: () => { state.bench.done = true; },
      });
      module.FS.mkdir('/data');
      for (const [name, bytes] of Object.entries(data)) module.FS.writeFile(`/data/${name}`, bytes);
      try { module.callMain(['/data']); } catch (e) { if (!(e && e.name === 'ExitStatus')) throw e; }
      state.bench.done = true;
    } catch (e) {
      state.bench.error = String(e);
      say(String(e), true);
    }
  }

  async function load() {
    try {
      const wasm = `${program('yrd')}.wasm`;
      const [got] = await Promise.all([fetchAll([wasm, 'yrd.dat', 'system.xm']), loadScript(`${program('yrd')}.js`)]);
      wasmModule = await WebAssembly.compile(got[wasm]);
      for (const name of ['yrd.dat', 'system.xm']) if (!state.files[name]) state.files[name] = got[name];
      state.phase = 'ready';
      say('');
      startButton.hidden = false;
    } catch (e) {
      state.phase = 'failed';
      say(`the show could not be loaded: ${e.message || e}`, true);
    }
  }

  startButton.addEventListener('click', start);
  overlay.addEventListener('click', () => { if (state.phase === 'ready') start(); });
  stopButton.addEventListener('click', stop);
  $('fullscreen').addEventListener('click', toggleFullscreen);
  stage.addEventListener('dblclick', toggleFullscreen);
  window.addEventListener('keydown', (event) => {
    if (event.key === 'f' || event.key === 'F') { toggleFullscreen(); return; }
    if (state.phase === 'playing') { event.preventDefault(); stop(); }
  });
  window.addEventListener('dragover', (event) => event.preventDefault());
  window.addEventListener('drop', dropped);

  if (at) showStill(); else if (bench) runBench(); else load();
})();
