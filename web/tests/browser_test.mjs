// web/tests/browser_test.mjs: the web page in headless Chromium, served from 127.0.0.1.
//
//   node web/tests/browser_test.mjs --site build-web/site --capture build/yrd-capture
//        [--data build/data] [--speed]
//
// The page loads with no console error; a click starts the show; the song advances; the intro
// logo is on the canvas once the music has started and the credits after position 5; a key ends
// the show with the report in the page. For one tick of each of the eight scenes the page's
// test entry (index.html?at=...) draws exactly the RGB565 frame `yrd-capture --at` writes, in the
// build with WebAssembly's vectors and in the plain one (?plain). A dropped module replaces the
// song; a damaged one gives the music error in the page.
// --speed [--native-bench PATH]: each scene's median and worst frame time, printed as tables: the
// show benchmark in the page's two builds beside the native one (build/bench/yrd-bench-show)
// capped at SSE2 and at the portable code on the same data, and the frames the page drew while
// it played the whole show.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';

const require = createRequire(import.meta.url);
const puppeteer = require('puppeteer-core');

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const i = args.indexOf(name);
  return i >= 0 ? args[i + 1] : fallback;
};
const site = path.resolve(option('--site', 'build-web/site'));
const capture = path.resolve(option('--capture', 'build/yrd-capture'));
const data = path.resolve(option('--data', site));
const speedOnly = args.includes('--speed');
// --only play|drop|still: one of the tests alone; with --speed, bench or play: one of the two.
const only = option('--only', '');
// --screenshot FILE: the page as it shows the credits, for the README.
const screenshot = option('--screenshot', '');
const chromium = option('--chromium', '/usr/bin/chromium');
const nativeBench = path.resolve(option('--native-bench', 'build/bench/yrd-bench-show'));

const SceneNames = ['intro-logo', 'credits', 'second-logo', 'shrooms', 'land', 'title', 'greetings', 'finale'];

let failures = 0;
function check(ok, name, detail) {
  console.log(`${ok ? 'ok' : 'not ok'} - ${name}${!ok && detail ? `: ${detail}` : ''}`);
  if (!ok) failures++;
  return ok;
}

// A static server for the site folder on a free port of 127.0.0.1.
const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm' };
const server = http.createServer((request, response) => {
  const name = decodeURIComponent(new URL(request.url, 'http://127.0.0.1').pathname);
  const file = path.join(site, name.endsWith('/') ? `${name}index.html` : name);
  if (!file.startsWith(site) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
    response.writeHead(404);
    response.end();
    return;
  }
  const bytes = fs.readFileSync(file);
  response.writeHead(200, { 'content-type': types[path.extname(file)] || 'application/octet-stream',
                            'content-length': bytes.length });
  response.end(bytes);
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const base = `http://127.0.0.1:${server.address().port}/`;

const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'yrd-chromium-'));
const browser = await puppeteer.launch({
  executablePath: chromium,
  headless: true,
  protocolTimeout: 1000000,
  userDataDir: profile,
  args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
         '--disable-component-update', '--disable-sync', '--mute-audio'],
});

async function openPage(query = '') {
  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 720 });
  const errors = [];
  page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
  page.on('pageerror', (e) => errors.push(String(e)));
  page.on('requestfailed', (r) => errors.push(`${r.url()} failed`));
  await page.goto(base + 'index.html' + query, { waitUntil: 'load' });
  return { page, errors };
}

const waitFor = (page, fn, timeout, ...fnArgs) => page.waitForFunction(fn, { timeout, polling: 100 }, ...fnArgs);

// Non-black pixels of the frame on the canvas, in the 640 x 360 picture band.
const litPixels = (page) => page.evaluate(() => {
  const frame = window.yrd.frame();
  if (!frame) return 0;
  let lit = 0;
  for (let i = 640 * 60; i < 640 * 420; i++) if (frame[i] !== 0) lit++;
  return lit;
});

