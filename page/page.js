// The page: each tool on its own xterm.js terminal of 80 x 25 cells, each
// run in a fresh worker (tool_worker.js) with a fresh instance of its
// module, so that a tool that has ended starts again without a reload and
// a long listing never holds up the page. Keys go to the tool as the bytes
// xterm.js or a key bar sends; blockmap's files live in the worker's memory
// file system: a listing picked or dropped is put there, and its name is
// typed at the first prompt; the files the tool wrote are offered as soon as
// they stand whole.
import { Terminal } from './xterm.mjs';
import { safeName, textPieces } from './cp437.js';

// The PC text palette, in the terminal's ANSI order (black, red, green,
// brown, blue, magenta, cyan, light grey, then the bright ones).
const pcPalette = {
  black: '#000000', red: '#aa0000', green: '#00aa00', yellow: '#aa5500',
  blue: '#0000aa', magenta: '#aa00aa', cyan: '#00aaaa', white: '#aaaaaa',
  brightBlack: '#555555', brightRed: '#ff5555', brightGreen: '#55ff55', brightYellow: '#ffff55',
  brightBlue: '#5555ff', brightMagenta: '#ff55ff', brightCyan: '#55ffff', brightWhite: '#ffffff',
  foreground: '#aaaaaa', background: '#000000', cursor: '#aaaaaa', cursorAccent: '#000000',
};

const folder = '/dateien';  // the tool's working folder in its file system
const encoder = new TextEncoder();
const minimumFontSize = 6;
// The rows that scrolled off a tool's screen, kept above it to scroll back
// to (as many as console/web's PageTerminal sends).
const scrollbackRows = 5000;
// Side by side only where each terminal still gets letters of this size.
const sideBySideFontSize = 14;

// Where the tools' files are: beside the page, or given by a page that
// holds them itself (the single file sets window.drivetoolsAssets).
// Each fetched once, so that a tool starts again without the server.
function fetchedScript(file) {
  return fetch(new URL(file, import.meta.url)).then((r) => r.blob())
    .then((b) => URL.createObjectURL(new Blob([b], { type: 'text/javascript' })));
}
const assets = window.drivetoolsAssets ?? {
  worker: fetchedScript('tool_worker.js'),
  modules: { ratix: fetchedScript('ratix.js'), blockmap: fetchedScript('blockmap.js') },
  cp437: fetchedScript('cp437.js'),
  wasm: (name) => fetch(new URL(`${name}.wasm`, import.meta.url)).then((r) => r.arrayBuffer()),
};

// The keys of each bar: label, the bytes a keyboard sends, a name for
// screen readers where the label is a sign.
const keyBars = {
  ratix: [
    ['Übernahme (F1)', '\x1bOP'], ['↑', '\x1b[A', 'Pfeil hoch'], ['↓', '\x1b[B', 'Pfeil runter'],
    ['Enter', '\r'], ['Esc', '\x1b'], ['⌫', '\x7f', 'Rückschritt'], ['Abbrechen (Strg+C)', '\x03'],
  ],
  blockmap: [['Enter', '\r'], ['Listing-Ende (Strg+Z)', '\x1a'], ['Abbrechen (Strg+C)', '\x03']],
};

function notice(text) {
  document.getElementById('notice').textContent = text;
}

// xterm.js 6 brings its scroll bar up to date on every line that scrolls,
// which costs more than taking in the line: 5,000 rows pushed into the
// scrollback took 35 ms on the page's thread, 20 without it. The scroll bar
// is drawn once a frame, so it is brought up to date once a frame. A later
// xterm.js without these members keeps its own way.
function syncScrollBarOncePerFrame(term) {
  const viewport = term._core?._viewport;
  const renderer = viewport?._renderService;
  if (typeof viewport?._sync !== 'function' || typeof renderer?.addRefreshCallback !== 'function') return;
  const sync = viewport._sync;
  let queued = false;
  viewport._sync = function syncLater(...args) {
    // With a row given it is the frame's own sync, or a jump to that row.
    if (args.length > 0) return sync.apply(this, args);
    if (queued) return undefined;
    queued = true;
    renderer.addRefreshCallback(() => {
      queued = false;
      sync.call(this);
    });
    return undefined;
  };
}

