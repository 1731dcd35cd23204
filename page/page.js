// The page: each tool on its own xterm.js terminal of 80 x 25 cells, run in
// a fresh instance of its module for every start, so that a tool that has
// ended starts again without a reload. Keys go to the tool as the bytes
// xterm.js sends (page_terminal.js takes them); blockmap's files live in
// the instance's memory file system: a listing picked or dropped is put
// there under its own name, which is typed at the prompt, and the files the
// tool wrote there are offered as downloads when it ends.
import { Terminal } from './xterm.mjs';
import ratixModule from './ratix.js';
import blockmapModule from './blockmap.js';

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

class ToolPanel {
  constructor(name, createModule) {
    this.name = name;
    this.createModule = createModule;
    this.section = document.getElementById(name);
    this.stateText = this.section.querySelector('.state');
    this.restartButton = this.section.querySelector('.restart');
    this.reports = this.section.querySelector('.reports');
    this.listings = new Map();  // name -> bytes, kept for every later start
    this.runs = 0;
    this.running = false;
    this.exitCode = null;
    this.module = null;
    this.term = new Terminal({
      cols: 80, rows: 25, scrollback: 0, theme: pcPalette, cursorBlink: true,
      fontFamily: '"DejaVu Sans Mono", "Liberation Mono", Consolas, monospace', fontSize: 16,
    });
    this.term.open(this.section.querySelector('.screen'));
    this.term.onData((data) => this.type(encoder.encode(data)));
    this.restartButton.addEventListener('click', () => this.start());
    // Compiled once; every start instantiates it afresh.
    this.compiled = fetch(`${name}.wasm`).then((r) => r.arrayBuffer()).then((b) => WebAssembly.compile(b));
  }

  async start() {
    this.runs += 1;
    this.running = true;
    this.exitCode = null;
    this.restartButton.hidden = true;
    this.stateText.textContent = 'läuft';
    this.term.reset();
    this.term.focus();
    const compiled = await this.compiled;
    const panel = this;
    const module = {
      arguments: [],
      pageInput: [],
      pageWake: null,
      pageOutput: (bytes) => panel.term.write(bytes),
      instantiateWasm(imports, receive) {
        WebAssembly.instantiate(compiled, imports).then((instance) => receive(instance, compiled));
        return {};
      },
      preRun: [(m) => {
        m.FS.mkdir(folder);
        m.FS.chdir(folder);
        for (const [name, bytes] of panel.listings) m.FS.writeFile(name, bytes);
      }],
      print: (text) => console.log(`${panel.name}: ${text}`),
      printErr: (text) => console.error(`${panel.name}: ${text}`),
      // The end is told only once xterm.js has taken in every byte the tool
      // wrote: an empty write's callback comes after all earlier writes.
      onExit: (code) => panel.term.write('', () => panel.ended(module, code)),
    };
    this.module = module;
    this.createModule(module).then((m) => { module.FS = m.FS; });
  }

  // Bytes as typed, to the running tool; the tool's wait ends at once.
  type(bytes) {
    const module = this.module;
    if (!this.running || module === null) return;
    for (const b of bytes) module.pageInput.push(b);
    if (module.pageWake) module.pageWake();
  }

  // A listing put into the tool's files, and its name typed at the prompt.
  async addListing(file) {
    const bytes = new Uint8Array(await file.arrayBuffer());
    this.listings.set(file.name, bytes);
    if (!this.running || !this.module.FS) return;
    this.module.FS.writeFile(`${folder}/${file.name}`, bytes);
    this.type(encoder.encode(`${file.name}\r`));
    this.term.focus();
  }

  ended(module, code) {
    if (module !== this.module) return;
    this.running = false;
    this.exitCode = code;
    this.stateText.textContent = `beendet, Exitcode ${code}`;
    this.restartButton.hidden = false;
    this.offerFiles(module);
  }

  // Every file in the working folder that is not a listing put there as it was.
  offerFiles(module) {
    const FS = module.FS;
    if (!this.reports) return;  // ratix writes no files
    this.reports.replaceChildren();
    if (!FS) return;
    for (const name of FS.readdir(folder)) {
      if (name === '.' || name === '..') continue;
      const path = `${folder}/${name}`;
      if (!FS.isFile(FS.stat(path).mode)) continue;
      const bytes = FS.readFile(path);
      const put = this.listings.get(name);
      if (put && put.length === bytes.length && put.every((b, i) => b === bytes[i])) continue;
      const link = document.createElement('a');
      link.href = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
      link.download = name;
      link.textContent = `${name} herunterladen (${bytes.length} Bytes)`;
      this.reports.append(link);
    }
  }
}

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

const ratix = new ToolPanel('ratix', ratixModule);
const blockmap = new ToolPanel('blockmap', blockmapModule);
acceptListings(blockmap);
// For the page's tests, and for a look from the browser's console.
window.drivetools = { ratix, blockmap };
ratix.start();
blockmap.start();
