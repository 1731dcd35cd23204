// The page in headless Chromium: both tools on their xterm.js terminals, their
// screens read cell by cell, blockmap's files through the picker and the
// download, and ratix's digits against the native tool's.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import {
  downloadedFile, dropListing, exitCodeOf, focus, freshRun as freshRunOf, longListing, openPage, root, rowText, screenOf, textAt, typeListing,
  waitForScreen, waitForText,
} from './browser.mjs';
import {
  assertColours, assertNativeDigits, black, closePanel as closePanelOf, enterReadings as enterReadingsOf, fields, firstLines, green, lightCyan,
  lightGrey, nativeBin, panel as panelOf, white, yellow,
} from './ratix_screen.mjs';
import { fromCp437 } from '../cp437.js';

let session;
let page;

before(async () => {
  session = await openPage();
  page = session.page;
});

after(async () => {
  await session?.close();
});

const freshRun = (tool) => freshRunOf(page, tool);

const enterReadings = (readings) => enterReadingsOf(page, readings);
const panel = (expected) => panelOf(page, expected);
const closePanel = () => closePanelOf(page);

describe('ratix', () => {
  test('a cycle, its colours and an F1 take-over', async () => {
    await freshRun('ratix');
    await enterReadings(['1000', '400', '300', '500']);
    let p = await panel();
    assert.equal(textAt(p.s, 35, 11, 12), ' = -3.000000');
    assert.deepEqual([p.numerator, p.bar, p.denominator], ['       3  ', '----------', '      -1  ']);
    assert.equal(p.values, ' = -3.000000,  F = 0.000000 %');
    assertColours(p.s, 10, 2, lightCyan, black);   // instructions
    assertColours(p.s, 5, 10, yellow, black);      // label
    assertColours(p.s, 25, 10, black, lightGrey);  // field, typed text
    assertColours(p.s, 34, 12, black, lightGrey);  // field, last blank
    assertColours(p.s, 25, 11, black, lightGrey);  // fraction bar
    assertColours(p.s, 38, 11, white, black);      // value
    assertColours(p.s, 32, 14, lightCyan, black);  // panel
    assertColours(p.s, 25, 15, lightCyan, black);
    assertColours(p.s, 40, 15, white, black);
    assertColours(p.s, 50, 20, green, black);      // prompt

    // F1 takes 3 over -1 over; 3/7 is approximated further on a fresh cycle.
    await closePanel();
    await enterReadings(['3', '0', '7', '0']);
    p = await panel({ values: ' = 0.400000,  F = -7.142857 %' });
    assert.deepEqual([p.numerator, p.denominator, p.values], ['       2  ', '       5  ', ' = 0.400000,  F = -7.142857 %']);
    await page.keyboard.press('F1');
    await waitForText(page, 'ratix', 1, 10, 'Dif.-Zähler (Integer) : ');
    await waitForText(page, 'ratix', 25, 10, '       2');
    p = await panel({ values: ' = 0.333333,  F = -27.142857 %' });
    assert.deepEqual([p.numerator, p.denominator, p.values], ['       1  ', '       3  ', ' = 0.333333,  F = -27.142857 %']);
    assert.equal(textAt(p.s, 25, 4, 8), '       3');
    assert.equal(textAt(p.s, 25, 5, 23), '---------- = 0.42857143');
    assert.equal(textAt(p.s, 25, 6, 8), '       7');
    for (let column = 1; column <= 24; column += 1) assertColours(p.s, column, 10, yellow, black);

    // Esc drops it; an empty Zähler2 ends ratix with its closing message.
    await page.keyboard.press('Escape');
    await enterReadings(['5', '']);
    await waitForText(page, 'ratix', 1, 11, 'RATIX-Ende');
    assert.equal(await exitCodeOf(page, 'ratix'), 0);
    // The end is told only once drawn: the screen stands blank by then.
    const end = await screenOf(page, 'ratix');
    for (let row = 1; row <= 25; row += 1) assert.equal(rowText(end, row), ' '.repeat(80), `row ${row}`);
    // Its screens were cleared, never scrolled: none is kept above the screen.
    assert.equal(await page.evaluate(() => window.drivetools.ratix.term.buffer.active.baseY), 0, 'rows kept above');
  });

  // Every key that gives a scan code takes over, as in a terminal.
  test('a cursor key and Alt with a letter take over too', async () => {
    await freshRun('ratix');
    for (const press of [() => page.keyboard.press('ArrowUp'), async () => {
      await page.keyboard.down('Alt');
      await page.keyboard.press('x');
      await page.keyboard.up('Alt');
    }, () => page.keyboard.press('F12')]) {
      await enterReadings(['3', '0', '7', '0']);
      await panel({ values: ' = 0.400000,  F = -7.142857 %' });
      await press();
      await waitForText(page, 'ratix', 1, 10, 'Dif.-Zähler (Integer) : ');
      const p = await panel({ values: ' = 0.333333,  F = -27.142857 %' });
      assert.deepEqual([p.numerator, p.denominator, p.values], ['       1  ', '       3  ', ' = 0.333333,  F = -27.142857 %']);
      await closePanel();
    }
  });

  test('Ctrl-C ends it with ^C and 255, and the page starts it again', async () => {
    await freshRun('ratix');
    await waitForText(page, 'ratix', ...fields[0]);
    await page.keyboard.type('12');
    await page.keyboard.down('Control');
    await page.keyboard.press('c');
    await page.keyboard.up('Control');
    assert.equal(await exitCodeOf(page, 'ratix'), 255);
    // Told only once drawn: the screen shows the end by then.
    const s = await screenOf(page, 'ratix');
    assert.equal(textAt(s, 25, 10, 4), '12^C');
    assert.deepEqual(s.cursor, { column: 1, row: 11 });
    assert.match(await page.$eval('#ratix .state', (e) => e.textContent), /Exitcode 255/);
    assert.equal(await page.$eval('#ratix .restart', (e) => e.hidden), false);

    await page.click('#ratix .restart');
    await waitForScreen(page, 'ratix', (x) => textAt(x, ...fields[0].slice(0, 2), fields[0][2].length) === fields[0][2]
      && textAt(x, 25, 10, 10) === ' '.repeat(10), 'a fresh entry');
    assert.equal(await page.evaluate(() => window.drivetools.ratix.running), true);
    assert.equal(await page.$eval('#ratix .restart', (e) => e.hidden), true);
    await focus(page, 'ratix');
    await enterReadings(['1000', '400', '300', '500']);
    assert.equal((await panel()).values, ' = -3.000000,  F = 0.000000 %');
  });

  test('the digits of the page are the native tool\'s', async () => {
    await freshRun('ratix');
    await assertNativeDigits(page);
  });
});

