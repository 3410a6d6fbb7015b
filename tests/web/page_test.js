// The page in headless Chromium, offline, served from a local server on a
// free port: the program typed into through its terminal must answer as
// the native program does.
//
//   node tests/web/page_test.js SITE NATIVE_PROGRAM [NAME_FILTER]
//
// SITE is build/web; NATIVE_PROGRAM the native build of the same sources,
// which gives the expected files. Every test runs in a browser context of
// its own (its own storage), and every request outside the page's origin
// fails the test.
'use strict';

const assert = require('assert');
const childProcess = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { openLocalSite } = require('./local_browser');

const root = path.resolve(__dirname, '..', '..');
const [site, programArgument, filter] = process.argv.slice(2);
if (!site || !programArgument) {
  console.error('usage: node tests/web/page_test.js SITE NATIVE_PROGRAM [NAME_FILTER]');
  process.exit(2);
}
const nativeProgram = path.resolve(programArgument);

// ---- Helpers on a page.

async function openPage(context, origin, { recording = false } = {}) {
  const page = await context.newPage();
  page.on('pageerror', (e) => context.quelmarProblems.push('page error: ' + e.message));
  // A refusal by the page's Content-Security-Policy, or a load that failed.
  page.on('console', (m) => {
    if (m.type() === 'error') context.quelmarProblems.push('console error: ' + m.text());
  });
  if (recording) await page.addInitScript(() => { window.quelmarRecording = true; });
  await page.goto(origin + '/');
  await waitForRead(page, 1);
  return page;
}

// Until the program has asked for its n-th line in this page.
function waitForRead(page, n) {
  return page.waitForFunction((k) => window.quelmarPage && window.quelmarPage.waiting >= k, n,
    { timeout: 20000 });
}

// Until the terminal's text, as screen gives it, matches.
function waitForScreen(page, pattern) {
  return page.waitForFunction(([source, flags]) => {
    const buffer = window.quelmarPage.term.buffer.active;
    const lines = [];
    for (let i = 0; i < buffer.length; i += 1) lines.push(buffer.getLine(i).translateToString(true));
    while (lines.length > 0 && lines[lines.length - 1] === '') lines.pop();
    return new RegExp(source, flags).test(lines.join('\n'));
  }, [pattern.source, pattern.flags], { timeout: 20000 });
}

function reads(page) {
  return page.evaluate(() => window.quelmarPage.waiting);
}

// Types the text key by key, waiting after each line for the next prompt.
async function typeLines(page, lines) {
  for (const line of lines) {
    const before = await reads(page);
    await page.keyboard.type(line);
    await page.keyboard.press('Enter');
    await waitForRead(page, before + 1).catch(() => {});
  }
}

// The terminal's text, each line without its trailing blanks, and without
// the empty lines below the last one written.
function screen(page) {
  return page.evaluate(async () => {
    // After what was written has been drawn.
    await new Promise((resolve) => window.quelmarPage.term.write('', resolve));
    const buffer = window.quelmarPage.term.buffer.active;
    const lines = [];
    for (let i = 0; i < buffer.length; i += 1) lines.push(buffer.getLine(i).translateToString(true));
    while (lines.length > 0 && lines[lines.length - 1] === '') lines.pop();
    return lines.join('\n');
  });
}

function trimmed(text) {
  return text.split('\n').map((l) => l.replace(/ +$/, '')).join('\n').replace(/\n+$/, '');
}

async function settle(page) {
  await page.waitForTimeout(100);
}

const ENDED_NOTE = '[The session has ended. Press Enter to start a new one.]';

// The session's screen up to the note that it ended.
async function sessionScreen(page) {
  await page.waitForFunction(() => window.quelmarPage.ended, null, { timeout: 20000 });
  await settle(page);
  const text = await screen(page);
  const at = text.indexOf(ENDED_NOTE);
  return trimmed(at < 0 ? text : text.slice(0, at));
}

async function readFolder(page) {
  return page.evaluate(() => {
    const FS = window.quelmarPage.module.FS;
    const files = {};
    for (const name of FS.readdir('/work')) {
      if (name === '.' || name === '..') continue;
      if (!FS.isFile(FS.stat('/work/' + name).mode)) continue;
      files[name] = Array.from(FS.readFile('/work/' + name));
    }
    return files;
  });
}

