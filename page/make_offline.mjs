// After the page's folder is built: its service worker, with the build's
// version (a hash of every file) and the list of files to keep, and the
// single file beside the folder, with every file inside, that runs from a
// file: URL (a USB stick) where the folder's modules would be refused.
//   node make_offline.mjs PAGE_DIR SW_TEMPLATE SINGLE_FILE
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';

const [pageDir, template, singleFile] = process.argv.slice(2);
const names = fs.readdirSync(pageDir).filter((n) => n !== 'sw.js').sort();
const hash = crypto.createHash('sha256');
for (const name of names) hash.update(name).update(fs.readFileSync(path.join(pageDir, name)));
const version = hash.digest('hex').slice(0, 16);
fs.writeFileSync(path.join(pageDir, 'sw.js'), fs.readFileSync(template, 'utf8')
  .replace('@VERSION@', version).replace('@FILES@', JSON.stringify(['./', ...names])));

const text = (name) => fs.readFileSync(path.join(pageDir, name), 'utf8');
const files = {};
for (const name of ['page.js', 'xterm.mjs', 'cp437.js', 'tool_worker.js', 'ratix.js', 'blockmap.js']) files[name] = text(name);
for (const name of ['ratix.wasm', 'blockmap.wasm']) files[name] = fs.readFileSync(path.join(pageDir, name)).toString('base64');
// JSON inside a script element: no '<' may end it early.
const embedded = JSON.stringify(files).replace(/</g, '\\u003c');

const index = text('index.html');
const body = /<body>([\s\S]*)<\/body>/.exec(index)[1].replace(/<script>[\s\S]*?<\/script>\n?/g, '');
const icon = `data:image/svg+xml;base64,${fs.readFileSync(path.join(pageDir, 'icon.svg')).toString('base64')}`;
const loader = `
const files = JSON.parse(document.getElementById('drivetools-files').textContent);
const script = (source) => URL.createObjectURL(new Blob([source], { type: 'text/javascript' }));
// Under file: a worker and what it imports must come as data: URLs (blob:
// URLs of an opaque origin are refused there).
const inline = (source) => Promise.resolve(\`data:text/javascript;charset=utf-8,\${encodeURIComponent(source)}\`);
const xterm = script(files['xterm.mjs']);
const cp437 = script(files['cp437.js']);
window.drivetoolsAssets = {
  worker: inline(files['tool_worker.js']),
  modules: { ratix: inline(files['ratix.js']), blockmap: inline(files['blockmap.js']) },
  cp437: inline(files['cp437.js']),
  wasm: async (name) => Uint8Array.from(atob(files[\`\${name}.wasm\`]), (c) => c.charCodeAt(0)).buffer,
};
await import(script(files['page.js'].replace("from './xterm.mjs'", \`from '\${xterm}'\`)
  .replace("from './cp437.js'", \`from '\${cp437}'\`)));
`;
fs.writeFileSync(singleFile, `<!doctype html>
<html lang="de">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1, viewport-fit=cover">
<title>ratix und blockmap</title>
<link rel="icon" href="${icon}">
<style>
${text('xterm.css')}
${text('page.css')}
</style>
</head>
<body>${body}<script type="application/json" id="drivetools-files">${embedded}</script>
<script type="module">${loader}</script>
</body>
</html>
`);