class ToolPanel {
  constructor(name) {
    this.name = name;
    this.section = document.getElementById(name);
    this.screenBox = this.section.querySelector('.screen');
    this.stateText = this.section.querySelector('.state');
    this.restartButton = this.section.querySelector('.restart');
    this.reports = this.section.querySelector('.reports');
    this.listings = new Map();  // name -> File, kept for every later start
    this.runs = 0;
    this.running = false;
    this.ready = false;
    this.exitCode = null;
    this.worker = null;
    this.awaitsKey = false;
    this.held = null;  // what the tool sent that waits for its screen to be drawn (deliver)
    this.term = new Terminal({
      cols: 80, rows: 25, scrollback: scrollbackRows, theme: pcPalette, cursorBlink: true, screenReaderMode: true,
      fontFamily: '"DejaVu Sans Mono", "Liberation Mono", Consolas, monospace', fontSize: 16,
    });
    this.term.open(this.screenBox);
    syncScrollBarOncePerFrame(this.term);
    this.term.textarea.setAttribute('aria-label', `${name}, Terminal`);
    this.term.element.setAttribute('aria-label', `${name}, Bildschirm`);
    this.term.onData((data) => this.type(encoder.encode(data)));
    this.takeInsertedText();
    this.term.textarea.addEventListener('focus', () => this.term.element.classList.add('focus'));
    this.term.textarea.addEventListener('blur', () => this.term.element.classList.remove('focus'));
    // The wheel scrolls back through the rows kept above the screen; it sends
    // the tool no key. xterm.js would turn it into cursor keys only on a
    // screen without scrollback: the alternate one, which the tools never use.
    this.term.attachCustomWheelEventHandler(() => this.term.buffer.active.type === 'normal');
    this.term.attachCustomKeyEventHandler((e) => this.keyForTerminal(e));
    // A tap on the terminal brings up the on-screen keyboard.
    this.screenBox.addEventListener('click', () => this.term.focus());
    this.scrollByTouch();
    this.restartButton.addEventListener('click', () => this.start());
    this.keys = this.section.querySelector('.keys');
    for (const [label, bytes, spoken] of keyBars[name]) this.addKey(label, () => this.type(encoder.encode(bytes)), spoken);
    this.compiled = assets.wasm(name).then((b) => WebAssembly.compile(b));
  }

  // Text that an on-screen keyboard (or dictation) inserts comes as an input
  // event with no key of its own, which xterm.js in screen reader mode leaves
  // alone; text typed on a keyboard came as its key already.
  takeInsertedText() {
    const area = this.term.textarea;
    let typedByKey = false;
    area.addEventListener('keydown', (e) => {
      typedByKey = e.key !== 'Unidentified' && e.key !== 'Process' && e.keyCode !== 229;
    }, true);
    area.addEventListener('input', (e) => {
      if (e.inputType === 'insertText' && e.data && !typedByKey && !e.isComposing) {
        this.type(encoder.encode(e.data));
        area.value = '';
      }
      typedByKey = false;
    });
  }

  // A finger drawn up or down over the terminal scrolls through the rows
  // kept above the screen, a row for each row's height, as the wheel does;
  // xterm.js leaves touch alone. Sideways it does nothing.
  scrollByTouch() {
    let lastY = null;
    let moved = 0;
    this.screenBox.addEventListener('touchstart', (e) => {
      lastY = e.touches.length === 1 ? e.touches[0].clientY : null;
      moved = 0;
    }, { passive: true });
    this.screenBox.addEventListener('touchmove', (e) => {
      if (lastY === null || e.touches.length !== 1) return;
      const y = e.touches[0].clientY;
      moved += y - lastY;
      lastY = y;
      const rowHeight = this.term.element.querySelector('.xterm-screen').offsetHeight / this.term.rows;
      const rows = Math.trunc(moved / rowHeight);
      if (rows !== 0) {
        this.term.scrollLines(-rows);
        moved -= rows * rowHeight;
      }
    }, { passive: true });
  }

  addKey(label, act, spoken) {
    const key = document.createElement('button');
    key.type = 'button';
    key.textContent = label;
    if (spoken) key.setAttribute('aria-label', spoken);
    // A key of the bar leaves the focus where it is: on a tablet the
    // on-screen keyboard stays up.
    key.addEventListener('mousedown', (e) => e.preventDefault());
    key.addEventListener('click', act);
    this.keys.append(key);
    return key;
  }