async function writeFolder(page, files) {
  await page.evaluate((given) => {
    const FS = window.quelmarPage.module.FS;
    for (const [name, bytes] of Object.entries(given)) {
      const parts = name.split('/');
      for (let i = 1; i < parts.length; i += 1) {
        const dir = '/work/' + parts.slice(0, i).join('/');
        try { FS.mkdir(dir); } catch (e) { /* there already */ }
      }
      if (bytes.link) FS.symlink(bytes.link, '/work/' + name);
      else FS.writeFile('/work/' + name, new Uint8Array(bytes));
    }
  }, files);
}

function filesUnder(dir, prefix = '') {
  const out = {};
  if (!fs.existsSync(dir)) return out;
  for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
    const name = prefix + entry.name;
    const full = path.join(dir, entry.name);
    if (entry.isSymbolicLink()) out[name] = { link: fs.readlinkSync(full) };
    else if (entry.isDirectory()) Object.assign(out, filesUnder(full, name + '/'));
    else out[name] = Array.from(fs.readFileSync(full));
  }
  return out;
}

// Runs the native program in a fresh folder on the given input; its
// output and the folder's files afterwards.
function runNative(input, files = {}, args = []) {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'quelmar_web_'));
  try {
    for (const [name, bytes] of Object.entries(files)) {
      fs.mkdirSync(path.dirname(path.join(work, name)), { recursive: true });
      fs.writeFileSync(path.join(work, name), Buffer.from(bytes));
    }
    const run = childProcess.spawnSync(nativeProgram, args, { cwd: work, input });
    return { output: run.stdout, files: filesUnder(work), status: run.status };
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
}


