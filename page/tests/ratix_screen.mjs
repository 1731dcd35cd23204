// ratix on the page as the tests read it: its fields, its result panel, and
// the native tool's lines that the page's digits are held against.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { spawn } from 'node:child_process';
import { root, rowText, textAt, waitForScreen, waitForText } from './browser.mjs';

// The native tools the page is held against: NATIVE_BIN, else the test
// script's build.
export const nativeBin = process.env.NATIVE_BIN ?? path.join(root, 'build/bin');

// Colours as PC palette numbers.
export const black = 0, green = 2, lightGrey = 7, lightCyan = 11, yellow = 14, white = 15;

export const fields = [[5, 10, 'Zähler1 (Integer) : '], [45, 10, 'Zähler2 (Integer) : '],
  [5, 12, 'Nenner1 (Integer) : '], [45, 12, 'Nenner2 (Integer) : ']];
export const prompt = 'Funktions-Taste für Übernahme ';

// Each reading typed at its field and ended, by default on the keyboard.
export async function enterReadings(page, readings, typeReading = async (text) => {
  await page.keyboard.type(text);
  await page.keyboard.press('Enter');
}) {
  for (let i = 0; i < readings.length; i += 1) {
    const [column, row, label] = fields[i];
    await waitForText(page, 'ratix', column, row, label);
    await typeReading(readings[i]);
  }
}

export function readPanel(s) {
  return { s, numerator: textAt(s, 25, 14, 10), bar: textAt(s, 25, 15, 10), denominator: textAt(s, 25, 16, 10),
    values: rowText(s, 15).slice(34).trimEnd(),
    measured: rowText(s, 11).slice(34).trim().replace(/^= /, ''),
    // The terms in full, also those wider than their 10 columns.
    terms: [rowText(s, 14).trim(), rowText(s, 16).trim()], valuesAfterBar: rowText(s, 15).split('----------')[1]?.trimEnd() };
}

// The panel once its prompt, drawn last, has put the cursor at column 80,
// row 20, and it shows what expected gives (a part of readPanel's fields):
// a panel left from the cycle before is not taken for the new one.
export async function panel(page, expected = {}) {
  const s = await waitForScreen(page, 'ratix', (x) => {
    if (x.cursor.column !== 80 || x.cursor.row !== 20 || textAt(x, 50, 20, prompt.length) !== prompt) return false;
    const shown = readPanel(x);
    return Object.entries(expected).every(([key, value]) => JSON.stringify(shown[key]) === JSON.stringify(value));
  }, `the result panel with ${JSON.stringify(expected)}`);
  return readPanel(s);
}

// Enter drops the panel: the next fresh entry.
export async function closePanel(page) {
  await page.keyboard.press('Enter');
  await waitForScreen(page, 'ratix', (s) => textAt(s, 50, 20, 30) === ' '.repeat(30), 'the panel to close');
}

export function assertColours(s, column, row, fg, bg) {
  const c = s.rows[row - 1][column - 1];
  assert.deepEqual([c.fg, c.bg], [fg, bg], `colours at column ${column}, row ${row}`);
}

// The first count lines that the program writes; it is stopped then, as a
// fraction near 1 goes on for as many lines as its denominator.
export function firstLines(program, args, count) {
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

// The page's ratix, at its first field, gives the native tool's digits for
// every row of the table.
export async function assertNativeDigits(page) {
  const ratix = path.join(nativeBin, 'ratix');
  assert.ok(fs.existsSync(ratix), `the native ratix at ${ratix} (NATIVE_BIN)`);
  for (const readings of readingsTable) {
    const lines = await firstLines(ratix, readings, 2);
    const measured = lines[0].split(' = ')[1];
    const [, numerator, denominator, rest] = /^(-?\d+)\/(-?\d+)( = .*)$/.exec(lines[1]);
    await enterReadings(page, readings);
    // Waits for the native digits; on a timeout the screen shows the page's.
    const p = await panel(page, { measured, terms: [numerator, denominator], valuesAfterBar: rest });
    assert.deepEqual([p.measured, ...p.terms, p.valuesAfterBar], [measured, numerator, denominator, rest],
      `readings ${readings.join(' ')}`);
    await closePanel(page);
  }
}
