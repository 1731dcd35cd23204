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

const cases = [
  // The one the order went wrong with: a number used again.
  ['DUP2.TXT', Buffer.from(':1\r\nab\r\n:1\r\ncd\r\n')],
  ['hubtisch.txt', fs.readFileSync(path.join(root, 'examples/hubtisch.txt'))],
  ['RUND70.TXT', roundListing(70)],
  // More rows leave the screen between two waits than the ring keeps.
  ['RUND400.TXT', roundListing(400)],
];

for (const [name, bytes] of cases) {
  test(`${name}: the report to the screen only, the screen and its scrollback as the native tool's output`, async () => {
    fs.writeFileSync(path.join(folder, name), bytes);
    const native = withoutBlankEnd(execFileSync(path.join(nativeBin, 'blockmap'), [], { cwd: folder, input: `${name}\n\n` })
      .toString('utf8').split('\n').map((l) => l.trimEnd()));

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
    // Above it, the rest: the whole report readable.
    assert.deepEqual(withoutBlankEnd(all), native, 'the scrollback and the screen');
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
      assert.deepEqual(withoutBlankEnd((await terminalLines()).all), native, 'the same lines, scrolled back');
    }
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => !window.drivetools.blockmap.running, { timeout: 10000 });
    assert.equal(await page.evaluate(() => window.drivetools.blockmap.exitCode), 0);
  });
}
