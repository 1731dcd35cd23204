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
  dropListing, exitCodeOf, focus, freshRun, longListing, openPage, root, rowText, screenOf, textAt, typeListing, waitForScreen, waitForText,
} from './browser.mjs';
import { execFileSync } from 'node:child_process';
import { fromCp437 } from '../cp437.js';
import { black, enterReadings, firstLines, lightGrey, nativeBin, panel, yellow } from './ratix_screen.mjs';

const tablet = { width: 768, height: 1024, hasTouch: true, isMobile: true };

let session;
let page;

before(async () => {
  session = await openPage({ viewport: tablet });
  page = session.page;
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

// Every byte that reached the tool since the last call, as the page sent
// them (the page watched from the first call on: a new viewport may reload it).
const sentTo = (tool) => page.evaluate((name) => {
  const panel = window.drivetools[name];
  if (!panel.sent) {
    const type = panel.type.bind(panel);
    panel.sent = [];
    panel.type = (bytes) => {
      panel.sent.push(...bytes);
      type(bytes);
    };
  }
  return panel.sent.splice(0);
}, tool);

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

// The visible terminals' boxes and key bars, and the viewport's size.
function boxes() {
  return page.evaluate(() => {
    const rect = (e) => {
      const r = e.getBoundingClientRect();
      return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height };
    };
    const shown = [...document.querySelectorAll('.tool')].filter((s) => !s.hidden);
    return {
      width: window.innerWidth, height: window.innerHeight, sideBySide: window.drivetools.sideBySide,
      tools: shown.map((s) => ({
        name: s.id, terminal: rect(s.querySelector('.xterm')), keys: rect(s.querySelector('.keys')), room: rect(s.querySelector('.screen')),
        cells: [window.drivetools[s.id].term.cols, window.drivetools[s.id].term.rows],
      })),
    };
  });
}

const inside = (box, b) => b.left >= 0 && b.top >= 0 && b.right <= box.width + 0.5 && b.bottom <= box.height + 0.5;

describe('fitted to the viewport', () => {
  // A 1366 x 768 laptop at 200 % zoom lays the page out in 683 x 384 CSS pixels.
  const sizes = [
    ['tablet upright', tablet], ['tablet sideways', { ...tablet, width: 1024, height: 768 }],
    ['laptop', { width: 1366, height: 768 }], ['desktop', { width: 1920, height: 1080 }],
    ['phone sideways', { width: 844, height: 390, hasTouch: true, isMobile: true }],
    ['laptop at 200 %', { width: 683, height: 384, deviceScaleFactor: 2 }],
  ];
  after(async () => {
    await page.setViewport(tablet);
  });
  for (const [what, viewport] of sizes) {
    test(`${what}, ${viewport.width} x ${viewport.height}: each terminal shown whole, its keys beside it`, async () => {
      await page.setViewport(viewport);
      for (const tool of ['ratix', 'blockmap']) {
        await page.evaluate((name) => window.drivetools.show(name), tool);
        let last;
        const fits = async () => {
          last = await boxes();
          return last.width === viewport.width && last.tools.length > 0 && last.tools.every((t) => inside(last, t.terminal)
            && inside(last, t.keys) && (t.terminal.width >= 0.8 * t.room.width || t.terminal.height >= 0.8 * t.room.height));
        };
        const until = Date.now() + 10000;
        while (!(await fits())) {
          if (Date.now() > until) assert.fail(`not fitted: ${JSON.stringify(last)}`);
          await new Promise((resolve) => setTimeout(resolve, 20));
        }
        assert.ok(last.tools.some((t) => t.name === tool), `${tool} shown`);
        for (const t of last.tools) assert.deepEqual(t.cells, [80, 25]);
        // The visible tool has the focus.
        assert.equal(await page.evaluate(() => document.activeElement.closest('section')?.id), tool);
        if (viewport.width === 1920) assert.equal(last.tools.length, 2, 'side by side at 1920 x 1080');
        if (viewport.width <= 1366) assert.equal(last.tools.length, 1, 'one at a time');
      }
    });
  }
});

describe('gestures stay the browser\'s', () => {
  const clipboard = () => page.evaluate(() => navigator.clipboard.readText());
  const centre = async (tool) => {
    const b = await page.$eval(`#${tool} .xterm-screen`, (e) => {
      const r = e.getBoundingClientRect();
      return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
    });
    return b;
  };

  test('the wheel and a sideways swipe over either tool send it nothing and leave the page where it is', async () => {
    await freshRun(page, 'ratix');
    await enterReadings(page, ['3', '0', '7', '0']);
    await panel(page, { values: ' = 0.400000,  F = -7.142857 %' });
    const url = page.url();
    for (const tool of ['ratix', 'blockmap']) {
      if (tool === 'blockmap') {
        await freshRun(page, 'blockmap');
        await typeListing(page, [':07 Satz', 'abc def']);
        await waitForText(page, 'blockmap', 1, 3, ' Gesamtes Programm 4 Zeichen');
      }
      const before = await screenOf(page, tool);
      await sentTo(tool);
      const { x, y } = await centre(tool);
      await page.mouse.move(x, y);
      await page.mouse.wheel({ deltaY: 120 });
      await page.mouse.wheel({ deltaY: -120 });
      await page.touchscreen.touchStart(x + 150, y);
      await page.touchscreen.touchMove(x - 150, y);
      await page.touchscreen.touchEnd();
      // The page hands on what it is given within the event: nothing is on its way.
      assert.deepEqual(await sentTo(tool), [], `bytes to ${tool}`);
      assert.equal(page.url(), url);
      assert.deepEqual(await screenOf(page, tool), before);
      assert.equal(await page.evaluate((name) => window.drivetools[name].running, tool), true);
    }
    assert.equal(await page.$eval('html', (e) => getComputedStyle(e).overscrollBehaviorX), 'none');
  });

  test('Ctrl-C with text selected copies it, and the tool runs on', async () => {
    await freshRun(page, 'ratix');
    await waitForText(page, 'ratix', 5, 10, 'Zähler1 (Integer) :');
    await page.evaluate(() => window.drivetools.ratix.term.select(4, 9, 17));
    await sentTo('ratix');
    await page.keyboard.down('Control');
    await page.keyboard.press('c');
    await page.keyboard.up('Control');
    const until = Date.now() + 5000;
    while ((await clipboard()) !== 'Zähler1 (Integer)') {
      if (Date.now() > until) assert.fail(`the clipboard holds ${JSON.stringify(await clipboard())}`);
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
    assert.deepEqual(await sentTo('ratix'), []);
    // Without a selection Ctrl-C is the tool's again.
    await page.evaluate(() => window.drivetools.ratix.term.clearSelection());
    await page.keyboard.type('5');
    await page.keyboard.down('Control');
    await page.keyboard.press('c');
    await page.keyboard.up('Control');
    assert.equal(await exitCodeOf(page, 'ratix'), 255);
    assert.equal(textAt(await screenOf(page, 'ratix'), 25, 10, 3), '5^C');
  });

  test('Tab leaves the terminal, and the page says so', async () => {
    await freshRun(page, 'ratix');
    await sentTo('ratix');
    await page.keyboard.press('Tab');
    const left = await page.evaluate(() => ({ tag: document.activeElement.tagName, text: document.activeElement.textContent }));
    assert.deepEqual(left, { tag: 'BUTTON', text: 'Übernahme (F1)' });
    await focus(page, 'ratix');
    await page.keyboard.down('Shift');
    await page.keyboard.press('Tab');
    await page.keyboard.up('Shift');
    assert.notEqual(await page.evaluate(() => document.activeElement.className), 'xterm-helper-textarea');
    assert.deepEqual(await sentTo('ratix'), []);
    assert.match(await page.$eval('#hint', (e) => e.textContent), /Tab .*aus dem Terminal/);
  });

  test('ratix\'s result copied as the lines of its script use', async () => {
    await freshRun(page, 'ratix');
    for (const readings of [['1000', '400', '300', '500'], ['$7fffffff', '0', '$10000', '$1'], ['-5', '-2147483647', '-7', '1999999999']]) {
      const lines = await firstLines(path.join(nativeBin, 'ratix'), readings, 2);
      await enterReadings(page, readings);
      const p = await panel(page, { terms: lines[1].split(' = ')[0].split('/') });
      await page.click('#ratix .keys .copy');
      const until = Date.now() + 5000;
      while ((await clipboard()) !== `${lines.join('\n')}\n`) {
        if (Date.now() > until) assert.equal(await clipboard(), `${lines.join('\n')}\n`, `readings ${readings.join(' ')}`);
        await new Promise((resolve) => setTimeout(resolve, 20));
      }
      assert.ok(p);
      await focus(page, 'ratix');
      await page.keyboard.press('Enter');
      await waitForScreen(page, 'ratix', (s) => textAt(s, 50, 20, 30) === ' '.repeat(30), 'the panel to close');
    }
  });
});

describe('accessibility', () => {
  test('the screen\'s text in the accessibility tree, the terminals and the file field named', async () => {
    await freshRun(page, 'ratix');
    await waitForText(page, 'ratix', 5, 10, 'Zähler1 (Integer) :');
    let names = [];
    const until = Date.now() + 10000;
    const spoken = (text) => names.some((n) => n.includes(text));
    while (!spoken('Zähler1 (Integer)') || !spoken('Suche des kleinsten gemeinsamen Teilers')) {
      if (Date.now() > until) assert.fail(`not in the accessibility tree: ${JSON.stringify(names)}`);
      await new Promise((resolve) => setTimeout(resolve, 50));
      const { nodes } = await session.cdp.send('Accessibility.getFullAXTree');
      names = nodes.map((n) => n.name?.value ?? '').filter((n) => n);
    }
    const { nodes } = await session.cdp.send('Accessibility.getFullAXTree');
    const named = (role) => nodes.filter((n) => n.role?.value === role).map((n) => n.name?.value);
    assert.ok(named('textbox').includes('ratix, Terminal'), JSON.stringify(named('textbox')));
    await page.evaluate(() => window.drivetools.show('blockmap'));
    const after = (await session.cdp.send('Accessibility.getFullAXTree')).nodes;
    const all = after.map((n) => `${n.role?.value}: ${n.name?.value}`);
    assert.ok(all.includes('textbox: blockmap, Terminal'), JSON.stringify(all));
    assert.ok(all.some((n) => /^button: Listing:/.test(n) || /^textbox: Listing:/.test(n) || /Listing:/.test(n) && /button|file/i.test(n)), JSON.stringify(all));
  });

  test('under forced colours the terminal keeps its palette: the fields stay grey', async () => {
    await session.cdp.send('Emulation.setEmulatedMedia', { features: [{ name: 'forced-colors', value: 'active' }] });
    try {
      await page.evaluate(() => window.drivetools.show('ratix'));
      await waitForText(page, 'ratix', 5, 10, 'Zähler1 (Integer) :');
      // The field's cells as drawn: light grey, not the forced background.
      let backgrounds;
      const until = Date.now() + 10000;
      do {
        if (Date.now() > until) assert.fail(`the backgrounds of row 10: ${JSON.stringify(backgrounds)}`);
        await new Promise((resolve) => setTimeout(resolve, 20));
        backgrounds = await page.$$eval('#ratix .xterm-rows > div:nth-child(10) span',
          (spans) => spans.map((s) => getComputedStyle(s).backgroundColor));
      } while (!backgrounds.includes('rgb(170, 170, 170)'));
      assert.ok(backgrounds.includes('rgb(0, 0, 0)'), JSON.stringify(backgrounds));
    } finally {
      await session.cdp.send('Emulation.setEmulatedMedia', { features: [] });
    }
  });
});

describe('blockmap\'s listings on the page', () => {
  const listing = path.join(root, 'examples/hubtisch.txt');
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'drivetools-listings-'));
  after(() => fs.rmSync(scratch, { recursive: true, force: true }));
  const reportStands = (s) => s.rows.some((_, r) => rowText(s, r + 1).startsWith(' 60 61 62'));
  const notice = () => page.$eval('#notice', (e) => e.textContent);

  test('a listing picked at the second prompt is put in place, not typed as the report\'s name', async () => {
    const second = path.join(scratch, 'zweites.txt');
    fs.copyFileSync(listing, second);
    await freshRun(page, 'blockmap');
    await waitForText(page, 'blockmap', 1, 1, 'Filenamen angeben: ');
    const picker = await page.$('#blockmap .listing');
    await picker.uploadFile(listing);
    await waitForText(page, 'blockmap', 1, 2, 'Ausgabefile angeben: ');
    await sentTo('blockmap');
    await picker.uploadFile(second);
    await page.waitForFunction(() => document.getElementById('notice').textContent.includes('zweites.txt'));
    assert.match(await notice(), /zweites\.txt liegt bereit: bei »Filenamen angeben:« den Namen tippen/);
    assert.deepEqual(await sentTo('blockmap'), [], 'nothing typed at the second prompt');
    await focus(page, 'blockmap');
    await page.keyboard.type('erstes.blk\r');
    const s = await waitForScreen(page, 'blockmap', reportStands, 'the report of hubtisch.txt');
    assert.ok(!s.rows.some((_, r) => rowText(s, r + 1).includes('Runtime error')));
    await page.keyboard.press('Enter');
    assert.equal(await exitCodeOf(page, 'blockmap'), 0);

    // The second listing is there for the next run, under its name.
    await freshRun(page, 'blockmap');
    await waitForText(page, 'blockmap', 1, 1, 'Filenamen angeben: ');
    await page.keyboard.type('zweites.txt\rzweites.blk\r');
    await waitForScreen(page, 'blockmap', reportStands, 'the report of zweites.txt');
    await page.waitForSelector('#blockmap .report-text[data-whole]');
    assert.match(await page.$eval('#blockmap .report-text', (e) => e.textContent), /^File zweites\.txt\n/);
    await page.keyboard.press('Enter');
    assert.equal(await exitCodeOf(page, 'blockmap'), 0);
  });

  test('a report of over a megabyte is shown as text when asked for, whole', async () => {
    const big = path.join(scratch, 'gross.txt');
    fs.writeFileSync(big, longListing(12), 'latin1');
    execFileSync(path.join(nativeBin, 'blockmap'), ['gross.txt', 'nativ.blk'], { cwd: scratch, stdio: 'ignore' });
    const native = fs.readFileSync(path.join(scratch, 'nativ.blk'));
    assert.ok(native.length > 1 << 20, `a report of ${native.length} bytes`);

    await freshRun(page, 'blockmap');
    await waitForText(page, 'blockmap', 1, 1, 'Filenamen angeben: ');
    await (await page.$('#blockmap .listing')).uploadFile(big);
    await waitForText(page, 'blockmap', 1, 2, 'Ausgabefile angeben: ', 30000);
    await focus(page, 'blockmap');
    await page.keyboard.type('gross.blk\r');
    await page.waitForSelector('#blockmap .reports button', { timeout: 30000 });
    assert.equal(await page.$$eval('#blockmap .report-text', (e) => e.length), 0, 'no text before it is asked for');
    await page.click('#blockmap .reports button');
    await page.waitForSelector('#blockmap .report-text[data-whole]', { timeout: 30000 });
    const shown = await page.$eval('#blockmap .report-text', (e) => e.textContent);
    assert.ok(shown === fromCp437(native).replace(/\r\n/g, '\n'), 'the text is the native report\'s');
    await focus(page, 'blockmap');
    await page.keyboard.press('Enter');
    assert.equal(await exitCodeOf(page, 'blockmap'), 0);
  });

  test('a name outside code page 437 gets a safe name with its extension, and the page says so', async () => {
    await freshRun(page, 'blockmap');
    await waitForText(page, 'blockmap', 1, 1, 'Filenamen angeben: ');
    await dropListing(page, 'Preis€ – Maß.txt', fs.readFileSync(listing));
    await waitForText(page, 'blockmap', 1, 1, 'Filenamen angeben: Preis_ _ Maß.txt');
    assert.match(await notice(), /»Preis€ – Maß\.txt« heißt hier »Preis_ _ Maß\.txt«/);
    await focus(page, 'blockmap');
    await page.keyboard.type('preis.blk\r');
    await waitForScreen(page, 'blockmap', reportStands, 'the report');
    await page.waitForSelector('#blockmap .report-text[data-whole]');
    assert.match(await page.$eval('#blockmap .report-text', (e) => e.textContent), /^File Preis_ _ Maß\.txt\n/);
    await page.keyboard.press('Enter');
    assert.equal(await exitCodeOf(page, 'blockmap'), 0);
  });
});