// The pixels of a PNG as playwright's screenshots make them: 8 bits a
// channel, RGB or RGBA, not interlaced. [r, g, b] at (x, y).
function pngPixels(png) {
  const zlib = require('zlib');
  let at = 8;
  let width = 0;
  let height = 0;
  let channels = 0;
  const data = [];
  while (at < png.length) {
    const length = png.readUInt32BE(at);
    const type = png.toString('latin1', at + 4, at + 8);
    const body = png.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      assert.strictEqual(body[8], 8, 'a PNG of 8-bit channels');
      channels = { 2: 3, 6: 4 }[body[9]];
      assert.ok(channels && body[12] === 0, 'an RGB or RGBA PNG, not interlaced');
    } else if (type === 'IDAT') {
      data.push(body);
    }
    at += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const pixels = Buffer.alloc(height * stride);
  for (let y = 0; y < height; y += 1) {
    const filter = raw[y * (stride + 1)];
    for (let i = 0; i < stride; i += 1) {
      const x = raw[y * (stride + 1) + 1 + i];
      const a = i >= channels ? pixels[y * stride + i - channels] : 0;
      const b = y > 0 ? pixels[(y - 1) * stride + i] : 0;
      const c = i >= channels && y > 0 ? pixels[(y - 1) * stride + i - channels] : 0;
      let predicted = 0;
      if (filter === 1) predicted = a;
      else if (filter === 2) predicted = b;
      else if (filter === 3) predicted = (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c;
        const pa = Math.abs(p - a);
        const pb = Math.abs(p - b);
        const pc = Math.abs(p - c);
        predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      pixels[y * stride + i] = (x + predicted) & 0xff;
    }
  }
  return (x, y) => {
    const k = Math.floor(y) * stride + Math.floor(x) * channels;
    return [pixels[k], pixels[k + 1], pixels[k + 2]];
  };
}

function hexColour(text) {
  return [1, 3, 5].map((i) => parseInt(text.slice(i, i + 2), 16));
}

function near(actual, expected, tolerance, what) {
  const off = Math.max(...actual.map((v, i) => Math.abs(v - expected[i])));
  assert.ok(off <= tolerance, `${what}: ${actual} is not ${expected} (within ${tolerance})`);
}

// The workspace panel: its list's lines, and the picture shown.
function panelList(page) {
  return page.$$eval('#matrix-list > li > button', (bs) => bs.map((b) => b.textContent));
}

function shownPicture(page) {
  return page.evaluate(() => {
    const svg = document.getElementById('picture-view').shadowRoot.querySelector('svg');
    return svg && !document.getElementById('picture').hidden ? svg.getAttribute('aria-label') : null;
  });
}

async function waitForPanel(page, lines, label) {
  await page.waitForFunction(([expected, shown]) => {
    const listed = Array.from(document.querySelectorAll('#matrix-list > li > button'), (b) => b.textContent);
    const svg = document.getElementById('picture-view').shadowRoot.querySelector('svg');
    const now = svg && !document.getElementById('picture').hidden ? svg.getAttribute('aria-label') : null;
    return JSON.stringify(listed) === JSON.stringify(expected) && now === shown;
  }, [lines, label], { timeout: 20000 }).catch(async () => {
    assert.deepStrictEqual({ list: await panelList(page), picture: await shownPicture(page) },
      { list: lines, picture: label });
  });
}

// ---- The tests.

const transcriptDir = path.join(root, 'tests', 'transcripts');

// Every transcript's input pasted into the page, then the end of the
// input: what the program wrote, prompts included, is the native output
// byte for byte, and the folder holds the files the native run expects.
function transcriptTests() {
  return fs.readdirSync(transcriptDir).filter((n) => n.endsWith('.in')).sort().map((n) => {
    const base = path.join(transcriptDir, n.slice(0, -3));
    return {
      name: 'transcript.' + n.slice(0, -3),
      async run(context, origin) {
        const page = await openPage(context, origin, { recording: true });
        await writeFolder(page, filesUnder(base + '.files'));
        // A last line without its line end, which only a pipe can give,
        // is typed with one.
        const input = fs.readFileSync(base + '.in', 'utf8').replace(/([^\n])$/, '$1\n');
        await page.evaluate((text) => {
          window.quelmarPage.term.input(text.replace(/\n/g, '\r'));
          // Lines still typed ahead wait for their prompts; the end of the
          // input comes after the last.
          const until = () => new Promise((r) => setTimeout(r, 10));
          return (async () => {
            while (window.quelmarPage.pendingKeys() > 0) await until();
            window.quelmarPage.endInput();
          })();
        }, input);
        await page.waitForFunction(() => window.quelmarPage.ended, null, { timeout: 30000 });
        const output = (await page.evaluate(() => window.quelmarPage.output.join('')));
        const expected = fs.readFileSync(base + '.out', 'utf8');
        assert.strictEqual(output, expected, 'the output differs from ' + path.basename(base) + '.out');
        const folder = await readFolder(page);
        for (const [name, bytes] of Object.entries(filesUnder(base + '.expect'))) {
          assert.deepStrictEqual(folder[name], bytes, name + ' differs from the expected file');
        }
      },
    };
  });
}

function readmeBlock(marker) {
  const readme = fs.readFileSync(path.join(root, 'README.md'), 'utf8');
  const at = readme.indexOf('<!-- ' + marker + ' -->');
  const open = readme.indexOf('```', at);
  const start = readme.indexOf('\n', open) + 1;
  const close = readme.indexOf('\n```', start);
  return readme.slice(start, close + 1);
}

// Inputs that only a pipe gives: line ends and control characters that no
// key types into a terminal.
const PIPE_ONLY = ['typed_line_forms'];

const tests = [
  ...transcriptTests().filter((t) => !PIPE_ONLY.includes(t.name.slice('transcript.'.length))),
  {
    // The README's first session typed key by key gives the README's screen.
    name: 'readme.first_session',
    async run(context, origin) {
      const page = await openPage(context, origin);
      const typed = readmeBlock('tutorial input').split('\n').filter((l, i, all) => i < all.length - 1);
      await typeLines(page, typed);
      assert.strictEqual(await sessionScreen(page), trimmed(readmeBlock('tutorial screen')));
      // QUIT offers a new session, with the folder of the last one.
      await page.keyboard.press('Enter');
      await waitForScreen(page, /^\nQuelmar\n\nCommand: $/);
      await typeLines(page, ["ret 'mine' m"]);
      await waitForScreen(page, /Retrieve the file 'MINE.MAT' and name it M\n\nCommand: $/);
    },
  },
  {
    // The keys of the native terminal's session test give its screen:
    // the arrows, history, completion, carets, Ctrl-C, Ctrl-D.
    name: 'terminal.session_keys',
    async run(context, origin) {
      const page = await openPage(context, origin);
      const k = page.keyboard;
      const next = async (f) => { const n = await reads(page); await f(); await waitForRead(page, n + 1); };
      await next(async () => { await k.type('create 2 2 alpha'); await k.press('Enter'); });
      await next(async () => {
        await k.type('trx alpha');
        for (let i = 0; i < 6; i += 1) await k.press('ArrowLeft');
        await k.press('Backspace');
        await k.type('a');
        await k.press('Enter');
      });
      await next(async () => { await k.press('ArrowUp'); await k.press('ArrowUp'); await k.press('Enter'); });
      await next(async () => { await k.type('no'); await k.press('Enter'); });
      await next(async () => { await k.type('xy'); await k.press('Enter'); });
      await next(async () => {
        await k.type('dis'); await k.press('Tab');
        await k.type('alp'); await k.press('Tab'); await k.press('Enter');
      });
      await next(async () => { await k.type('garbage'); await settle(page); await k.press('Control+C'); });
      await next(async () => { await k.type('list'); await k.press('Enter'); });
      await next(async () => { await k.press('Control+D'); });
      await k.press('Control+D');
      // The page's policy itself refuses another origin.
      const refused = await page.evaluate(() => new Promise((resolve) => {
        document.addEventListener('securitypolicyviolation', (e) => resolve(e.effectiveDirective), { once: true });
        fetch('http://elsewhere.invalid/').catch(() => {});
      }));
      assert.strictEqual(refused, 'connect-src');
      context.quelmarProblems = context.quelmarProblems.filter((p) => !p.includes('elsewhere.invalid'));
      const expected = fs.readFileSync(path.join(root, 'tests', 'terminal', 'terminal_session.screen'), 'utf8')
        .replace(/\n\[exit status 0\]\n?$/, '');
      assert.strictEqual(await sessionScreen(page), trimmed(expected));
    },
  },
  {
    // Tab lists on the second press as readline does, Ctrl-C at an entry
    // prompt cancels the command as CANCEL would, and Up recalls the lines
    // of this visit.
    name: 'terminal.completion_interrupt_history',
    async run(context, origin) {
      const page = await openPage(context, origin);
      const k = page.keyboard;
      await typeLines(page, ['ide 2 abc1', 'ide 2 abc2']);
      const shown = async () => trimmed(await screen(page));
      await k.type('dis a'); await k.press('Tab'); await settle(page);
      assert.match(await shown(), /Command: dis abc$/);
      await k.press('Tab'); await settle(page);
      assert.match(await shown(), /Command: dis abc$/);
      await k.press('Tab'); await settle(page);
      assert.match(await shown(), /Command: dis abc\nabc1  abc2\nCommand: dis abc$/);
      await k.press('Control+C'); await settle(page);
      assert.match(await shown(), /Command: dis abc\^C\nCommand:$/);
      // At an entry prompt Ctrl-C cancels the command, as CAN does natively.
      await k.type('enter 1 1 e'); await k.press('Enter');
      await waitForScreen(page, /Entry \( 1, 1\): <     0\.  > $/);
      await k.press('Control+C');
      await waitForScreen(page, /\^C\n[^]*\nCommand: $/);
      const interrupted = await screen(page);
      assert.match(interrupted, /Entry \( 1, 1\): <     0\.  > \^C\n/);
      const native = runNative('enter 1 1 e\ncan\n').output.toString('utf8');
      const afterEntry = native.slice(native.indexOf('Entry ( 1, 1)')).split('\n').slice(1, 3).join('\n');
      assert.ok(interrupted.includes(trimmed(afterEntry)), 'Ctrl-C at the entry prompt did not cancel as CAN does');
      await k.press('ArrowUp'); await settle(page);
      assert.match(await shown(), /Command: enter 1 1 e$/);
      await k.press('ArrowUp'); await settle(page);
      assert.match(await shown(), /Command: ide 2 abc2$/);
      await k.press('ArrowDown'); await k.press('ArrowDown'); await settle(page);
      assert.match(await shown(), /Command:$/);
      // Each line once, and Up stops at the first.
      for (let i = 0; i < 4; i += 1) await k.press('ArrowUp');
      assert.match(await shown(), /Command: ide 2 abc1$/);
      // File names come from the working folder in the browser's storage.
      await k.press('Control+U');
      await typeLines(page, ["save abc1 'mine'"]);
      await k.type("ret 'mi"); await k.press('Tab'); await k.type('m'); await k.press('Enter');
      await waitForScreen(page, /Retrieve the file 'MINE.MAT' and name it M\n\nCommand: $/);
      // The screen's text is in the page's accessibility tree too.
      await page.waitForFunction(() => /Retrieve the file 'MINE\.MAT' and name it M/.test(
        document.querySelector('.xterm-accessibility').textContent), null, { timeout: 5000 });
    },
  },
  {
    // A CSV upload goes through the importer, the session works on it and
    // saves; after a reload files and history are still there, and the
    // downloads give the file's bytes and the exporter's CSV.
    name: 'files.upload_save_reload_download',
    async run(context, origin) {
      const csv = '1,2\n3,4\n';
      let page = await openPage(context, origin);
      await page.setInputFiles('#upload', { name: 'prices.csv', mimeType: 'text/csv', buffer: Buffer.from(csv) });
      await page.waitForFunction(() => document.getElementById('file-report').textContent !== '');
      const work = fs.mkdtempSync(path.join(os.tmpdir(), 'quelmar_web_'));
      let nativeImport;
      try {
        fs.writeFileSync(path.join(work, 'prices.csv'), csv);
        const run = childProcess.spawnSync(nativeProgram, ['--import', 'prices.csv'], { cwd: work });
        nativeImport = { report: run.stdout.toString() + run.stderr.toString(), mat: fs.readFileSync(path.join(work, 'PRICES.MAT')) };
      } finally {
        fs.rmSync(work, { recursive: true, force: true });
      }
      assert.strictEqual((await page.textContent('#file-report')).trim(), nativeImport.report.trim());
      await typeLines(page, ["ret 'prices' p", 'dia p']);
      // The save is stored by the program itself at its next read.
      const stored = await page.evaluate(() => window.quelmarPage.syncs);
      await typeLines(page, ["save peig 'peig'"]);
      await page.waitForFunction((n) => window.quelmarPage.syncs > n, stored);
      const native = runNative("ret 'prices' p\ndia p\nsave peig 'peig'\n", { 'PRICES.MAT': Array.from(nativeImport.mat) });
      await page.reload();
      await waitForRead(page, 1);
      const folder = await readFolder(page);
      assert.deepStrictEqual(Object.keys(folder).sort(), Object.keys(native.files).sort());
      for (const name of Object.keys(native.files)) {
        assert.deepStrictEqual(folder[name], native.files[name], name + ' differs from the native run');
      }
      await page.keyboard.press('ArrowUp'); await settle(page);
      assert.match(await screen(page), /Command: save peig 'peig'$/);
      const [download] = await Promise.all([
        page.waitForEvent('download'),
        page.click('button[aria-label="Download PEIG.MAT"]'),
      ]);
      assert.deepStrictEqual(Array.from(fs.readFileSync(await download.path())), native.files['PEIG.MAT']);
      const [csvDownload] = await Promise.all([
        page.waitForEvent('download'),
        page.click('button[aria-label="Download PRICES.MAT as CSV"]'),
      ]);
      const exported = runNative('', { 'PRICES.MAT': Array.from(nativeImport.mat) },
        ['--export', 'PRICES.MAT', '-', '--format', 'csv']);
      assert.strictEqual(csvDownload.suggestedFilename(), 'PRICES.csv');
      assert.deepStrictEqual(fs.readFileSync(await csvDownload.path()), exported.output);
    },
  },
  {
    // The picture in the panel as Chromium draws it: a negative entry in
    // the negative hue, a positive one in the positive hue, each as the
    // colour bar draws the ends of the scale, and an exact zero white in
    // its grey outline.
    name: 'panel.picture_colours',
    async run(context, origin) {
      const page = await openPage(context, origin);
      await page.setViewportSize({ width: 1600, height: 1200 });
      const entries = ['-2', '0.5', '1', '-1', '0', '1.5', '0.25', '-0.5', '2'];
      await typeLines(page, ['enter 3 3 m', 'rows', ...entries]);
      await waitForPanel(page, ['M \u2014 3 \u00d7 3, matrix'], 'M: 3 \u00d7 3');
      const cells = await page.evaluate(() => {
        const svg = document.getElementById('picture-view').shadowRoot.querySelector('svg');
        svg.scrollIntoView();
        const box = (e) => {
          const r = e.getBoundingClientRect();
          return { left: r.left, top: r.top, x: r.left + r.width / 2, y: r.top + r.height / 2 };
        };
        const cell = (title) => {
          const t = Array.from(svg.querySelectorAll('rect > title')).find((e) => e.textContent.startsWith(title));
          return { ...box(t.parentNode), fill: t.parentNode.getAttribute('fill'), cls: t.parentNode.getAttribute('class') };
        };
        // The colour bar's slices, from the largest value down.
        const slices = Array.from(svg.querySelectorAll('rect[width="14"][height="4"]'));
        return {
          negative: cell('(1, 1) '), zero: cell('(2, 2) '), positive: cell('(3, 3) '),
          top: box(slices[0]), bottom: box(slices[slices.length - 1]), slices: slices.length,
        };
      });
      assert.ok(cells.slices > 2, 'the colour bar has slices');
      assert.strictEqual(cells.zero.cls, 'z', 'the zero is drawn as an exact zero');
      const pixel = pngPixels(await page.screenshot());
      const negative = pixel(cells.negative.x, cells.negative.y);
      const zero = pixel(cells.zero.x, cells.zero.y);
      const positive = pixel(cells.positive.x, cells.positive.y);
      near(negative, hexColour(cells.negative.fill), 2, 'the negative cell as written');
      near(positive, hexColour(cells.positive.fill), 2, 'the positive cell as written');
      near(negative, pixel(cells.bottom.x, cells.bottom.y), 12, 'the smallest entry at the bar\'s foot');
      near(positive, pixel(cells.top.x, cells.top.y), 12, 'the largest entry at the bar\'s head');
      assert.ok(negative[2] > negative[0] + 60, 'the negative hue is blue: ' + negative);
      assert.ok(positive[0] > positive[2] + 60, 'the positive hue is orange: ' + positive);
      assert.deepStrictEqual(zero, [255, 255, 255], 'an exact zero is white');
      const outline = pixel(cells.zero.left, cells.zero.y);
      assert.ok(Math.max(...outline) < 235 && Math.max(...outline) - Math.min(...outline) < 12,
        'an exact zero has a grey outline: ' + outline);
    },
  },
  {
    // The panel after each command: the list with sizes and kinds, the
    // newest matrix's picture after a command that made one (both pictures
    // of a Diagonalize result), another chosen with the keyboard kept
    // until it is deleted; the downloads are the command line's export.
    name: 'panel.workspace_pictures',
    async run(context, origin) {
      const page = await openPage(context, origin);
      const a = 'A \u2014 3 \u00d7 3, matrix';
      const aeig = 'AEIG \u2014 3 \u00d7 5, eigenvectors of A';
      const aeigPicture = 'AEIG: 3 \u00d7 5, eigenvectors and eigenvalues of A';
      await typeLines(page, ['ide 3 a']);
      await waitForPanel(page, [a], 'A: 3 \u00d7 3');
      await typeLines(page, ['dia a']);
      await waitForPanel(page, [aeig, a], aeigPicture);
      const drawn = await page.evaluate(() => {
        const svg = document.getElementById('picture-view').shadowRoot.querySelector('svg');
        return {
          role: svg.getAttribute('role'),
          cells: svg.querySelectorAll('rect > title').length,
          points: Array.from(svg.querySelectorAll('circle > title'), (t) => t.textContent),
        };
      });
      assert.deepStrictEqual(drawn, { role: 'img', cells: 9, points: ['\u03bb1 = 1', '\u03bb2 = 1', '\u03bb3 = 1'] });
      // The downloads against --export of the stored workspace.
      await typeLines(page, ["sto 'w'"]);
      const stored = (await readFolder(page))['W.WOR'];
      assert.ok(stored, 'Store wrote W.WOR');
      const downloadPicture = async (name) => {
        const [file] = await Promise.all([
          page.waitForEvent('download'),
          page.click(`button[aria-label="Download the picture of ${name} as SVG"]`),
        ]);
        assert.strictEqual(file.suggestedFilename(), name + '.svg');
        return fs.readFileSync(await file.path());
      };
      const exported = (name) => Buffer.from(runNative('', { 'W.WOR': stored },
        ['--export', 'W.WOR', name, 'OUT.svg']).files['OUT.svg']);
      assert.deepStrictEqual(await downloadPicture('AEIG'), exported('AEIG'));
      // Alt+W leaves the terminal for the list; Down and Enter choose A.
      await page.click('#terminal');
      await page.keyboard.press('Alt+W');
      assert.strictEqual(await page.evaluate(() => document.activeElement.dataset.name), 'AEIG');
      await page.keyboard.press('ArrowDown');
      await page.keyboard.press('Enter');
      await waitForPanel(page, [aeig, a], 'A: 3 \u00d7 3');
      assert.deepStrictEqual(await page.$$eval('#matrix-list button[aria-current="true"]', (bs) => bs.map((b) => b.dataset.name)), ['A']);
      assert.deepStrictEqual(await downloadPicture('A'), exported('A'));
      await page.keyboard.press('Escape');
      // A command that makes nothing keeps the choice; deleting it ends it.
      await typeLines(page, ['dis aeig']);
      await waitForPanel(page, [aeig, a], 'A: 3 \u00d7 3');
      await typeLines(page, ['del a']);
      await waitForPanel(page, [aeig], null);
      await typeLines(page, ['ide 2 b', 'del aeig b']);
      await waitForPanel(page, [], null);
      assert.strictEqual(await page.isVisible('#workspace-empty'), true);
    },
  },
  {
    // The kept history: the lines typed at "Command: " only, the last 1000,
    // and Up reaches them in a new visit.
    name: 'history.kept_lines',
    async run(context, origin) {
      const earlier = Array.from({ length: 1000 }, (_, i) => 'ide 1 h' + i);
      const page = await context.newPage();
      await page.goto(origin + '/');
      await page.evaluate((lines) => localStorage.setItem('quelmar.history', JSON.stringify(lines)), earlier);
      await page.close();
      const again = await openPage(context, origin);
      await again.keyboard.press('ArrowUp');
      assert.match(trimmed(await screen(again)), /Command: ide 1 h999$/);
      await again.keyboard.press('Control+U');
      await typeLines(again, ['enter 1 1 e', '5', '   ']);
      await again.waitForTimeout(200);
      const kept = await again.evaluate(() => JSON.parse(localStorage.getItem('quelmar.history')));
      assert.deepStrictEqual(kept, earlier.slice(1).concat(['enter 1 1 e']));
    },
  },
  {
    // The panel's controls: the help's rename of TEMP.DAT to GROUP.DAT,
    // which Get then reads; an upload over an existing file asks first
    // and keeps the file when refused; a dropped file that is no table is
    // stored as it is; a deleted file is gone after a reload.
    name: 'files.panel_controls',
    async run(context, origin) {
      const page = await openPage(context, origin);
      await typeLines(page, ['ide 2 a', 'append a', 'quit', 'yes']);
      await page.waitForFunction(() => window.quelmarPage.ended);
      await page.keyboard.press('Enter');
      await waitForScreen(page, /^\nQuelmar\n\nCommand: $/);
      const answers = [];
      page.on('dialog', (dialog) => {
        const answer = answers.shift();
        if (answer === false) dialog.dismiss();
        else dialog.accept(typeof answer === 'string' ? answer : undefined);
      });
      answers.push('GROUP.DAT');
      await page.click('button[aria-label="Rename TEMP.DAT"]');
      await page.waitForSelector('button[aria-label="Rename GROUP.DAT"]');
      await page.click('#terminal');
      await typeLines(page, ['get 1 g', 'dis g']);
      assert.match(await screen(page), /Display G\n\n +1\. +0\. *\n +0\. +1\. *\n/);
      // Refused: the file stays as it was.
      const before = (await readFolder(page))['GROUP.DAT'];
      answers.push(false);
      await page.setInputFiles('#upload', { name: 'GROUP.DAT', mimeType: 'application/octet-stream', buffer: Buffer.from('x') });
      await page.waitForTimeout(300);
      assert.deepStrictEqual((await readFolder(page))['GROUP.DAT'], before);
      // Dropped: stored as it is.
      await page.evaluate(() => {
        const data = new DataTransfer();
        data.items.add(new File(['any bytes\n'], 'NOTES.HLP'));
        document.getElementById('files').dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true }));
      });
      await page.waitForSelector('button[aria-label="Delete NOTES.HLP"]');
      assert.strictEqual(Buffer.from((await readFolder(page))['NOTES.HLP']).toString(), 'any bytes\n');
      answers.push(true);
      await page.click('button[aria-label="Delete GROUP.DAT"]');
      await page.waitForFunction(() => !document.querySelector('button[aria-label="Delete GROUP.DAT"]'));
      const stored = await page.evaluate(() => window.quelmarPage.syncs);
      await page.waitForFunction((n) => window.quelmarPage.syncs >= n, stored);
      await page.reload();
      await waitForRead(page, 1);
      const names = Object.keys(await readFolder(page)).sort();
      assert.deepStrictEqual(names, ['NOTES.HLP']);
      assert.match(await page.textContent('#file-list'), /NOTES\.HLP\s*10/);
    },
  },
  {
    // Leaving the page after an Append: on reopening, TEMP.DAT is the file
    // a native run completes at the end of its input, or absent.
    name: 'files.leave_after_append',
    async run(context, origin) {
      const typed = ['ide 2 a', 'append a'];
      const page = await openPage(context, origin);
      await typeLines(page, typed);
      await page.goto('about:blank');
      const again = await openPage(context, origin);
      const folder = await readFolder(again);
      const native = runNative(typed.join('\n') + '\n');
      assert.ok(native.files['TEMP.DAT'], 'the native run wrote no TEMP.DAT');
      console.log('     TEMP.DAT on reopening: ' + (folder['TEMP.DAT'] ? 'complete' : 'absent'));
      if (folder['TEMP.DAT'] !== undefined) {
        assert.deepStrictEqual(folder['TEMP.DAT'], native.files['TEMP.DAT'], 'TEMP.DAT is partial');
      }
      for (const name of Object.keys(folder)) assert.ok(!name.startsWith('.'), 'a hidden file was kept: ' + name);
    },
  },
];

async function main() {
  const { browser, origin, close } = await openLocalSite(site);
  let failures = 0;
  let ran = 0;
  try {
    for (const test of tests) {
      if (filter && !test.name.includes(filter)) continue;
      ran += 1;
      const context = await browser.newContext({ acceptDownloads: true });
      context.quelmarProblems = [];
      // Offline: a request anywhere but the page's origin fails the test.
      await context.route('**/*', (route) => {
        const url = route.request().url();
        if (url.startsWith(origin + '/') || url.startsWith('blob:') || url.startsWith('data:')) {
          route.continue();
        } else {
          context.quelmarProblems.push('request outside the origin: ' + url);
          route.abort();
        }
      });
      try {
        await test.run(context, origin);
        assert.deepStrictEqual(context.quelmarProblems, []);
        console.log('ok   ' + test.name);
      } catch (e) {
        failures += 1;
        console.log('FAIL ' + test.name + '\n' + (e.stack || e));
      } finally {
        await context.close();
      }
    }
  } finally {
    await close();
  }
  console.log(`${ran - failures} of ${ran} browser tests passed`);
  process.exit(failures === 0 && ran > 0 ? 0 : 1);
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
