// The page in headless Chromium: both tools on their xterm.js terminals, their
// screens read cell by cell, blockmap's files through the picker and the
// download, and ratix's digits against the native tool's.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { execFileSync, spawn } from 'node:child_process';
import {
  downloadedFile, exitCodeOf, focus, openPage, root, rowText, screenOf, textAt, waitForScreen, waitForText,
} from './browser.mjs';

// The native tools the page is held against: NATIVE_BIN, else the test
// script's build.
const nativeBin = process.env.NATIVE_BIN ?? path.join(root, 'build/bin');

// Colours as PC palette numbers.
const black = 0, green = 2, lightGrey = 7, lightCyan = 11, yellow = 14, white = 15;

const fields = [[5, 10, 'Zähler1 (Integer) : '], [45, 10, 'Zähler2 (Integer) : '],
  [5, 12, 'Nenner1 (Integer) : '], [45, 12, 'Nenner2 (Integer) : ']];
const prompt = 'Funktions-Taste für Übernahme ';

let session;
let page;

before(async () => {
  session = await openPage();
  page = session.page;
});

after(async () => {
  await session?.close();
});

// A new run of the tool, as the restart button starts one.
async function freshRun(tool) {
  await page.evaluate((name) => window.drivetools[name].start(), tool);
  await page.waitForFunction((name) => window.drivetools[name].module?.FS, {}, tool);
  await focus(page, tool);
}

async function enterReadings(readings) {
  for (let i = 0; i < readings.length; i += 1) {
    const [column, row, label] = fields[i];
    await waitForText(page, 'ratix', column, row, label);
    await page.keyboard.type(readings[i]);
    await page.keyboard.press('Enter');
  }
}

function readPanel(s) {
  return { s, numerator: textAt(s, 25, 14, 10), bar: textAt(s, 25, 15, 10), denominator: textAt(s, 25, 16, 10),
    values: rowText(s, 15).slice(34).trimEnd(),
    measured: rowText(s, 11).slice(34).trim().replace(/^= /, ''),
    // The terms in full, also those wider than their 10 columns.
    terms: [rowText(s, 14).trim(), rowText(s, 16).trim()], valuesAfterBar: rowText(s, 15).split('----------')[1]?.trimEnd() };
}

// The panel once its prompt, drawn last, has put the cursor at column 80,
// row 20, and it shows what expected gives (a part of readPanel's fields):
// a panel left from the cycle before is not taken for the new one.
async function panel(expected = {}) {
  const s = await waitForScreen(page, 'ratix', (x) => {
    if (x.cursor.column !== 80 || x.cursor.row !== 20 || textAt(x, 50, 20, prompt.length) !== prompt) return false;
    const shown = readPanel(x);
    return Object.entries(expected).every(([key, value]) => JSON.stringify(shown[key]) === JSON.stringify(value));
  }, `the result panel with ${JSON.stringify(expected)}`);
  return readPanel(s);
}

// Enter drops the panel: the next fresh entry.
async function closePanel() {
  await page.keyboard.press('Enter');
  await waitForScreen(page, 'ratix', (s) => textAt(s, 50, 20, 30) === ' '.repeat(30), 'the panel to close');
}

function assertColours(s, column, row, fg, bg) {
  const c = s.rows[row - 1][column - 1];
  assert.deepEqual([c.fg, c.bg], [fg, bg], `colours at column ${column}, row ${row}`);
}

