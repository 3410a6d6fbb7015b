// The page: the program (quelmar_program.js, built with emscripten) in an
// xterm.js terminal with a line editor of our own, the working folder in
// the browser's IndexedDB, and a panel for its files. The contract with
// the program is described in src/console/browser_console.hpp.
'use strict';

(function () {
  const COLUMNS = 80;
  // As the native terminal's history: the lines typed at "Command: ", the
  // last 1000 (CommandHistory::kLinesKept).
  const HISTORY_KEY = 'quelmar.history';
  const HISTORY_KEPT = 1000;
  const FOLDER = '/work';
  const UPLOADS = '/uploads';

  const encoder = new TextEncoder();
  const decoder = new TextDecoder();

  const term = new Terminal({
    cols: COLUMNS,
    rows: 32,
    convertEol: true,
    screenReaderMode: true,
    scrollback: 10000,
    fontFamily: 'monospace',
  });
  term.open(document.getElementById('terminal'));

  function loadHistory() {
    try {
      const lines = JSON.parse(localStorage.getItem(HISTORY_KEY) || '[]');
      return Array.isArray(lines) ? lines.filter((l) => typeof l === 'string') : [];
    } catch (e) {
      return [];
    }
  }
  let keptHistory = loadHistory();

  // Stored once the program lets the page run again, not at every line:
  // writing the whole history for each line of a long paste cost more
  // than running the commands.
  let historySaving = null;
  function saveHistory() {
    if (historySaving !== null) clearTimeout(historySaving);
    historySaving = null;
    if (keptHistory.length > HISTORY_KEPT) keptHistory = keptHistory.slice(-HISTORY_KEPT);
    try {
      localStorage.setItem(HISTORY_KEY, JSON.stringify(keptHistory));
    } catch (e) {
      // A full or refused storage keeps this visit's lines only.
    }
  }

  function addHistory(line) {
    keptHistory.push(line);
    if (keptHistory.length > 2 * HISTORY_KEPT) keptHistory = keptHistory.slice(-HISTORY_KEPT);
    if (historySaving === null) historySaving = setTimeout(saveHistory, 0);
  }

  // ---- The line editor: readline's keys, over the terminal.

  const editor = {
    module: null,
    read: null,        // the pending read: {resolve, prompt, kind}
    keys: '',          // typed ahead of the program, kept in order
    line: '',
    cursor: 0,
    row: 0,            // the cursor's row below the prompt's first row
    recall: [],        // Up's lines: those kept from earlier sessions, then
                       // every line of this one
    historyAt: 0,
    saved: '',         // the line being typed while history is browsed
    lastTabUnchanged: false,
    gone: false,
  };

  function width(text) {
    return Array.from(text).length;
  }

  // Redraws prompt and line from the prompt's first row, and puts the
  // cursor back where it belongs; lines longer than the terminal wrap.
  function redraw() {
    const r = editor.read;
    let out = '';
    if (editor.row > 0) out += '\x1b[' + editor.row + 'A';
    out += '\r\x1b[J' + r.prompt + editor.line;
    const promptWidth = width(r.prompt);
    const total = promptWidth + width(editor.line);
    if (total > 0 && total % COLUMNS === 0) out += '\r\n';
    const endRow = Math.floor(total / COLUMNS);
    const at = promptWidth + width(editor.line.slice(0, editor.cursor));
    const row = Math.floor(at / COLUMNS);
    const col = at % COLUMNS;
    if (endRow > row) out += '\x1b[' + (endRow - row) + 'A';
    out += '\r';
    if (col > 0) out += '\x1b[' + col + 'C';
    editor.row = row;
    term.write(out);
  }

  // Moves to the line's end and below it, leaving what was typed shown.
  function finishLine(mark) {
    editor.cursor = editor.line.length;
    redraw();
    term.write(mark + '\r\n');
    editor.row = 0;
  }


  function answer(how, text) {
    const r = editor.read;
    editor.read = null;
    if (how === 'T' && text !== '') editor.recall.push(text);
    editor.line = '';
    editor.cursor = 0;
    editor.lastTabUnchanged = false;
    r.resolve(how + text);
  }

  function insert(text) {
    editor.line = editor.line.slice(0, editor.cursor) + text + editor.line.slice(editor.cursor);
    editor.cursor += text.length;
  }

  function complete() {
    const m = editor.module;
    const before = encoder.encode(editor.line.slice(0, editor.cursor)).length;
    const reply = callString(m, '_quelmar_complete', [editor.line, before, editor.lastTabUnchanged ? 1 : 0]);
    const parts = reply.split('\n');
    const changed = parts[0] === '1';
    const cursorBytes = Number(parts[1]);
    const line = parts[2];
    const listing = parts.slice(3).join('\n');
    if (listing !== '') {
      editor.cursor = editor.line.length;
      finishLine('');
      term.write(listing);
      editor.row = 0;
      editor.cursor = decoder.decode(encoder.encode(line).slice(0, cursorBytes)).length;
    } else {
      editor.line = line;
      editor.cursor = decoder.decode(encoder.encode(line).slice(0, cursorBytes)).length;
    }
    editor.lastTabUnchanged = !changed;
  }

  function browse(step) {
    const lines = editor.recall;
    const to = editor.historyAt + step;
    if (to < 0 || to > lines.length) return;
    if (editor.historyAt === lines.length) editor.saved = editor.line;
    editor.historyAt = to;
    editor.line = to === lines.length ? editor.saved : lines[to];
    editor.cursor = editor.line.length;
  }

  const SEQUENCES = {
    '\x1b[A': 'up', '\x1bOA': 'up', '\x1b[B': 'down', '\x1bOB': 'down',
    '\x1b[C': 'right', '\x1bOC': 'right', '\x1b[D': 'left', '\x1bOD': 'left',
    '\x1b[H': 'home', '\x1bOH': 'home', '\x1b[1~': 'home',
    '\x1b[F': 'end', '\x1bOF': 'end', '\x1b[4~': 'end', '\x1b[3~': 'delete',
  };

  // Handles keys while the program waits for a line; what is left when a
  // line is done waits for the next read. A long paste is read through
  // with an index, not cut at every key.
  function pump() {
    let at = 0;
    const keys = editor.keys;
    while (editor.read && at < keys.length) {
      let key = keys[at];
      let length = 1;
      if (key === '\x1b') {
        const match = Object.keys(SEQUENCES).find((s) => keys.startsWith(s, at));
        if (match) {
          key = SEQUENCES[match];
          length = match.length;
        } else {
          // An unknown sequence is skipped whole.
          const m = /^\x1b(\[[0-9;]*[~A-Za-z]|O.|.)?/.exec(keys.slice(at, at + 16));
          at += m[0].length || 1;
          continue;
        }
      } else if (key === '\r' && keys[at + 1] === '\n') {
        length = 2;
      }
      at += length;
      handle(key);
    }
    editor.keys = editor.keys.slice(at);
    // Drawn once for all the keys handled: a paste is not drawn key by key.
    if (editor.read && at > 0) redraw();
  }

  function handle(key) {
    const tab = key === '\t';
    switch (key) {
      case '\r': case '\n': case '\r\n':
        finishLine('');
        answer('T', editor.line);
        return;
      case '\x03':
        finishLine('^C');
        answer('I', '');
        return;
      case '\x04':
        if (editor.line === '') {
          finishLine('');
          answer('E', '');
          return;
        }
        editor.line = editor.line.slice(0, editor.cursor) + editor.line.slice(editor.cursor + 1);
        break;
      case '\t': complete(); break;
      case '\x7f': case '\b':
        if (editor.cursor > 0) {
          editor.line = editor.line.slice(0, editor.cursor - 1) + editor.line.slice(editor.cursor);
          editor.cursor -= 1;
        }
        break;
      case 'delete':
        editor.line = editor.line.slice(0, editor.cursor) + editor.line.slice(editor.cursor + 1);
        break;
      case 'left': case '\x02': if (editor.cursor > 0) editor.cursor -= 1; break;
      case 'right': case '\x06': if (editor.cursor < editor.line.length) editor.cursor += 1; break;
      case 'home': case '\x01': editor.cursor = 0; break;
      case 'end': case '\x05': editor.cursor = editor.line.length; break;
      case 'up': case '\x10': browse(-1); break;
      case 'down': case '\x0e': browse(1); break;
      case '\x15':
        editor.line = editor.line.slice(editor.cursor);
        editor.cursor = 0;
        break;
      case '\x0b': editor.line = editor.line.slice(0, editor.cursor); break;
      default:
        if (key >= ' ') insert(key);
        break;
    }
    if (!tab) editor.lastTabUnchanged = false;
  }

  term.onData((data) => {
    if (editor.gone) return;
    editor.keys += data;
    pump();
  });

  // ---- The program.

  // Calls an export that answers with a C string, which stays valid until
  // the next such call; string arguments are copied in and freed.
  function callString(m, name, args) {
    const held = [];
    const values = args.map((a) => {
      if (typeof a !== 'string') return a;
      const bytes = encoder.encode(a);
      const at = m._malloc(bytes.length + 1);
      m.HEAPU8.set(bytes, at);
      m.HEAPU8[at + bytes.length] = 0;
      held.push(at);
      return at;
    });
    const at = m[name](...values);
    let end = at;
    while (m.HEAPU8[end] !== 0) end += 1;
    const text = decoder.decode(m.HEAPU8.slice(at, end));
    held.forEach((p) => m._free(p));
    return text;
  }

  let syncing = Promise.resolve();
  function syncFiles() {
    const m = editor.module;
    syncing = syncing.then(() => new Promise((resolve) => {
      m.FS.syncfs(false, () => {
        window.quelmarPage.syncs += 1;
        resolve();
      });
    })).then(showFiles);
    return syncing;
  }

  function start() {
    // As a new run at a terminal: Up reaches the kept lines, then this
    // session's.
    if (keptHistory.length > HISTORY_KEPT) keptHistory = keptHistory.slice(-HISTORY_KEPT);
    editor.recall = keptHistory.slice();
    editor.historyAt = editor.recall.length;
    const options = {
      noInitialRun: false,
      print: () => {},
      printErr: (text) => console.warn(text),
      preRun: [(m) => {
        m.FS.mkdir(FOLDER);
        m.FS.mkdir(UPLOADS);
        m.FS.mount(m.FS.filesystems.IDBFS, {}, FOLDER);
        m.FS.chdir(FOLDER);
        m.addRunDependency('files');
        m.FS.syncfs(true, () => m.removeRunDependency('files'));
      }],
      quelmarWrite: (bytes) => {
        record(bytes);
        // A copy: the terminal draws later, and the bytes are a view of
        // the program's memory.
        if (!window.quelmarPage.quiet) term.write(bytes.slice());
      },
      // A read begins without waiting: a line already typed ahead (or fed)
      // is answered at once, and only otherwise does the program wait, in
      // quelmarAwaitLine, for the rest of the line to be typed.
      quelmarTakeLine: (promptBytes, kind) => {
        record(promptBytes);
        if (editor.gone) return 'X';
        const fed = window.quelmarPage.fed;
        if (fed) return fed.at < fed.lines.length ? 'T' + fed.lines[fed.at++] : 'X';
        if (window.quelmarPage.firstPrompt === null) window.quelmarPage.firstPrompt = performance.now();
        let answered = null;
        editor.read = { resolve: (a) => { answered = a; }, prompt: decoder.decode(promptBytes), kind };
        editor.historyAt = editor.recall.length;
        editor.saved = '';
        editor.row = 0;
        term.write(editor.read.prompt);
        window.quelmarPage.waiting += 1;
        pump();
        return answered;
      },
      quelmarAwaitLine: () => new Promise((resolve) => {
        if (editor.read) editor.read.resolve = resolve;
        else resolve('X');
      }),
      quelmarAddHistory: addHistory,
      quelmarWorkspace: noteWorkspace,
      quelmarSyncFiles: () => { syncFiles(); },
      quelmarSessionEnded: () => {
        window.quelmarPage.ended = true;
        // The session's workspace is gone with it.
        noteWorkspace(false, '[]');
        syncFiles().then(offerNewSession);
      },
    };
    return QuelmarProgram(options).then((m) => {
      editor.module = m;
      window.quelmarPage.module = m;
      showFiles();
      return m;
    });
  }

  function offerNewSession() {
    if (editor.gone) return;
    term.write('\r\n[The session has ended. Press Enter to start a new one.]\r\n');
    const waitForEnter = term.onData((data) => {
      if (data.includes('\r')) {
        waitForEnter.dispose();
        term.reset();
        editor.keys = '';
        window.quelmarPage.ended = false;
        start();
      }
    });
  }

  // Leaving the page: the pending read gets the end of the input, so that
  // the session's end-of-run step completes the group storage, and what
  // is written is persisted as far as the browser lets it.
  function endInput() {
    editor.gone = true;
    if (editor.read) {
      const r = editor.read;
      editor.read = null;
      r.resolve('X');
    }
  }
  window.addEventListener('pagehide', () => {
    endInput();
    // Only lines not yet stored: as at a terminal, a visit that added
    // nothing leaves the history as another tab may have written it.
    if (historySaving !== null) saveHistory();
  });

  function feed(lines) {
    const fed = { lines, at: 0 };
    window.quelmarPage.fed = fed;
    if (editor.read) {
      const r = editor.read;
      editor.read = null;
      r.resolve(fed.at < lines.length ? 'T' + lines[fed.at++] : 'X');
    }
  }

  // ---- The files panel.

  const panel = {
    list: document.getElementById('file-list'),
    report: document.getElementById('file-report'),
    upload: document.getElementById('upload'),
    drop: document.getElementById('files'),
  };

  function say(text) {
    panel.report.textContent = text;
  }

  function fileNames() {
    const fs = editor.module.FS;
    return fs.readdir(FOLDER).filter((n) => n !== '.' && n !== '..' && !n.startsWith('.'))
      .filter((n) => fs.isFile(fs.stat(FOLDER + '/' + n).mode)).sort();
  }

  function download(name, bytes, type) {
    const url = URL.createObjectURL(new Blob([bytes], { type }));
    const a = document.createElement('a');
    a.href = url;
    a.download = name;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 1000);
  }

  function button(text, label, action) {
    const b = document.createElement('button');
    b.type = 'button';
    b.textContent = text;
    b.setAttribute('aria-label', label);
    b.addEventListener('click', action);
    return b;
  }

  function showFiles() {
    const m = editor.module;
    if (!m) return;
    const body = panel.list.tBodies[0];
    body.replaceChildren();
    for (const name of fileNames()) {
      const path = FOLDER + '/' + name;
      const row = body.insertRow();
      row.insertCell().textContent = name;
      row.insertCell().textContent = String(m.FS.stat(path).size);
      const actions = row.insertCell();
      actions.append(button('Download', 'Download ' + name, () => {
        download(name, m.FS.readFile(path), 'application/octet-stream');
      }));
      if (/\.MAT$/i.test(name)) {
        actions.append(button('CSV', 'Download ' + name + ' as CSV', () => {
          const reply = callString(m, '_quelmar_export_csv', [name]);
          const cut = reply.indexOf('\n');
          if (reply.slice(0, cut) !== '0') {
            say(reply.slice(cut + 1));
            return;
          }
          download(name.replace(/\.MAT$/i, '.csv'), reply.slice(cut + 1), 'text/csv');
        }));
      }
      actions.append(button('Rename', 'Rename ' + name, () => {
        const to = window.prompt('Rename ' + name + ' to:', name);
        if (!to || to === name) return;
        if (to.includes('/') || to.startsWith('.')) {
          say('A file name here has no folder and does not start with a point.');
          return;
        }
        const target = FOLDER + '/' + to;
        if (exists(target) && !window.confirm(to + ' exists. Replace it?')) return;
        m.FS.rename(path, target);
        say('Renamed ' + name + ' to ' + to + '.');
        syncFiles();
      }));
      actions.append(button('Delete', 'Delete ' + name, () => {
        if (!window.confirm('Delete ' + name + '?')) return;
        m.FS.unlink(path);
        say('Deleted ' + name + '.');
        syncFiles();
      }));
    }
  }

  function exists(path) {
    try {
      editor.module.FS.stat(path);
      return true;
    } catch (e) {
      return false;
    }
  }

  // A table goes through the program's importer into NAME.MAT; any other
  // file is stored as it is. Nothing is replaced without asking.
  async function uploadFile(file) {
    const m = editor.module;
    const bytes = new Uint8Array(await file.arrayBuffer());
    if (/\.(csv|txt|mtx)$/i.test(file.name)) {
      const source = UPLOADS + '/' + file.name;
      m.FS.writeFile(source, bytes);
      const target = callString(m, '_quelmar_import_target', [source]);
      let force = 0;
      if (target !== '' && exists(FOLDER + '/' + target)) {
        if (!window.confirm(target + ' exists. Replace it?')) {
          m.FS.unlink(source);
          return;
        }
        force = 1;
      }
      const reply = callString(m, '_quelmar_import', [source, force]);
      m.FS.unlink(source);
      // The report names the upload as the user knows it, without the
      // page's folder for uploads.
      say(reply.slice(reply.indexOf('\n') + 1).split(UPLOADS + '/').join(''));
    } else {
      if (file.name.includes('/') || file.name.startsWith('.')) return;
      const target = FOLDER + '/' + file.name;
      if (exists(target) && !window.confirm(file.name + ' exists. Replace it?')) return;
      m.FS.writeFile(target, bytes);
      say('Stored ' + file.name + ' (' + bytes.length + ' bytes).');
    }
    await syncFiles();
  }

  async function uploadAll(files) {
    for (const file of files) {
      try {
        await uploadFile(file);
      } catch (e) {
        say(file.name + ' could not be stored: ' + e);
      }
    }
  }

  panel.upload.addEventListener('change', () => {
    uploadAll(Array.from(panel.upload.files)).then(() => { panel.upload.value = ''; });
  });
  panel.drop.addEventListener('dragover', (e) => { e.preventDefault(); });
  panel.drop.addEventListener('drop', (e) => {
    e.preventDefault();
    uploadAll(Array.from(e.dataTransfer.files));
  });

  // ---- The workspace panel: the matrices as the program lists them at
  // each "Command: ", and the picture of one, drawn by the program.

  const shelf = {
    list: document.getElementById('matrix-list'),
    empty: document.getElementById('workspace-empty'),
    figure: document.getElementById('picture'),
    caption: document.getElementById('picture-caption'),
    download: document.getElementById('picture-download'),
    // The picture lives in a shadow root, so that its style sheet and ids
    // stay its own and the page's styles do not reach it.
    view: document.getElementById('picture-view').attachShadow({ mode: 'open' }),
    matrices: [],
    listing: null,  // the list to draw, when not the program's (null)
    chosen: null,   // the name of the matrix shown
    svg: '',        // its picture as the program wrote it
    made: false,    // a matrix was made since the panel was last drawn
    drawing: null,
  };

  // Called at every "Command: ": the workspace may have changed. Lines fed
  // or typed ahead are answered without the program pausing, so the panel
  // is drawn once the page runs again, and only then does it ask the
  // program for the list (listing it at every command would cost a fed
  // job dearly). listing is given only when the session has ended.
  function noteWorkspace(made, listing) {
    shelf.listing = listing === undefined ? null : listing;
    shelf.made = shelf.made || made;
    if (shelf.drawing === null) shelf.drawing = setTimeout(drawWorkspace, 0);
  }

  function kindText(m) {
    if (m.kind === 'eigenvectors') return 'eigenvectors of ' + m.of;
    if (m.kind === 'reduced') return 'reduced matrix of ' + m.of;
    return 'matrix';
  }

  function drawWorkspace() {
    shelf.drawing = null;
    const m = editor.module;
    const listing = shelf.listing !== null ? shelf.listing
      : m ? callString(m, '_quelmar_workspace', []) : '[]';
    try {
      shelf.matrices = JSON.parse(listing);
    } catch (e) {
      shelf.matrices = [];
    }
    const names = shelf.matrices.map((m) => m.name);
    // The newest after a command that made one; else the one chosen, while
    // it is there.
    if (shelf.made && names.length > 0) shelf.chosen = names[0];
    else if (!names.includes(shelf.chosen)) shelf.chosen = null;
    shelf.made = false;
    const focused = document.activeElement && shelf.list.contains(document.activeElement)
      ? document.activeElement.dataset.name : null;
    shelf.list.replaceChildren(...shelf.matrices.map((m) => {
      const item = document.createElement('li');
      const b = document.createElement('button');
      b.type = 'button';
      b.dataset.name = m.name;
      b.textContent = m.name + ' \u2014 ' + m.rows + ' \u00d7 ' + m.cols + ', ' + kindText(m);
      b.setAttribute('aria-current', m.name === shelf.chosen ? 'true' : 'false');
      b.addEventListener('click', () => choose(m.name));
      item.append(b);
      return item;
    }));
    shelf.empty.hidden = names.length > 0;
    if (focused !== null) {
      const again = shelf.list.querySelector('button[data-name="' + CSS.escape(focused) + '"]');
      if (again) again.focus();
    }
    showPicture();
  }

  function choose(name) {
    shelf.chosen = name;
    for (const b of shelf.list.querySelectorAll('button')) {
      b.setAttribute('aria-current', b.dataset.name === name ? 'true' : 'false');
    }
    showPicture();
  }

  // The elements and attributes the program's writer uses: anything else
  // (a script, an event handler, a link) is dropped, though the writer
  // never writes it, so that nothing in a picture can run.
  const PICTURE_ELEMENTS = new Set(['svg', 'style', 'defs', 'pattern', 'clipPath', 'rect',
    'line', 'circle', 'text', 'title']);
  function cleanPicture(node) {
    for (const child of Array.from(node.children)) {
      if (!PICTURE_ELEMENTS.has(child.localName) || child.namespaceURI !== 'http://www.w3.org/2000/svg') {
        child.remove();
        continue;
      }
      for (const a of Array.from(child.attributes)) {
        if (/^on/i.test(a.name) || /href$/i.test(a.localName)) child.removeAttribute(a.name);
      }
      cleanPicture(child);
    }
  }

  function showPicture() {
    const m = editor.module;
    const svg = m && shelf.chosen !== null ? callString(m, '_quelmar_picture', [shelf.chosen]) : '';
    if (svg === shelf.svg) return;
    shelf.svg = svg;
    if (svg === '') {
      shelf.figure.hidden = true;
      shelf.view.replaceChildren();
      return;
    }
    // Parsed as XML, never as HTML, and put in as elements.
    const doc = new DOMParser().parseFromString(svg, 'image/svg+xml');
    const root = doc.documentElement;
    if (root.localName !== 'svg' || doc.getElementsByTagName('parsererror').length > 0) return;
    root.removeAttribute('onload');
    cleanPicture(root);
    const title = root.querySelector('text.t');
    const label = title ? title.textContent : shelf.chosen;
    root.setAttribute('role', 'img');
    root.setAttribute('aria-label', label);
    const style = document.createElement('style');
    style.textContent = 'svg { display: block; max-width: 100%; height: auto; }';
    shelf.view.replaceChildren(style, document.importNode(root, true));
    shelf.caption.textContent = label;
    shelf.download.setAttribute('aria-label', 'Download the picture of ' + shelf.chosen + ' as SVG');
    shelf.figure.hidden = false;
  }

  // The terminal keeps Tab for completion: Alt+W reaches the list from
  // it, Up and Down move in the list, and Escape anywhere in the panel
  // goes back.
  term.attachCustomKeyEventHandler((e) => {
    if (!(e.altKey && !e.ctrlKey && !e.metaKey && e.code === 'KeyW')) return true;
    if (e.type === 'keydown') {
      e.preventDefault();
      const b = shelf.list.querySelector('button[aria-current="true"]') || shelf.list.querySelector('button');
      if (b) b.focus();
    }
    return false;
  });
  document.getElementById('workspace').addEventListener('keydown', (e) => {
    const buttons = Array.from(shelf.list.querySelectorAll('button'));
    const at = buttons.indexOf(document.activeElement);
    if (e.key === 'Escape') {
      term.focus();
    } else if ((e.key === 'ArrowDown' || e.key === 'ArrowUp') && at >= 0) {
      const to = buttons[at + (e.key === 'ArrowDown' ? 1 : -1)];
      if (to) to.focus();
    } else {
      return;
    }
    e.preventDefault();
  });

  // The bytes the program wrote, as --export writes them to a file.
  shelf.download.addEventListener('click', () => {
    if (shelf.svg === '') return;
    download(shelf.chosen + '.svg', encoder.encode(shelf.svg), 'image/svg+xml');
  });

  // For the tests and the benchmark: the module, how many lines the
  // program has asked for, the end of the input, whether the session has
  // ended, and (when window.quelmarRecording is set before the page
  // loads) every byte the program wrote, prompts included; when the first
  // prompt came (ms from the start of the page's loading); lines fed to
  // the console without the line editor ({lines, at}, then the end of the
  // input) and output not drawn (quiet); how many times the folder was
  // stored.
  function record(bytes) {
    if (window.quelmarRecording) window.quelmarPage.output.push(decoder.decode(bytes));
  }
  window.quelmarPage = {
    module: null, waiting: 0, ended: false, output: [], term, endInput, feed,
    pendingKeys: () => editor.keys.length,
    firstPrompt: null, fed: null, quiet: false, syncs: 0,
    syncFiles: () => syncFiles(),
  };
  start();
  term.focus();
})();
