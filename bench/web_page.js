// The page's budgets, measured (never asserted): the compressed size of
// its files, the time to the first "Command: " from the start of loading,
// and the eigen-heavy job (a 24 x 24 matrix inverted, multiplied, solved
// with and diagonalised 3,333 times) through the browser console, with
// the lines handed to the console and nothing drawn, and pasted into the
// terminal and drawn, beside the native program on the same job.
//
//   node bench/web_page.js SITE NATIVE_PROGRAM [ROUNDS]
//
// Prints a Markdown table for BENCHMARKS.md.
'use strict';

const childProcess = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const zlib = require('zlib');
const { openLocalSite } = require('../tests/web/local_browser');

const [site, nativeArgument, roundsArgument] = process.argv.slice(2);
if (!site || !nativeArgument) {
  console.error('usage: node bench/web_page.js SITE NATIVE_PROGRAM [ROUNDS]');
  process.exit(2);
}
const native = path.resolve(nativeArgument);
const rounds = Number(roundsArgument || 5);

// A fixed seed: entries from -9..9, and 10 more on A's diagonal.
function random(seed) {
  let s = seed >>> 0;
  return () => {
    s = (s + 0x6D2B79F5) >>> 0;
    let t = s;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

// Save's layout: the counts, then each row's items followed by a blank.
function matrixFile(rows, cols, entry) {
  const item = (v) => {
    const [mantissa, exponent] = v.toExponential(9).toUpperCase().split('E');
    const e = Number(exponent);
    return (mantissa + 'E' + (e < 0 ? '-' : '+') + String(Math.abs(e)).padStart(2, '0')).padStart(16);
  };
  let text = String(rows).padStart(14) + ' ' + String(cols).padStart(14) + '\n';
  for (let i = 0; i < rows; i += 1) {
    let line = '';
    for (let j = 0; j < cols; j += 1) line += item(entry(i, j)) + ' ';
    text += line + '\n';
  }
  return text;
}

function eigenJob() {
  const next = random(27);
  const draw = () => Math.floor(next() * 19) - 9;
  const n = 24;
  const a = matrixFile(n, n, (i, j) => draw() + (i === j ? 10 : 0));
  const b = matrixFile(n, 1, () => draw());
  const lines = ['NOWARN', 'NOECHO', "RETRIEVE 'A' A", "RETRIEVE 'B' B"];
  for (let k = 0; k < 3333; k += 1) {
    lines.push('INVERT A AI', 'MULTIPLY A AI P', 'SOLVE A B X', 'DIAGONALIZE A E',
      'DISPLAY P(1-2,1-2)', 'DELETE AI P X E');
  }
  return { files: { 'A.MAT': a, 'B.MAT': b }, lines };
}

function median(values) {
  const sorted = values.slice().sort((x, y) => x - y);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

function runNative(job) {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'quelmar_bench_'));
  try {
    for (const [name, text] of Object.entries(job.files)) fs.writeFileSync(path.join(work, name), text);
    const input = job.lines.join('\n') + '\n';
    const start = process.hrtime.bigint();
    const run = childProcess.spawnSync(native, [], { cwd: work, input, maxBuffer: 1 << 28 });
    const ms = Number(process.hrtime.bigint() - start) / 1e6;
    return { ms, output: run.stdout.toString() };
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
}

async function openPage(browser, origin, job) {
  const context = await browser.newContext();
  const page = await context.newPage();
  await page.addInitScript(() => { window.quelmarRecording = true; });
  await page.goto(origin + '/');
  await page.waitForFunction(() => window.quelmarPage && window.quelmarPage.waiting > 0);
  await page.evaluate((files) => {
    const FS = window.quelmarPage.module.FS;
    for (const [name, text] of Object.entries(files)) FS.writeFile('/work/' + name, text);
  }, job.files);
  return { context, page };
}

async function main() {
  let compressed = 0;
  let plain = 0;
  for (const name of fs.readdirSync(site)) {
    const bytes = fs.readFileSync(path.join(site, name));
    plain += bytes.length;
    compressed += zlib.gzipSync(bytes, { level: 9 }).length;
  }
  const { browser, origin, close } = await openLocalSite(site);
  const job = eigenJob();
  const times = { native: [], quiet: [], drawn: [], first: [] };
  let expected = '';
  try {
    for (let round = 0; round < rounds; round += 1) {
      const n = runNative(job);
      times.native.push(n.ms);
      expected = n.output;
      for (const drawn of [false, true]) {
        const { context, page } = await openPage(browser, origin, job);
        times.first.push(await page.evaluate(() => window.quelmarPage.firstPrompt));
        const result = await page.evaluate(async ([lines, draw]) => {
          const p = window.quelmarPage;
          p.output = [];
          const start = performance.now();
          if (draw) {
            p.term.input(lines.join('\r') + '\r');
            while (p.pendingKeys() > 0) await new Promise((r) => setTimeout(r, 1));
            p.endInput();
          } else {
            p.quiet = true;
            p.feed(lines);
          }
          while (!p.ended) await new Promise((r) => setTimeout(r, 1));
          if (draw) await new Promise((r) => p.term.write('', r));
          return { ms: performance.now() - start, output: p.output.join('') };
        }, [job.lines, drawn]);
        (drawn ? times.drawn : times.quiet).push(result.ms);
        // The page's output from the first line on is the native one's.
        if (!expected.endsWith(result.output)) throw new Error('the page\'s output differs from the native output');
        await context.close();
      }
    }
  } finally {
    await close();
  }
  const nat = median(times.native);
  const row = (what, ms, ratio) => `| ${what} | ${ms} | ${ratio} |`;
  console.log(`Page files: ${(plain / 1024).toFixed(0)} KiB, ${(compressed / 1024).toFixed(0)} KiB compressed (gzip -9; budget 1024 KiB)`);
  console.log(`First "Command: ": ${median(times.first).toFixed(0)} ms from the start of loading (budget 1000 ms)`);
  console.log('');
  console.log(`Eigen-heavy job (${job.lines.length} lines), median of ${rounds}:`);
  console.log('');
  console.log('| run | ms | page / native |');
  console.log('|---|---:|---:|');
  console.log(row('native program, piped', nat.toFixed(0), '1.00'));
  console.log(row('page, lines to the console, nothing drawn', median(times.quiet).toFixed(0), (median(times.quiet) / nat).toFixed(2)));
  console.log(row('page, pasted into the terminal and drawn', median(times.drawn).toFixed(0), (median(times.drawn) / nat).toFixed(2)));
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