async function playTest() {
  const { page, errors } = await openPage();
  await waitFor(page, () => window.yrd.phase === 'ready', 60000);
  await page.click('#start');
  await waitFor(page, () => window.yrd.phase === 'playing' && window.yrd.frames > 30, 20000);
  check(await page.evaluate(() => document.getElementById('overlay').hidden), 'a click starts the show');
  const first = await page.evaluate(() => window.yrd.position * 256 + window.yrd.row);
  await new Promise((r) => setTimeout(r, 3000));
  const later = await page.evaluate(() => window.yrd.position * 256 + window.yrd.row);
  check(later > first, 'the song advances', `${first} then ${later}`);
  await waitFor(page, () => window.yrd.scene === 0 && window.yrd.frames > 120, 20000);
  check((await litPixels(page)) > 1000, 'the intro logo is on the canvas once the music has started');
  await waitFor(page, () => window.yrd.position >= 5 && window.yrd.scene === 1, 90000);
  await new Promise((r) => setTimeout(r, 1500));
  const credits = await page.evaluate(() => window.yrd.scene);
  check(credits === 1 && (await litPixels(page)) > 1000, 'the credits after position 5', `scene ${credits}`);
  if (screenshot) await page.screenshot({ path: screenshot });
  await page.keyboard.press('Space');
  await waitFor(page, () => window.yrd.phase === 'ended', 10000);
  const report = await page.evaluate(() => document.getElementById('message').textContent);
  const again = await page.evaluate(() => !document.getElementById('start').hidden);
  check(/^average:\d+\.\d\d fps$/.test(report) && again, 'a key ends the show and the report is in the page', report);
  check(errors.length === 0, 'no console error', errors.join(' | '));
  await page.close();
}

// A dropped file, made in the page from bytes.
async function drop(page, name, bytes) {
  await page.evaluate((name, b64) => {
    const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
    const transfer = new DataTransfer();
    transfer.items.add(new File([bytes], name));
    document.getElementById('stage').dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
  }, name, Buffer.from(bytes).toString('base64'));
}

async function dropTest() {
  const song = fs.readFileSync(path.join(data, 'system.xm'));
  const { page, errors } = await openPage();
  await waitFor(page, () => window.yrd.phase === 'ready', 60000);
  await page.click('#start');
  await waitFor(page, () => window.yrd.phase === 'playing' && window.yrd.frames > 10, 20000);
  // Another module: the same song under a title of its own (the module name, bytes 17..36).
  const other = Buffer.from(song);
  other.write('a dropped song      ', 17, 'latin1');
  await drop(page, 'dropped.xm', other);
  await waitFor(page, () => window.yrd.runs === 2 && window.yrd.phase === 'playing' && window.yrd.frames > 60, 20000);
  const inShow = await page.evaluate(() => Array.from(window.yrd.instance.FS.readFile('system.xm').subarray(17, 37)));
  const pos0 = await page.evaluate(() => window.yrd.position * 256 + window.yrd.row);
  await new Promise((r) => setTimeout(r, 2000));
  const pos1 = await page.evaluate(() => window.yrd.position * 256 + window.yrd.row);
  check(Buffer.from(inShow).toString('latin1') === 'a dropped song      ' && pos1 > pos0,
        'a dropped module replaces the song and the show starts again with it');
  // A damaged module: the header alone.
  await drop(page, 'damaged.xm', song.subarray(0, 400));
  await waitFor(page, () => window.yrd.phase === 'ended', 20000);
  const message = await page.evaluate(() => document.getElementById('message').textContent);
  check(message.startsWith('Midas Sound Error:') &&
        await page.evaluate(() => !document.getElementById('start').hidden),
        'a damaged module gives the music error in the page', message);
  check(errors.length === 0, 'no console error while dropping', errors.join(' | '));
  await page.close();
}

// A PNG of 8-bit RGB, back to the RGB565 words it was widened from.
function pngTo565(file) {
  const bytes = fs.readFileSync(file);
  let offset = 8, width = 0, height = 0;
  const idat = [];
  while (offset < bytes.length) {
    const length = bytes.readUInt32BE(offset);
    const type = bytes.toString('latin1', offset + 4, offset + 8);
    const body = bytes.subarray(offset + 8, offset + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || body[9] !== 2 || body[12] !== 0) throw new Error(`${file}: not 8-bit RGB`);
    } else if (type === 'IDAT') {
      idat.push(body);
    }
    offset += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = width * 3;
  const rows = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; x++) {
      const a = x >= 3 ? rows[y * stride + x - 3] : 0;
      const b = y > 0 ? rows[(y - 1) * stride + x] : 0;
      const c = x >= 3 && y > 0 ? rows[(y - 1) * stride + x - 3] : 0;
      let v = line[x];
      if (filter === 1) v += a;
      else if (filter === 2) v += b;
      else if (filter === 3) v += (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      rows[y * stride + x] = v & 255;
    }
  }
  const words = new Uint16Array(width * height);
  for (let i = 0; i < words.length; i++) {
    words[i] = ((rows[3 * i] >> 3) << 11) | ((rows[3 * i + 1] >> 2) << 5) | (rows[3 * i + 2] >> 3);
  }
  return { width, height, words };
}

