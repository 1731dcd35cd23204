// blockmap with the report file as the console (Enter alone at the second
// prompt): the screen shows each report line twice in turn, as the native
// tool does, and the whole report stays readable above the screen in the
// terminal's scrollback, equal to what the native tool writes to standard
// output; the wheel scrolls back to it and sends the tool nothing.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { freshRun, openPage, root, waitForText } from './browser.mjs';
import { nativeBin } from './ratix_screen.mjs';
import { fromCp437 } from '../cp437.js';

let session;
let page;
let folder;

before(async () => {
  session = await openPage();
  page = session.page;
  folder = fs.mkdtempSync(path.join(os.tmpdir(), 'report-on-screen-'));
});

after(async () => {
  await session?.close();
  if (folder) fs.rmSync(folder, { recursive: true, force: true });
});

// Blocks numbered round from 0 to 63, so that from the 65th on each number
// is used again.
function roundListing(blocks) {
  let text = '';
  for (let b = 0; b < blocks; b += 1) text += `:${b % 64} Teil ${b}\r\nG01 X${b}\r\n`;
  return Buffer.from(text);
}

// The lines of the page's terminal, the rows kept above the screen first,
// without trailing blanks, the blank rows at the end dropped.
async function terminalLines() {
  const lines = await page.evaluate(() => {
    const buffer = window.drivetools.blockmap.term.buffer.active;
    const all = [];
    for (let y = 0; y < buffer.length; y += 1) all.push(buffer.getLine(y).translateToString(true));
    return { all, baseY: buffer.baseY, viewportY: buffer.viewportY };
  });
  return lines;
}

const withoutBlankEnd = (lines) => {
  const kept = [...lines];
  while (kept.length > 0 && kept.at(-1) === '') kept.pop();
  return kept;
};

// The lines the console must show when it is the report file, from the
// report's lines as a named file holds them: the header and the line after
// it once (the name is typed on the screen already), every later line twice,
// each free number twice and each free row's line end twice.
function consoleAsReportFile(report) {
  const lines = fromCp437(report).split('\r\n').map((l) => l.trimEnd());
  const free = lines.indexOf(' Freie Blöcke:');
  const shown = lines.slice(0, 2);
  for (const line of lines.slice(2, free + 1)) shown.push(line, line);
  const rows = lines.slice(free + 1);
  rows.forEach((row, i) => {
    shown.push(row.match(/.{3}/g)?.flatMap((n) => [n, n]).join('') ?? '');
    if (i < rows.length - 1) shown.push('');
  });
  return withoutBlankEnd(shown);
}

const cases = [
  // The one the order went wrong with: a number used again.
  ['DUP2.TXT', Buffer.from(':1\r\nab\r\n:1\r\ncd\r\n')],
  ['hubtisch.txt', fs.readFileSync(path.join(root, 'examples/hubtisch.txt'))],
  ['RUND70.TXT', roundListing(70)],
  // More rows leave the screen between two waits than the ring keeps.
  ['RUND400.TXT', roundListing(400)],
  // Longer than the rows the page keeps above the screen: their last ones.
  ['RUND1000.TXT', roundListing(1000)],
];
const keptAbove = 5000;

for (const [name, bytes] of cases) {
  test(`${name}: the report to the screen only, the screen and its scrollback as the native tool's output`, async () => {
    fs.writeFileSync(path.join(folder, name), bytes);
    const native = withoutBlankEnd(execFileSync(path.join(nativeBin, 'blockmap'), [], { cwd: folder, input: `${name}\n\n` })
      .toString('utf8').split('\n').map((l) => l.trimEnd()));

    execFileSync(path.join(nativeBin, 'blockmap'), [name, 'REPORT.BLK'], { cwd: folder, stdio: 'ignore' });
    const byRule = consoleAsReportFile(fs.readFileSync(path.join(folder, 'REPORT.BLK')));
    assert.deepEqual(native.slice(native.indexOf(`File ${name}`)), byRule, 'the native tool against the rule');

    await freshRun(page, 'blockmap');
    await waitForText(page, 'blockmap', 1, 1, 'Filenamen angeben: ');
    await (await page.$('#blockmap .listing')).uploadFile(path.join(folder, name));
    await waitForText(page, 'blockmap', 1, 2, 'Ausgabefile angeben: ');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => window.drivetools.blockmap.awaitsKey, { timeout: 20000 });
    // The page's terminal has taken in every byte written before the wait.
    await page.evaluate(() => new Promise((resolve) => window.drivetools.blockmap.term.write('', resolve)));

    const { all, baseY } = await terminalLines();
    // The screen: the native output's last lines (from the report file's
    // name on, each report line twice in turn), down to the cursor's row.
    const screen = withoutBlankEnd(all.slice(baseY, baseY + 25));
    assert.ok(screen.length >= Math.min(native.length, 24), `${screen.length} rows of text on the screen`);
    assert.deepEqual(screen, native.slice(-screen.length), 'the screen');
    // Above it, the rest: the whole report readable, or as much of its end
    // as is kept.
    assert.ok(baseY <= keptAbove, `${baseY} rows above the screen`);
    const whole = withoutBlankEnd(all);
    if (native.length <= keptAbove + 24) assert.deepEqual(whole, native, 'the scrollback and the screen');
    else assert.deepEqual(whole, native.slice(-(keptAbove + screen.length)), 'the last rows, scrolled back to');
    assert.equal(await page.$$eval('#blockmap .reports a', (a) => a.length), 0, 'no file written');

    if (native.length > 25) {
      // The wheel scrolls back; the tool, waiting for any key to end, gets none.
      const box = await page.$eval('#blockmap .xterm-screen', (e) => {
        const r = e.getBoundingClientRect();
        return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
      });
      await page.evaluate(() => {
        const panel = window.drivetools.blockmap;
        const type = panel.type.bind(panel);
        panel.sent = [];
        panel.type = (b) => {
          panel.sent.push(...b);
          type(b);
        };
      });
      await page.mouse.move(box.x, box.y);
      await page.mouse.wheel({ deltaY: -600 });
      await page.waitForFunction(() => {
        const buffer = window.drivetools.blockmap.term.buffer.active;
        return buffer.viewportY < buffer.baseY;
      }, { timeout: 5000 });
      assert.deepEqual(await page.evaluate(() => window.drivetools.blockmap.sent), [], 'bytes to blockmap');
      assert.equal(await page.evaluate(() => window.drivetools.blockmap.running), true, 'blockmap waits on');
      assert.deepEqual(withoutBlankEnd((await terminalLines()).all), whole, 'the same lines, scrolled back');
    }
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => !window.drivetools.blockmap.running, { timeout: 10000 });
    assert.equal(await page.evaluate(() => window.drivetools.blockmap.exitCode), 0);
  });
}
