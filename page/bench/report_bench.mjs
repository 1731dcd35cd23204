// The page's blockmap on a long listing: the time from Enter at the report
// prompt until the report's totals are drawn on the screen, best of a few runs
// (each a new start of the tool, as the restart button makes one), against
// the native tool's time on the same listing; the longest task on the
// page's thread meanwhile, and the most memory its renderer held. Figures
// to read, not a test: node report_bench.mjs [runs] [megabytes].
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { focus, freshRun, longListing, openPage, root, rowText, waitForScreen, waitForText } from '../tests/browser.mjs';

const runs = Number(process.argv[2] ?? 5);
const megabytes = Number(process.argv[3] ?? 1);
const nativeBin = process.env.NATIVE_BIN ?? path.join(root, 'build/bin');

const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'drivetools-bench-'));
const file = path.join(folder, 'gross.txt');
fs.writeFileSync(file, longListing(megabytes), 'latin1');
const bytes = fs.statSync(file).size;

// The memory of the browser's renderers (the page, its workers), in bytes:
// their proportional set sizes, so that shared pages count once.
function rendererMemory(browserPid) {
  let total = 0;
  for (const pid of fs.readdirSync('/proc').filter((p) => /^\d+$/.test(p))) {
    try {
      if (!fs.readFileSync(`/proc/${pid}/cmdline`, 'latin1').includes('--type=renderer') || !isChildOf(pid, browserPid)) continue;
      const pss = /^Pss:\s+(\d+) kB/m.exec(fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'latin1'));
      if (pss) total += Number(pss[1]) * 1024;
    } catch {
      // gone meanwhile
    }
  }
  return total;
}

function isChildOf(pid, ancestor) {
  for (let p = Number(pid), i = 0; p > 1 && i < 10; i += 1) {
    if (p === ancestor) return true;
    p = Number(fs.readFileSync(`/proc/${p}/stat`, 'latin1').split(') ')[1].split(' ')[1]);
  }
  return false;
}

function nativeTime() {
  const out = path.join(folder, 'nativ.blk');
  const start = process.hrtime.bigint();
  execFileSync(path.join(nativeBin, 'blockmap'), [file, out], { stdio: 'ignore' });
  return Number(process.hrtime.bigint() - start) / 1e6;
}

const session = await openPage();
const { page } = session;
const browserPid = session.browser.process().pid;
const times = [];
const driverTimes = [];  // as the test driver sees it, its own delays counted in
let longest = 0;
let peak = 0;
let before = 0;
try {
  // Every task over 50 ms on the page's thread.
  await page.evaluate(() => {
    window.longTasks = [];
    new PerformanceObserver((list) => window.longTasks.push(...list.getEntries().map((e) => e.duration)))
      .observe({ type: 'longtask' });
  });
  for (let run = 0; run < runs; run += 1) {
    await freshRun(page, 'blockmap');
    await waitForText(page, 'blockmap', 1, 1, 'Filenamen angeben: ');
    before = rendererMemory(browserPid);
    let watching = true;
    const watch = (async () => {
      while (watching) {
        peak = Math.max(peak, rendererMemory(browserPid));
        await new Promise((resolve) => setTimeout(resolve, 20));
      }
    })();
    await (await page.$('#blockmap .listing')).uploadFile(file);
    await waitForText(page, 'blockmap', 1, 2, 'Ausgabefile angeben: ', 60000);
    await focus(page, 'blockmap');
    await page.keyboard.type('gross.blk');
    // On the page: from the Enter key's event to the first frame drawn with
    // the totals in xterm.js's buffer, without the test driver's own delays.
    await page.evaluate(() => {
      const { term } = window.drivetools.blockmap;
      const timing = { key: null, drawn: null };
      window.reportTiming = timing;
      term.textarea.addEventListener('keydown', (e) => {
        if (e.key === 'Enter' && timing.key === null) timing.key = performance.now();
      }, { capture: true, once: true });
      const parsed = term.onWriteParsed(() => {
        const buffer = term.buffer.active;
        for (let y = 0; y < 25; y += 1) {
          if (buffer.getLine(buffer.baseY + y).translateToString(true).startsWith(' Gesamtes Programm') &&
              buffer.getLine(buffer.baseY + y + 1)?.translateToString(true).endsWith('Zeilen')) {
            parsed.dispose();
            const drawn = term.onRender(() => {
              timing.drawn = performance.now();
              drawn.dispose();
            });
            return;
          }
        }
      });
    });
    const start = Date.now();
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => window.reportTiming.drawn !== null, { polling: 5, timeout: 120000 });
    driverTimes.push(Date.now() - start);
    times.push(Math.round(await page.evaluate(() => window.reportTiming.drawn - window.reportTiming.key)));
    await page.waitForSelector('#blockmap .reports a');
    await page.keyboard.press('x');
    await page.waitForFunction(() => !window.drivetools.blockmap.running);
    watching = false;
    await watch;
  }
  longest = Math.max(0, ...await page.evaluate(() => window.longTasks));
  const shown = await waitForScreen(page, 'blockmap', () => true, 'the screen');
  console.log(rowText(shown, 1).trimEnd());
  const native = [];
  if (fs.existsSync(path.join(nativeBin, 'blockmap'))) for (let run = 0; run < runs; run += 1) native.push(nativeTime());
  const report = fs.existsSync(path.join(folder, 'nativ.blk')) ? fs.statSync(path.join(folder, 'nativ.blk')).size : 0;
  const mb = (n) => (n / (1 << 20)).toFixed(1);
  console.log(`blockmap on the page, ${bytes} bytes of listing: report on the screen in ${Math.min(...times)} ms ` +
    `(best of ${runs}; all: ${times.join(', ')} ms; as the test driver sees it: ${Math.min(...driverTimes)} ms)` +
    (native.length ? `; native ${Math.min(...native).toFixed(0)} ms, ${(Math.min(...times) / Math.min(...native)).toFixed(1)}x` : ''));
  console.log(`  the longest task on the page's thread: ${longest.toFixed(0)} ms (0: none over 50 ms); ` +
    `the renderers' memory: ${mb(before)} MB before, at most ${mb(peak)} MB, ${mb(peak - before)} MB more, ` +
    `against ${mb(bytes + report)} MB of listing and report`);
} finally {
  await session.close();
  fs.rmSync(folder, { recursive: true, force: true });
}