// FNV-1a, 32 bits, over the frame's bytes, each RGB565 word low byte first, as 8 hex digits
// (tests/golden/golden_frames.cpp has its twin; the two must change together).
function frameHash(words) {
  let hash = 0x811c9dc5;
  for (const word of words) {
    hash = Math.imul(hash ^ (word & 255), 0x01000193);
    hash = Math.imul(hash ^ (word >>> 8), 0x01000193);
  }
  return (hash >>> 0).toString(16).padStart(8, '0');
}

// Each scene's still from the golden table of frames (tests/golden/frames.txt, or --golden FILE):
// "still SCENE TICK HASH" lines, in the order of SceneNames.
function goldenStills() {
  const file = option('--golden', fileURLToPath(new URL('../../tests/golden/frames.txt', import.meta.url)));
  const stills = fs.readFileSync(file, 'utf8').split('\n').map((line) => line.trim().split(' '))
    .filter((f) => f[0] === 'still').map(([, scene, tick, hash]) => ({ scene, tick: Number(tick), hash }));
  return SceneNames.map((name) => stills.find((s) => s.scene === name) || { scene: name, tick: 0, hash: 'none' });
}

// At each scene's still tick the page draws exactly the frame `yrd-capture --at` writes, and its
// hash is the golden table's.
async function stillTest() {
  const out = fs.mkdtempSync(path.join(os.tmpdir(), 'yrd-stills-'));
  const golden = goldenStills();
  const targets = golden.map((s) => `${s.scene}:${s.tick}`);
  const run = spawnSync(capture, ['--data', data, ...targets.flatMap((t) => ['--at', t]), `${out}/`],
                        { encoding: 'utf8', env: { ...process.env, SDL_AUDIODRIVER: 'dummy', SDL_VIDEODRIVER: 'dummy' } });
  if (!check(run.status === 0, 'yrd-capture --at of the native build', run.stderr)) return;
  // The build with WebAssembly's vectors (Chromium has them), then the plain build.
  for (const build of ['simd', 'plain']) await stillsOfBuild(build, golden, targets, out);
  fs.rmSync(out, { recursive: true, force: true });
}

async function stillsOfBuild(build, golden, targets, out) {
  const { page, errors } = await openPage(`?${build === 'plain' ? 'plain&' : ''}at=${targets.join(',')}`);
  await waitFor(page, () => window.yrd.still && (window.yrd.still.done || window.yrd.still.error), 600000);
  const failed = await page.evaluate(() => window.yrd.still.error);
  if (!check(!failed, `the ${build} build draws the frames asked for`, failed)) return;
  for (let i = 0; i < SceneNames.length; i++) {
    const drawn = await page.evaluate((i) => {
      const s = window.yrd.still.frames[i];
      return s ? { tick: s.tick, words: Array.from(s.frame) } : null;
    }, i);
    const png = drawn && path.join(out, `${SceneNames[i]}-${drawn.tick}.png`);
    if (!check(drawn && fs.existsSync(png), `${targets[i]}: drawn by both`, drawn ? `no ${png}` : 'not drawn')) continue;
    const native = pngTo565(png);
    let differ = 0, first = -1;
    for (let k = 0; k < native.words.length; k++) {
      if (native.words[k] !== drawn.words[k]) { differ++; if (first < 0) first = k; }
    }
    const lit = native.words.reduce((n, w) => n + (w !== 0 ? 1 : 0), 0);
    check(differ === 0 && drawn.words.length === native.words.length && lit > 1000,
          `${SceneNames[i]} at tick ${drawn.tick}: the ${build} build's frame equals yrd-capture's`,
          `${differ} pixels differ, the first at x ${first % 640} y ${Math.floor(first / 640)}; ${lit} lit`);
    const hash = frameHash(drawn.words);
    check(drawn.tick === golden[i].tick && hash === golden[i].hash,
          `${SceneNames[i]} at tick ${drawn.tick}: the ${build} build's frame is the golden table's`,
          `hash ${hash}; the table has ${golden[i].hash} at tick ${golden[i].tick}`);
  }
  check(errors.length === 0, `no console error while the ${build} build drew the frames`, errors.join(' | '));
  await page.close();
}