// The first count lines that the program writes; it is stopped then, as a
// fraction near 1 goes on for as many lines as its denominator.
function firstLines(program, args, count) {
  return new Promise((resolve, reject) => {
    const child = spawn(program, args, { stdio: ['ignore', 'pipe', 'ignore'] });
    let text = '';
    const done = () => {
      const lines = text.split('\n');
      if (lines.length <= count) return false;
      child.kill();
      resolve(lines.slice(0, count));
      return true;
    };
    child.stdout.setEncoding('utf8');
    child.stdout.on('data', (data) => {
      text += data;
      done();
    });
    child.on('error', reject);
    child.on('close', () => done() || resolve(text.split('\n').slice(0, count)));
  });
}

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

  // Readings whose differences reach 2^31 - 1, both signs, hexadecimal.
  const readingsTable = [
    ['1000', '400', '300', '500'],
    ['3', '0', '7', '0'],
    ['2147483000', '1', '2147480000', '3'],
    ['2', '0', '2147483647', '0'],
    ['2147483647', '0', '2147483646', '0'],
    ['0', '2147483647', '1', '-1000000000'],
    ['-1073741824', '1073741823', '65536', '0'],
    ['123456789', '-987654321', '2000000000', '-147483647'],
    ['999', '0', '1000', '0'],
    ['$7fffffff', '0', '$10000', '$1'],
    ['-5', '-2147483647', '-7', '1999999999'],
  ];

  test('the digits of the page are the native tool\'s', async () => {
    const ratix = path.join(nativeBin, 'ratix');
    assert.ok(fs.existsSync(ratix), `the native ratix at ${ratix} (NATIVE_BIN)`);
    await freshRun('ratix');
    for (const readings of readingsTable) {
      const lines = await firstLines(ratix, readings, 2);
      const measured = lines[0].split(' = ')[1];
      const [, numerator, denominator, rest] = /^(-?\d+)\/(-?\d+)( = .*)$/.exec(lines[1]);
      await enterReadings(readings);
      // Waits for the native digits; on a timeout the screen shows the page's.
      const p = await panel({ measured, terms: [numerator, denominator], valuesAfterBar: rest });
      assert.deepEqual([p.measured, ...p.terms, p.valuesAfterBar], [measured, numerator, denominator, rest],
        `readings ${readings.join(' ')}`);
      await closePanel();
    }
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
    assert.equal(await page.$$eval('#blockmap .reports a', (a) => a.length), 0, 'no download before the end');
    await page.keyboard.press('x');
    assert.equal(await exitCodeOf(page, 'blockmap'), 0);

    await page.click('#blockmap .reports a');
    const downloaded = await downloadedFile(session.downloads, 'bericht.blk');
    // The native tool with the same typed name, from the listing's folder.
    const scratch = fs.mkdtempSync(path.join(session.downloads, 'native-'));
    execFileSync(path.join(nativeBin, 'blockmap'), ['hubtisch.txt', path.join(scratch, 'hubtisch.blk')],
      { cwd: path.dirname(listing) });
    const native = fs.readFileSync(path.join(scratch, 'hubtisch.blk'));
    assert.ok(downloaded.equals(native), 'the download has the native report\'s bytes');
    // That is the example's report, but for the name typed in its first line.
    const example = fs.readFileSync(path.join(root, 'examples/hubtisch.blk'));
    assert.ok(downloaded.equals(Buffer.concat([Buffer.from('File hubtisch.txt'),
      example.subarray(example.indexOf('\r\n'))])));
  });

  test('a dropped listing, under its own name', async () => {
    await freshRun('blockmap');
    await waitForText(page, 'blockmap', 1, 1, 'Filenamen angeben: ');
    await page.evaluate((bytes) => {
      const dropped = new DataTransfer();
      dropped.items.add(new File([new Uint8Array(bytes)], 'abgelegt.txt'));
      document.getElementById('blockmap').dispatchEvent(
        new DragEvent('drop', { dataTransfer: dropped, bubbles: true, cancelable: true }));
    }, [...fs.readFileSync(listing)]);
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
    await waitForText(page, 'blockmap', 1, 1, 'Filenamen angeben: ');
    await page.keyboard.press('Enter');
    await waitForText(page, 'blockmap', 1, 2, 'Ausgabefile angeben: ');
    await page.keyboard.press('Enter');
    await page.keyboard.type(':07 Satz\r');
    await page.keyboard.type('abc def\r');
    await page.keyboard.down('Control');
    await page.keyboard.press('z');
    await page.keyboard.up('Control');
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