  // false: xterm.js leaves the key to the browser.
  keyForTerminal(e) {
    if (e.type !== 'keydown') return true;
    // Tab leaves the terminal (no keyboard trap); Ctrl-I types a tab.
    if (e.key === 'Tab' && !e.ctrlKey && !e.altKey && !e.metaKey) return false;
    // Ctrl-C with text selected copies it; the tool runs on.
    if (e.ctrlKey && !e.altKey && (e.key === 'c' || e.key === 'C') && this.term.hasSelection()) {
      copyText(this.term.getSelection());
      e.preventDefault();
      return false;
    }
    return true;
  }

  async start() {
    this.runs += 1;
    this.worker?.terminate();
    this.running = true;
    this.ready = false;
    this.exitCode = null;
    this.restartButton.hidden = true;
    this.stateText.textContent = 'läuft';
    this.term.reset();
    this.held = null;
    this.files = [];
    this.awaitKey(false);
    const run = this.runs;
    const [compiled, workerUrl, moduleUrl, cp437Url] = await Promise.all([this.compiled, assets.worker,
      assets.modules[this.name], assets.cp437]);
    if (run !== this.runs) return;  // started again meanwhile
    const worker = new Worker(workerUrl, { type: 'module' });
    this.worker = worker;
    worker.onmessage = ({ data }) => {
      if (worker !== this.worker) return;
      if (data.type === 'output') this.deliver(() => this.term.write(data.bytes), data.behind);
      else if (data.type === 'ready') this.ready = true;
      else if (data.type === 'files') this.deliver(() => this.showFiles(data.files), true);
      else if (data.type === 'awaitsKey') this.deliver(() => this.awaitKey(true), false);
      else if (data.type === 'exit') {
        worker.terminate();
        // The end is told only once xterm.js has taken in every byte the
        // tool wrote: an empty write's callback comes after all earlier ones.
        this.deliver(() => this.term.write('', () => this.ended(worker, data.code)), false);
      } else if (data.type === 'error') console.error(`${this.name}: ${data.message}`);
    };
    worker.onerror = (e) => console.error(`${this.name}: ${e.message}`);
    worker.postMessage({
      type: 'start', name: this.name, moduleUrl, cp437Url, wasm: compiled, folder,
      listings: [...this.listings],
    });
  }

  // What the tool sent, done in the order it came. The rows that scrolled
  // off come after the screen they left: they, the files and all that
  // follows wait until that screen is drawn, so that a long report's screen
  // does not wait for its thousands of rows, nor for its file's download.
  deliver(action, afterTheScreen) {
    if (this.held !== null) {
      this.held.push(action);
    } else if (!afterTheScreen) {
      action();
    } else {
      const held = [action];
      this.held = held;
      this.term.write('', () => requestAnimationFrame(() => {
        if (this.held !== held) return;  // started again meanwhile
        this.held = null;
        for (const a of held) a();
      }));
    }
  }

  // Bytes as typed, to the running tool.
  type(bytes) {
    if (!this.running || this.worker === null) return;
    this.worker.postMessage({ type: 'input', bytes });
  }

  // The text of the screen's row with the cursor, up to the cursor.
  beforeCursor() {
    const buffer = this.term.buffer.active;
    return buffer.getLine(buffer.baseY + buffer.cursorY).translateToString(false, 0, buffer.cursorX);
  }

  // A listing put into the tool's files under a name the tool can be given;
  // the name is typed only at the first prompt, where it is asked for.
  addListing(file) {
    const name = safeName(file.name);
    this.listings.set(name, file);
    const said = name === file.name ? '' : `»${file.name}« heißt hier »${name}«: Codeseite 437 hat nicht jedes Zeichen. `;
    if (!this.running || !this.ready) {
      notice(`${said}${name} liegt für den nächsten Start bereit.`);
      return;
    }
    this.worker.postMessage({ type: 'put', name, file });
    if (this.beforeCursor() === 'Filenamen angeben: ') {
      notice(said);
      this.type(encoder.encode(`${name}\r`));
    } else {
      notice(`${said}${name} liegt bereit: bei »Filenamen angeben:« den Namen tippen.`);
    }
    this.term.focus();
  }

  ended(worker, code) {
    if (worker !== this.worker) return;
    this.running = false;
    this.exitCode = code;
    this.stateText.textContent = `beendet, Exitcode ${code}`;
    this.restartButton.hidden = false;
    this.awaitKey(false);
  }