// Each scene's median and worst frame: the show benchmark in the page (index.html?bench) beside
// the native one on the same data, and the frames the page drew while it played the whole show.
const BenchRow = /^(.+?)\s+(\d+)\s+(\d+) \|\s+([\d.]+)\s+([\d.]+) \|/;
function benchRows(lines) {
  const rows = [];
  for (const line of lines) {
    const m = BenchRow.exec(line);
    if (m) rows.push({ scene: m[1], median: Number(m[4]) / 1000, worst: Number(m[5]) / 1000 });
  }
  return rows;
}

// The page's two builds (with WebAssembly's vectors, and plain) beside the native build capped at
// SSE2 and at the portable code, each tier named as its benchmark printed it.
async function benchSpeed() {
  const native = {};
  for (const cap of ['sse2', 'portable']) {
    const run = spawnSync(nativeBench, [data], { encoding: 'utf8', env: { ...process.env, YRD_SIMD: cap } });
    if (!check(run.status === 0, `the native show benchmark at ${cap}`, run.stderr)) return;
    native[cap] = benchRows(run.stdout.split('\n'));
  }
  const page = {}, tiers = {};
  for (const build of ['simd', 'plain']) {
    const { page: benchPage } = await openPage(build === 'plain' ? '?plain&bench' : '?bench');
    await waitFor(benchPage, () => window.yrd.bench && (window.yrd.bench.done || window.yrd.bench.error), 1800000);
    const lines = await benchPage.evaluate(() => window.yrd.bench.lines);
    await benchPage.close();
    page[build] = benchRows(lines);
    const kernels = lines.find((l) => l.startsWith('kernels:')) || '';
    tiers[build] = /texture-spans (\w+)/.exec(kernels)?.[1] || '?';
  }
  const f = (r) => (r ? `${r.median.toFixed(2)} (${r.worst.toFixed(2)})` : '-');
  console.log('\nthe show benchmark (120 frames per scene, best of five sweeps), ms per frame, median (worst):');
  console.log(`| scene | page, ${tiers.simd} | page, plain build (${tiers.plain}) | native sse2 | native portable | ` +
              'page / native sse2, median |');
  console.log('|---|---|---|---|---|---|');
  page.simd.forEach((w, i) => {
    const n = native.sse2[i];
    console.log(`| ${w.scene} | ${f(w)} | ${f(page.plain[i])} | ${f(n)} | ${f(native.portable[i])} | ` +
                `${n ? (w.median / n.median).toFixed(2) : '-'} |`);
  });
}

async function playSpeed() {
  const { page } = await openPage();
  await waitFor(page, () => window.yrd.phase === 'ready', 60000);
  await page.click('#start');
  await waitFor(page, () => window.yrd.scene === 7 && window.yrd.frameTimes[7].length > 300, 400000);
  const [times, present] = await page.evaluate(() => [window.yrd.frameTimes, window.yrd.presentTimes]);
  await page.close();
  const all = [];
  const ms = (list, q) => list[Math.min(list.length - 1, Math.floor(list.length * q))];
  console.log('\nthe show playing in the page, ms per frame drawn (without the hand-over to the canvas):');
  console.log('| scene | frames | median | worst |');
  console.log('|---|---|---|---|');
  times.forEach((list, i) => {
    const sorted = [...list].sort((a, b) => a - b);
    all.push(...sorted);
    if (sorted.length) console.log(`| ${SceneNames[i]} | ${sorted.length} | ${ms(sorted, 0.5).toFixed(2)} | ${sorted[sorted.length - 1].toFixed(2)} |`);
  });
  all.sort((a, b) => a - b);
  console.log(`| whole show | ${all.length} | ${ms(all, 0.5).toFixed(2)} | ${all[all.length - 1].toFixed(2)} |`);
  const hand = [...present].sort((a, b) => a - b);
  console.log(`hand-over to the canvas: median ${ms(hand, 0.5).toFixed(2)} ms, worst ${hand[hand.length - 1].toFixed(2)} ms`);
}

try {
  if (speedOnly) {
    if (only !== 'play') await benchSpeed();
    if (only !== 'bench') await playSpeed();
  } else {
    if (!only || only === 'play') await playTest();
    if (!only || only === 'drop') await dropTest();
    if (!only || only === 'still') await stillTest();
  }
} catch (e) {
  check(false, 'the browser tests ran to the end', e.stack || String(e));
} finally {
  await browser.close();
  server.close();
  fs.rmSync(profile, { recursive: true, force: true });
}
process.exit(failures === 0 ? 0 : 1);
