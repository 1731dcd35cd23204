// Headless Chromium on the page, as the page's tests and benchmark drive it:
// the browser started with a fresh profile, the page served from its build
// folder, and the screens of its terminals read cell by cell from xterm.js.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import puppeteer from 'puppeteer-core';
import { serveFolder } from './static_server.mjs';

export const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../..');
// The page's folder: PAGE_DIR, else the web lane's build.
export const pageDir = process.env.PAGE_DIR ?? path.join(root, 'build-web/page');

// CHROMIUM names the browser; else the first of the usual names on PATH.
function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim();
    } catch {
      // not this one
    }
  }
  throw new Error('no Chromium found: set CHROMIUM or put chromium on PATH');
}

// Resolves to { browser, page, served, downloads, foreign, close() }, with the page
// loaded and both tools started. foreign lists every request that went
// anywhere but the page's own folder. viewport: puppeteer's, set before the
// page loads (hasTouch and isMobile for a tablet). url: another page to
// open than the served folder's (the single file as a file: URL); tools:
// false where the page is not to run them; folder: the page's folder to serve.
export async function openPage({ viewport, url, tools = true, folder = pageDir } = {}) {
  const served = await serveFolder(folder);
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'drivetools-chromium-'));
  const downloads = fs.mkdtempSync(path.join(os.tmpdir(), 'drivetools-downloads-'));
  const args = [
    '--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`,
  ];
  // Chromium's sandbox refuses to run as root.
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath: findChromium(), headless: true, args });
  const page = await browser.newPage();
  const foreign = [];
  page.on('request', (request) => {
    if (!request.url().startsWith(served.url) && !request.url().startsWith('blob:')) foreign.push(request.url());
  });
  page.on('pageerror', (error) => console.error(`page error: ${error.message}`));
  const cdp = await page.createCDPSession();
  await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
  await browser.defaultBrowserContext().overridePermissions(served.url.replace(/\/$/, ''),
    ['clipboard-read', 'clipboard-write', 'clipboard-sanitized-write']);
  if (viewport) await page.setViewport(viewport);
  await page.goto(url ?? served.url);
  if (tools) await page.waitForFunction(() => window.drivetools?.ratix.ready && window.drivetools?.blockmap.ready);
  return {
    browser, page, served, downloads, foreign, cdp,
    async close() {
      await browser.close();
      await served.close();
      fs.rmSync(profile, { recursive: true, force: true });
      fs.rmSync(downloads, { recursive: true, force: true });
    },
  };
}

// The terminal's ANSI colour numbers as PC palette numbers (the page's
// theme is the PC palette in ANSI order); -1 for the terminal's default.
const pcOfAnsi = [0, 4, 2, 6, 1, 5, 3, 7];

// The tool's screen: rows[r][c] = { ch, fg, bg } for column c + 1, row r + 1,
// and the cursor as { column, row }.
export async function screenOf(page, tool) {
  const raw = await page.evaluate((name) => {
    const term = window.drivetools[name].term;
    const buffer = term.buffer.active;
    const rows = [];
    for (let y = 0; y < term.rows; y += 1) {
      const line = buffer.getLine(buffer.viewportY + y);
      const cells = [];
      for (let x = 0; x < term.cols; x += 1) {
        const cell = line.getCell(x);
        cells.push({
          ch: cell.getChars() || ' ',
          fg: cell.isFgDefault() ? -1 : cell.getFgColor(),
          bg: cell.isBgDefault() ? -1 : cell.getBgColor(),
          fgPalette: cell.isFgPalette() || cell.isFgDefault(),
          bgPalette: cell.isBgPalette() || cell.isBgDefault(),
        });
      }
      rows.push(cells);
    }
    return { rows, cursor: { column: buffer.cursorX + 1, row: buffer.cursorY + 1 } };
  }, tool);
  const pc = (n, palette) => {
    if (!palette) return -2;
    if (n < 0) return -1;
    return n < 8 ? pcOfAnsi[n] : 8 + pcOfAnsi[n - 8];
  };
  return {
    cursor: raw.cursor,
    rows: raw.rows.map((cells) => cells.map((c) => ({ ch: c.ch, fg: pc(c.fg, c.fgPalette), bg: pc(c.bg, c.bgPalette) }))),
  };
}