  // The files the tool wrote, as downloads and as text, and while the tool
  // waits for its closing key the hint that a key ends it.
  showFiles(files) {
    if (!this.reports) return;  // ratix writes no files
    const shown = [];
    if (this.awaitsKey && this.running) {
      const hint = document.createElement('p');
      hint.className = 'report-hint';
      hint.textContent = 'Der Bericht steht. Eine Taste (oder »Beenden«) beendet blockmap.';
      shown.push(hint);
    }
    for (const [name, bytes, pieces] of files) {
      const link = document.createElement('a');
      link.href = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
      link.download = name;
      link.textContent = `${name} herunterladen (${bytes.length} Bytes)`;
      const text = document.createElement('div');
      text.className = 'report-text';
      text.tabIndex = 0;
      text.setAttribute('role', 'document');
      text.setAttribute('aria-label', name);
      if (pieces) {
        showText(text, pieces);
        shown.push(link, text);
      } else {
        // Megabytes of text cost memory and time: made when asked for.
        const ask = document.createElement('button');
        ask.type = 'button';
        ask.textContent = `${name} als Text zeigen`;
        ask.addEventListener('click', () => {
          ask.replaceWith(text);
          showText(text, textPieces(bytes, 200));
          text.focus();
        });
        shown.push(link, ask);
      }
    }
    for (const old of this.reports.querySelectorAll('a')) URL.revokeObjectURL(old.href);
    this.reports.replaceChildren(...shown);
    this.files = files;
  }

  awaitKey(awaits) {
    this.awaitsKey = awaits;
    if (this.endKey) this.endKey.disabled = !awaits;
    this.showFiles(this.files ?? []);
  }

  // The font size at which the 80 x 25 cells fill the box, found by
  // measuring, as fonts differ.
  fit() {
    const box = this.screenBox;
    const width = box.clientWidth - 8;
    const height = box.clientHeight - 8;
    const screen = this.term.element.querySelector('.xterm-screen');
    if (width <= 0 || height <= 0 || !screen) return this.term.options.fontSize;
    let size = this.term.options.fontSize;
    for (let i = 0; i < 4; i += 1) {
      const next = Math.max(minimumFontSize, Math.floor(size * Math.min(width / screen.offsetWidth, height / screen.offsetHeight) * 4) / 4);
      if (next === size) break;
      size = next;
      this.term.options.fontSize = size;
    }
    while (size > minimumFontSize && (screen.offsetWidth > width || screen.offsetHeight > height)) {
      size -= 0.25;
      this.term.options.fontSize = size;
    }
    return size;
  }
}

// Text of any length into the box, in its pieces of a few hundred lines:
// the pieces off the screen are not laid out (content-visibility), and they
// are added a batch a task, so that a report of megabytes holds up no task
// long.
function showText(box, pieces) {
  const piecesATask = 50;
  let next = 0;
  const addSome = () => {
    if (!box.isConnected && next > 0) return;  // replaced meanwhile
    const batch = document.createDocumentFragment();
    for (const text of pieces.slice(next, next + piecesATask)) {
      const piece = document.createElement('pre');
      piece.textContent = text;
      batch.append(piece);
    }
    next += piecesATask;
    box.append(batch);
    if (next < pieces.length) setTimeout(addSome, 0);
    else box.dataset.whole = '';
  };
  addSome();
}

// The text to the clipboard; where the page may not write it (no secure
// context), through a selection and the copy command.
async function copyText(text) {
  try {
    await navigator.clipboard.writeText(text);
  } catch {
    const area = document.createElement('textarea');
    area.value = text;
    document.body.append(area);
    area.select();
    document.execCommand('copy');
    area.remove();
  }
}

