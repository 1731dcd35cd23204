// The page as a tablet and a laptop meet it: keys tapped on the key bars and
// typed by an on-screen keyboard, the terminals fitted whole to the viewport,
// the wheel, swipes, selection and Tab left to the browser, what a screen
// reader is given, and blockmap's listings and reports on the page.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {
  exitCodeOf, focus, freshRun, openPage, root, rowText, screenOf, textAt, waitForScreen, waitForText,
} from './browser.mjs';
import { black, enterReadings, firstLines, lightGrey, nativeBin, panel, yellow } from './ratix_screen.mjs';

const tablet = { width: 768, height: 1024, hasTouch: true, isMobile: true };

let session;
let page;

before(async () => {
  session = await openPage({ viewport: tablet });
  page = session.page;
  // Every byte that reaches a tool, as the page sends it.
  await page.evaluate(() => {
    for (const name of ['ratix', 'blockmap']) {
      const panel = window.drivetools[name];
      const type = panel.type.bind(panel);
      panel.sent = [];
      panel.type = (bytes) => {
        panel.sent.push(...bytes);
        type(bytes);
      };
    }
  });
});

after(async () => {
  await session?.close();
});

// The key of the tool's bar with this label, tapped.
async function tapKey(tool, label) {
  const keys = await page.$$(`#${tool} .keys button`);
  for (const key of keys) {
    if ((await key.evaluate((e) => e.textContent)) === label) {
      await key.tap();
      return;
    }
  }
  throw new Error(`no key ${label} on ${tool}'s bar`);
}

// Text as an on-screen keyboard gives it: an input event, no key.
const insertText = (text) => session.cdp.send('Input.insertText', { text });

const sentTo = (tool) => page.evaluate((name) => window.drivetools[name].sent.splice(0), tool);

describe('touch at 768 x 1024', () => {
  test('readings from the on-screen keyboard, the take-over and Abbrechen from the key bar', async () => {
    await freshRun(page, 'ratix');
    // A tap on the terminal gives it the focus, which brings up the on-screen keyboard.
    await page.evaluate(() => document.activeElement.blur());
    await page.tap('#ratix .screen');
    assert.equal(await page.evaluate(() => document.activeElement.closest('section')?.id), 'ratix');
    await enterReadings(page, ['3', '0', '7', '0'], async (text) => {
      await insertText(text);
      await tapKey('ratix', 'Enter');
    });
    await panel(page, { values: ' = 0.400000,  F = -7.142857 %' });
    await tapKey('ratix', 'Übernahme (F1)');
    await waitForText(page, 'ratix', 1, 10, 'Dif.-Zähler (Integer) : ');
    const p = await panel(page, { values: ' = 0.333333,  F = -27.142857 %' });
    assert.deepEqual([p.numerator, p.denominator], ['       1  ', '       3  ']);
    assert.equal(textAt(p.s, 25, 10, 8), '       2');
    for (let column = 1; column <= 24; column += 1) {
      const c = p.s.rows[9][column - 1];
      assert.deepEqual([c.fg, c.bg], [yellow, black], `colours at column ${column}, row 10`);
    }
    const field = p.s.rows[9][30];
    assert.deepEqual([field.fg, field.bg], [black, lightGrey], 'the field');
    // The focus stayed in the terminal through every tap on the bar.
    assert.equal(await page.evaluate(() => document.activeElement.closest('section')?.id), 'ratix');

    await tapKey('ratix', 'Esc');
    await waitForText(page, 'ratix', 5, 10, 'Zähler1 (Integer) : ');
    await insertText('12');
    await tapKey('ratix', 'Abbrechen (Strg+C)');
    assert.equal(await exitCodeOf(page, 'ratix'), 255);
    assert.equal(textAt(await screenOf(page, 'ratix'), 25, 10, 4), '12^C');
  });

  test('the arrow keys and Backspace send what a keyboard sends', async () => {
    await freshRun(page, 'ratix');
    await sentTo('ratix');
    for (const label of ['↑', '↓', '⌫', 'Enter', 'Esc']) await tapKey('ratix', label);
    assert.deepEqual(await sentTo('ratix'), [0x1b, 0x5b, 0x41, 0x1b, 0x5b, 0x42, 0x7f, 0x0d, 0x1b]);
  });

  test('blockmap: a typed listing ended by Listing-Ende, and Beenden once the report stands', async () => {
    await page.tap('#tab-blockmap');
    await freshRun(page, 'blockmap');
    assert.equal(await page.$eval('#ratix', (e) => e.hidden), true, 'one tool at a time at 768 px');
    await waitForText(page, 'blockmap', 1, 1, 'Filenamen angeben: ');
    assert.equal(await page.$eval('#blockmap .keys button:last-child', (e) => e.disabled), true, 'Beenden before the report');
    await tapKey('blockmap', 'Enter');
    await waitForText(page, 'blockmap', 1, 2, 'Ausgabefile angeben: ');
    await tapKey('blockmap', 'Enter');
    await insertText(':07 Satz');
    await tapKey('blockmap', 'Enter');
    await insertText('abc def');
    await tapKey('blockmap', 'Enter');
    await tapKey('blockmap', 'Listing-Ende (Strg+Z)');
    const s = await waitForScreen(page, 'blockmap', (x) => rowText(x, 3).trimEnd() === ' Gesamtes Programm 4 Zeichen',
      'the report of the typed listing');
    assert.equal(rowText(s, 11).trimEnd(), '  0  0  1  1  2  2  3  3  4  4  5  5  6  6  8  8');
    await page.waitForSelector('#blockmap .report-hint');
    await page.waitForFunction(() => !document.querySelector('#blockmap .keys button:last-child').disabled);
    await tapKey('blockmap', 'Beenden');
    assert.equal(await exitCodeOf(page, 'blockmap'), 0);
  });
});