// The text of count cells from column, row (1-based).
export function textAt(screen, column, row, count) {
  return screen.rows[row - 1].slice(column - 1, column - 1 + count).map((c) => c.ch).join('');
}

export function rowText(screen, row) {
  return textAt(screen, 1, row, 80);
}

// Waits until check(screen) is true, reading the screen every 20 ms;
// throws with the last screen after timeout milliseconds.
export async function waitForScreen(page, tool, check, what, timeout = 10000) {
  const until = Date.now() + timeout;
  for (;;) {
    const screen = await screenOf(page, tool);
    if (check(screen)) return screen;
    if (Date.now() > until) {
      const shown = screen.rows.map((_, r) => `${String(r + 1).padStart(2)}|${rowText(screen, r + 1)}|`).join('\n');
      throw new Error(`timed out waiting for ${what}; the screen:\n${shown}`);
    }
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

export function waitForText(page, tool, column, row, text, timeout) {
  return waitForScreen(page, tool, (s) => textAt(s, column, row, text.length) === text,
    `"${text}" at column ${column}, row ${row}`, timeout);
}

// Keys typed into the tool's terminal, as a user types them.
export async function focus(page, tool) {
  await page.focus(`#${tool} .xterm-helper-textarea`);
}

// A new run of the tool, shown, as the restart button starts one.
export async function freshRun(page, tool) {
  await page.evaluate((name) => {
    window.drivetools.show(name);
    window.drivetools[name].start();
  }, tool);
  await page.waitForFunction((name) => window.drivetools[name].ready, {}, tool);
  await focus(page, tool);
}

// Waits for the browser to have saved the download name in folder; its bytes.
// Chromium writes a download under another name and renames it when whole.
export async function downloadedFile(folder, name, timeout = 10000) {
  const file = path.join(folder, name);
  const until = Date.now() + timeout;
  while (!fs.existsSync(file)) {
    if (Date.now() > until) throw new Error(`no download ${name}; the folder holds: ${fs.readdirSync(folder).join(', ')}`);
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  return fs.readFileSync(file);
}

// A listing of about megabytes MB: blocks of a header and twenty program
// lines, their numbers going round 00 to 63, so that most are used twice
// and warned of.
export function longListing(megabytes) {
  const lines = [];
  for (let block = 0, size = 0; size < megabytes << 20; block += 1) {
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

// A file of these bytes dropped on blockmap's part of the page.
export async function dropListing(page, name, bytes) {
  await page.evaluate((fileName, content) => {
    const dropped = new DataTransfer();
    dropped.items.add(new File([new Uint8Array(content)], fileName));
    document.getElementById('blockmap').dispatchEvent(
      new DragEvent('drop', { dataTransfer: dropped, bubbles: true, cancelable: true }));
  }, name, [...bytes]);
}

// blockmap given a listing typed on the page, its report to the screen
// only: Enter at both prompts, the lines, Ctrl-Z.
export async function typeListing(page, lines) {
  await waitForText(page, 'blockmap', 1, 1, 'Filenamen angeben: ');
  await page.keyboard.press('Enter');
  await waitForText(page, 'blockmap', 1, 2, 'Ausgabefile angeben: ');
  await page.keyboard.press('Enter');
  for (const line of lines) await page.keyboard.type(`${line}\r`);
  await page.keyboard.down('Control');
  await page.keyboard.press('z');
  await page.keyboard.up('Control');
}

// Waits for the tool to end; its exit code.
export async function exitCodeOf(page, tool, timeout = 10000) {
  await page.waitForFunction((name) => !window.drivetools[name].running, { timeout }, tool);
  return page.evaluate((name) => window.drivetools[name].exitCode, tool);
}