// ratix's result as the lines its script use prints: the measured fraction
// (the differences of the readings) and the approximation on the panel.
function ratixResult(term) {
  const buffer = term.buffer.active;
  const row = (r) => buffer.getLine(buffer.baseY + r - 1).translateToString(false);
  // A field's reading, decimal or $ hexadecimal, up to the next label.
  const reading = (text) => {
    const t = text.trim().split(/\s+/)[0];
    const negative = t.startsWith('-');
    const digits = negative ? t.slice(1) : t;
    const value = digits.startsWith('$') ? BigInt(`0x${digits.slice(1)}`) : BigInt(digits);
    return negative ? -value : value;
  };
  if (!row(20).slice(49).startsWith('Funktions-Taste für Übernahme')) return null;
  const lines = [];
  try {
    if (row(10).startsWith('    Zähler1')) {
      const z = [reading(row(10).slice(24, 44)), reading(row(10).slice(64))];
      const n = [reading(row(12).slice(24, 44)), reading(row(12).slice(64))];
      lines.push(`${z[0] - z[1]}/${n[0] - n[1]} ${row(11).slice(34).trim()}`);
    }
  } catch {
    // readings the page cannot read back: the approximation alone
  }
  const values = row(15).split('----------')[1]?.trimEnd() ?? '';
  lines.push(`${row(14).trim()}/${row(16).trim()}${values}`);
  return `${lines.join('\n')}\n`;
}

const panels = { ratix: new ToolPanel('ratix'), blockmap: new ToolPanel('blockmap') };
const { ratix, blockmap } = panels;
const copyKey = ratix.addKey('Ergebnis kopieren', () => {
  const text = ratixResult(ratix.term);
  if (text === null) {
    notice('Kein Ergebnis auf dem Schirm.');
    return;
  }
  copyText(text);
  notice('Ergebnis kopiert.');
  ratix.copied = text;
});
copyKey.classList.add('copy');
blockmap.endKey = blockmap.addKey('Beenden', () => blockmap.type(encoder.encode('\r')));
blockmap.endKey.disabled = true;

function acceptListings(panel) {
  const picker = panel.section.querySelector('.listing');
  picker.addEventListener('change', () => {
    if (picker.files.length > 0) panel.addListing(picker.files[0]);
    picker.value = '';
  });
  const section = panel.section;
  section.addEventListener('dragover', (e) => {
    e.preventDefault();
    section.classList.add('dragging');
  });
  section.addEventListener('dragleave', () => section.classList.remove('dragging'));
  section.addEventListener('drop', (e) => {
    e.preventDefault();
    section.classList.remove('dragging');
    if (e.dataTransfer.files.length > 0) panel.addListing(e.dataTransfer.files[0]);
  });
}
acceptListings(blockmap);

// One tool at a time on tabs, or both side by side where both fit whole;
// the visible tool has the focus.
let shown = 'ratix';
let sideBySide = false;
function layout() {
  document.body.classList.add('side');
  for (const p of Object.values(panels)) p.section.hidden = false;
  sideBySide = Math.min(ratix.fit(), blockmap.fit()) >= sideBySideFontSize;
  if (!sideBySide) {
    document.body.classList.remove('side');
    for (const p of Object.values(panels)) p.section.hidden = p.name !== shown;
    panels[shown].fit();
  }
}

function show(name, focus = true) {
  shown = name;
  for (const p of Object.values(panels)) {
    const tab = document.getElementById(`tab-${p.name}`);
    tab.setAttribute('aria-selected', String(p.name === name));
    tab.tabIndex = p.name === name ? 0 : -1;
  }
  layout();
  if (focus) panels[name].term.focus();
}

for (const p of Object.values(panels)) {
  const tab = document.getElementById(`tab-${p.name}`);
  tab.addEventListener('click', () => show(p.name));
  tab.addEventListener('keydown', (e) => {
    if (e.key !== 'ArrowLeft' && e.key !== 'ArrowRight') return;
    const other = p.name === 'ratix' ? 'blockmap' : 'ratix';
    show(other, false);
    document.getElementById(`tab-${other}`).focus();
  });
}

let layoutPending = false;
function relayout() {
  if (layoutPending) return;
  layoutPending = true;
  requestAnimationFrame(() => {
    layoutPending = false;
    layout();
  });
}
window.addEventListener('resize', relayout);
window.visualViewport?.addEventListener('resize', relayout);
document.fonts?.ready.then(relayout);

// Served, the page keeps its files for a visit without the network; the
// single file has them inside.
if (!window.drivetoolsAssets && 'serviceWorker' in navigator && location.protocol.startsWith('http')) {
  navigator.serviceWorker.register('sw.js').catch((error) => console.error(`service worker: ${error.message}`));
}

// For the page's tests, and for a look from the browser's console.
window.drivetools = { ratix, blockmap, show, layout, get sideBySide() { return sideBySide; } };
show('ratix');
ratix.start();
blockmap.start();