describe('blockmap', () => {
  const listing = path.join(root, 'examples/hubtisch.txt');

  test('a picked listing, its report on the screen and as a download', async () => {
    await freshRun('blockmap');
    await waitForText(page, 'blockmap', 1, 1, 'Filenamen angeben: ');
    const picker = await page.$('#blockmap .listing');
    await picker.uploadFile(listing);
    await waitForText(page, 'blockmap', 1, 1, 'Filenamen angeben: hubtisch.txt');
    await waitForText(page, 'blockmap', 1, 2, 'Ausgabefile angeben: ');
    await focus(page, 'blockmap');
    await page.keyboard.type('bericht.blk');
    await page.keyboard.press('Enter');
    await waitForScreen(page, 'blockmap', (s) => s.rows.some((_, r) => rowText(s, r + 1).startsWith(' 60 61 62')),
      'the report to stand');
    // Offered before the closing key, with the hint that a key ends the tool.
    await page.waitForSelector('#blockmap .reports a');
    assert.match(await page.$eval('#blockmap .report-hint', (e) => e.textContent), /Taste.*beendet/);
    assert.equal(await page.$eval('#blockmap .keys button:last-child', (e) => e.disabled), false, 'the end key');
    await page.click('#blockmap .reports a');
    const downloaded = await downloadedFile(session.downloads, 'bericht.blk');
    await page.waitForSelector('#blockmap .report-text[data-whole]');
    const shown = await page.$eval('#blockmap .report-text', (e) => e.textContent);
    assert.equal(await page.evaluate(() => window.drivetools.blockmap.running), true, 'blockmap runs on');
    await focus(page, 'blockmap');
    await page.keyboard.press('x');
    assert.equal(await exitCodeOf(page, 'blockmap'), 0);
    assert.equal(await page.$$eval('#blockmap .report-hint', (e) => e.length), 0, 'no hint once ended');
    assert.equal(await page.$$eval('#blockmap .reports a', (a) => a.length), 1, 'still offered once ended');

    // The native tool with the same typed name, from the listing's folder.
    const scratch = fs.mkdtempSync(path.join(session.downloads, 'native-'));
    execFileSync(path.join(nativeBin, 'blockmap'), ['hubtisch.txt', path.join(scratch, 'hubtisch.blk')],
      { cwd: path.dirname(listing) });
    const native = fs.readFileSync(path.join(scratch, 'hubtisch.blk'));
    assert.ok(downloaded.equals(native), 'the download has the native report\'s bytes');
    // The text on the page is the report, its lines ended by CR LF.
    assert.equal(shown, fromCp437(native).replace(/\r\n/g, '\n'));
    // That is the example's report, but for the name typed in its first line.
    const example = fs.readFileSync(path.join(root, 'examples/hubtisch.blk'));
    assert.ok(downloaded.equals(Buffer.concat([Buffer.from('File hubtisch.txt'),
      example.subarray(example.indexOf('\r\n'))])));
  });

  test('a long report, its file grown in memory as it is written, downloaded as the native one', async () => {
    const folder = fs.mkdtempSync(path.join(session.downloads, 'lang-'));
    fs.writeFileSync(path.join(folder, 'lang.txt'), longListing(8), 'latin1');
    execFileSync(path.join(nativeBin, 'blockmap'), ['lang.txt', 'lang.blk'], { cwd: folder, stdio: 'ignore' });
    const native = fs.readFileSync(path.join(folder, 'lang.blk'));
    assert.ok(native.length > 1 << 20, `${native.length} bytes: past the runtime's own doubling`);
    await freshRun('blockmap');
    await waitForText(page, 'blockmap', 1, 1, 'Filenamen angeben: ');
    await (await page.$('#blockmap .listing')).uploadFile(path.join(folder, 'lang.txt'));
    await waitForText(page, 'blockmap', 1, 2, 'Ausgabefile angeben: ', 30000);
    await focus(page, 'blockmap');
    await page.keyboard.type('lang.blk\r');
    await page.waitForSelector('#blockmap .reports a', { timeout: 30000 });
    await page.click('#blockmap .reports a');
    const downloaded = await downloadedFile(session.downloads, 'lang.blk', 30000);
    assert.ok(downloaded.equals(native), `${downloaded.length} bytes downloaded, ${native.length} native`);
    await focus(page, 'blockmap');
    await page.keyboard.press('x');
    assert.equal(await exitCodeOf(page, 'blockmap'), 0);
  });

  test('a dropped listing, under its own name', async () => {
    await freshRun('blockmap');
    await waitForText(page, 'blockmap', 1, 1, 'Filenamen angeben: ');
    await dropListing(page, 'abgelegt.txt', fs.readFileSync(listing));
    await waitForText(page, 'blockmap', 1, 1, 'Filenamen angeben: abgelegt.txt');
    await focus(page, 'blockmap');
    await page.keyboard.type('abgelegt.blk\r');
    await waitForScreen(page, 'blockmap', (s) => s.rows.some((_, r) => rowText(s, r + 1).startsWith(' 60 61 62')),
      'the report to stand');
    await page.keyboard.press('Enter');
    assert.equal(await exitCodeOf(page, 'blockmap'), 0);
    assert.deepEqual(await page.$$eval('#blockmap .reports a', (a) => a.map((e) => e.download)), ['abgelegt.blk']);
  });

  test('a listing typed on the page, ended with Ctrl-Z, and the report on the screen only', async () => {
    await freshRun('blockmap');
    await typeListing(page, [':07 Satz', 'abc def']);
    // Every line twice, as on a terminal: once for the report file that is
    // the screen, once for the screen.
    const s = await waitForScreen(page, 'blockmap', (x) => rowText(x, 25).startsWith(' 57 57 58 58 59 59 60 60 61 61 62 62 63 63'),
      'the report to stand');
    assert.equal(rowText(s, 3).trimEnd(), ' Gesamtes Programm 4 Zeichen');
    assert.equal(rowText(s, 4).trimEnd(), ' Gesamtes Programm 4 Zeichen');
    assert.equal(rowText(s, 11).trimEnd(), '  0  0  1  1  2  2  3  3  4  4  5  5  6  6  8  8');
    await page.keyboard.press('x');
    assert.equal(await exitCodeOf(page, 'blockmap'), 0);
    assert.equal(await page.$$eval('#blockmap .reports a', (a) => a.length), 0, 'no file written');
  });

  test('a listing that is not there: the failure report and its code', async () => {
    await freshRun('blockmap');
    // xterm.js drawing late, as on a loaded machine: the end must wait for it.
    await page.evaluate(() => {
      const { term } = window.drivetools.blockmap;
      const write = term.write.bind(term);
      term.write = (data, callback) => setTimeout(() => write(data, callback), 150);
      term.undelayed = write;
    });
    await waitForText(page, 'blockmap', 1, 1, 'Filenamen angeben: ');
    await page.keyboard.type('fehlt.txt\rbericht.blk\r');
    assert.equal(await exitCodeOf(page, 'blockmap'), 2);
    // Told only once drawn: the failure report stands by then.
    const s = await screenOf(page, 'blockmap');
    assert.equal(rowText(s, 3).trimEnd(), 'Runtime error 002 at 0000:0000.');
    await page.evaluate(() => {
      const { term } = window.drivetools.blockmap;
      term.write = term.undelayed;
    });
    assert.equal(await page.$$eval('#blockmap .reports a', (a) => a.length), 0, 'no file created');
  });
});

test('the page fetched nothing from outside its folder, and runs on without it', async () => {
  assert.deepEqual(session.foreign, []);
  await session.served.close();
  await freshRun('ratix');
  await enterReadings(['3', '0', '7', '0']);
  assert.equal((await panel()).values, ' = 0.400000,  F = -7.142857 %');
});
