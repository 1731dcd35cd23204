// The page's blockmap on a 1 MB listing: the time from Enter at the report
// prompt until the report's totals stand on the screen, best of a few runs
// (each a new start of the tool, as the restart button makes one). A
// figure to read, not a test: node report_bench.mjs [runs].
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { focus, openPage, rowText, waitForScreen, waitForText } from '../tests/browser.mjs';

const runs = Number(process.argv[2] ?? 5);

// About 1 MB: blocks of a header and twenty program lines, their numbers
// going round 00 to 63, so that most are used twice and warned of.
function listing() {
  const lines = [];
  let size = 0;
  for (let block = 0; size < 1 << 20; block += 1) {
    const header = `:${String(block % 64).padStart(2, '0')} Abschnitt ${block}\r\n`;
    lines.push(header);
    size += header.length;
    for (let i = 0; i < 20; i += 1) {
      const line = `G01 X${(block * 7 + i) % 1000} Y${i * 13} F3000\r\n`;
      lines.push(line);
      size += line.length;
    }
  }
  return lines.join('');
}

const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'drivetools-bench-'));
const file = path.join(folder, 'gross.txt');
fs.writeFileSync(file, listing(), 'latin1');
const bytes = fs.statSync(file).size;

const session = await openPage();
const { page } = session;
const times = [];
try {
  for (let run = 0; run < runs; run += 1) {
    await page.evaluate(() => window.drivetools.blockmap.start());
    await waitForText(page, 'blockmap', 1, 1, 'Filenamen angeben: ');
    await (await page.$('#blockmap .listing')).uploadFile(file);
    await waitForText(page, 'blockmap', 1, 2, 'Ausgabefile angeben: ');
    await focus(page, 'blockmap');
    await page.keyboard.type('gross.blk');
    const start = Date.now();
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => {
      const buffer = window.drivetools.blockmap.term.buffer.active;
      for (let y = 0; y < 25; y += 1) {
        if (buffer.getLine(buffer.viewportY + y).translateToString(true).startsWith(' Gesamtes Programm') &&
            buffer.getLine(buffer.viewportY + y + 1)?.translateToString(true).endsWith('Zeilen')) return true;
      }
      return false;
    }, { polling: 5, timeout: 60000 });
    times.push(Date.now() - start);
    await page.keyboard.press('x');
    await page.waitForFunction(() => !window.drivetools.blockmap.running);
  }
  const shown = await waitForScreen(page, 'blockmap', () => true, 'the screen');
  console.log(rowText(shown, 1).trimEnd());
  console.log(`blockmap on the page, ${bytes} bytes of listing: report on the screen in ${Math.min(...times)} ms ` +
    `(best of ${runs}; all: ${times.join(', ')} ms)`);
} finally {
  await session.close();
  fs.rmSync(folder, { recursive: true, force: true });
}
