// One run of a tool, in a worker of its own, so that a long listing keeps
// the page's thread free. The page (page.js) starts a fresh worker for
// every run and talks to it in messages:
//   to the worker:   start { name, moduleUrl, cp437Url, wasm, folder, listings: [[name, File]] },
//                    input { bytes }, put { name, file }
//   from the worker: ready, output { bytes, behind (the rows that scrolled off, after their screen) },
//                    files { files: [[name, bytes, text pieces or null]] },
//                    awaitsKey (the tool waits for its closing key), exit { code }
// Messages are handled one after another, so that a listing put in place is
// there before the keys that follow it.
let module = null;
let listings = new Map();  // name -> { mtime, size } as put there
let offered = '';          // what the last files message held, to send only news
let textPieces = null;     // cp437.js's, for the files' text
const textAtOnce = 1 << 20;
const linesAPiece = 200;

async function put(FS, name, file) {
  const bytes = new Uint8Array(await file.arrayBuffer());
  FS.writeFile(name, bytes, { canOwn: true });
  const stat = FS.stat(name);
  listings.set(name, { mtime: stat.mtime.getTime(), size: stat.size });
}

// Every file in the folder that the tool wrote: the listings put there, as
// they were put, are left out.
function offerFiles(final) {
  const FS = module.FS;
  const files = [];
  let key = '';
  for (const name of FS.readdir('.')) {
    if (name === '.' || name === '..') continue;
    const stat = FS.stat(name);
    if (!FS.isFile(stat.mode)) continue;
    const listing = listings.get(name);
    if (listing && listing.mtime === stat.mtime.getTime() && listing.size === stat.size) continue;
    const bytes = FS.readFile(name);
    // A long file's text only when asked for (the page makes it then).
    files.push([name, bytes, bytes.length <= textAtOnce ? textPieces(bytes, linesAPiece) : null]);
    key += `${name}\0${stat.mtime.getTime()}\0${stat.size}\0`;
  }
  if (!final && key === offered) return;
  offered = key;
  postMessage({ type: 'files', files }, files.map(([, bytes]) => bytes.buffer));
}

async function start({ moduleUrl, cp437Url, wasm, folder, listings: given }) {
  const { default: createModule } = await import(moduleUrl);
  ({ textPieces } = await import(cp437Url));
  const files = [];
  for (const [name, file] of given) files.push([name, new Uint8Array(await file.arrayBuffer())]);
  const m = {
    arguments: [],
    pageInput: [],
    pageWake: null,
    pageOutput: (bytes, behind) => postMessage({ type: 'output', bytes, behind }, [bytes.buffer]),
    // The tool waits for any key: what it wrote stands whole.
    pageAwaitsKey: () => {
      offerFiles(false);
      postMessage({ type: 'awaitsKey' });
    },
    // The module comes from a blob: the wasm is given, never looked for.
    locateFile: (file) => file,
    instantiateWasm(imports, receive) {
      WebAssembly.instantiate(wasm, imports).then((instance) => receive(instance, wasm));
      return {};
    },
    preRun: [(mod) => {
      mod.FS.mkdir(folder);
      mod.FS.chdir(folder);
      for (const [name, bytes] of files) {
        mod.FS.writeFile(name, bytes, { canOwn: true });
        const stat = mod.FS.stat(name);
        listings.set(name, { mtime: stat.mtime.getTime(), size: stat.size });
      }
    }],
    print: (text) => console.log(text),
    printErr: (text) => console.error(text),
    onExit: (code) => {
      offerFiles(true);
      postMessage({ type: 'exit', code });
    },
  };
  module = m;
  const ready = await createModule(m);
  m.FS = ready.FS;
  postMessage({ type: 'ready' });
}

function input(bytes) {
  for (const b of bytes) module.pageInput.push(b);
  if (module.pageWake) module.pageWake();
}

let queue = Promise.resolve();
self.onmessage = ({ data }) => {
  queue = queue.then(async () => {
    if (data.type === 'start') await start(data);
    else if (data.type === 'input') input(data.bytes);
    else if (data.type === 'put') {
      await put(module.FS, data.name, data.file);
    }
  }).catch((error) => {
    // An unwinding exit is the tool's end, already told through onExit.
    if (error?.name !== 'ExitStatus') postMessage({ type: 'error', message: String(error?.stack ?? error) });
  });
};
