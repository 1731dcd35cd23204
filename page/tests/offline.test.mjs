// The page without a network: installable, its files kept by its service
// worker and renewed after a new build, and the single file, which runs
// from a file: URL where the folder's page cannot.
import { after, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { openPage, pageDir, waitForText } from './browser.mjs';
import { assertNativeDigits } from './ratix_screen.mjs';

const singleFile = process.env.SINGLE_FILE ?? path.join(pageDir, '..', 'drivetools.html');

// Waits for what check gives to be truthy; fails with what it gave last.
async function until(check, what, timeout = 10000) {
  const end = Date.now() + timeout;
  let last;
  while (!(last = await check())) {
    if (Date.now() > end) assert.fail(`timed out waiting for ${what}; last: ${JSON.stringify(last)}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  return last;
}

const firstScreen = (page) => waitForText(page, 'ratix', 5, 10, 'Zähler1 (Integer) : ');

describe('served', () => {
  // A copy of the page's folder, so that a new build can be put in its place.
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'drivetools-page-'));
  fs.cpSync(pageDir, folder, { recursive: true });
  let session;
  after(async () => {
    await session?.close();
    fs.rmSync(folder, { recursive: true, force: true });
  });

  test('installable, and a reload without the network shows ratix', async () => {
    session = await openPage({ folder });
    const { page, cdp } = session;
    await until(() => page.evaluate(() => navigator.serviceWorker.controller !== null), 'the service worker to take the page');
    const { installabilityErrors } = await cdp.send('Page.getInstallabilityErrors');
    assert.deepEqual(installabilityErrors, []);
    const manifest = await page.evaluate(() => fetch('manifest.webmanifest').then((r) => r.json()));
    assert.deepEqual([manifest.name, manifest.display, manifest.lang], ['ratix und blockmap', 'standalone', 'de']);

    await page.setOfflineMode(true);
    await page.reload();
    await page.waitForFunction(() => window.drivetools?.ratix.ready);
    await firstScreen(page);
    await page.setOfflineMode(false);
  });

  test('a new build is there on the visit after the next', async () => {
    const { page } = session;
    const version = () => page.evaluate(() => caches.keys());
    const before = await version();
    // The new build: another page.css, and so another sw.js.
    fs.appendFileSync(path.join(folder, 'page.css'), '/* neu */\n');
    const sw = fs.readFileSync(path.join(folder, 'sw.js'), 'utf8');
    fs.writeFileSync(path.join(folder, 'sw.js'), sw.replace(/drivetools-[0-9a-f]+/, 'drivetools-neu'));
    await page.reload();
    await until(async () => (await version()).includes('drivetools-neu') && !(await version()).some((n) => before.includes(n)),
      'the new build\'s cache alone');
    await page.reload();
    await page.waitForFunction(() => window.drivetools?.ratix.ready);
    const css = await page.evaluate(() => fetch('page.css').then((r) => r.text()));
    assert.match(css, /\/\* neu \*\/\n$/);
    await firstScreen(page);
  });
});

describe('from a file: URL', () => {
  test('the folder\'s page says what to do', async () => {
    const session = await openPage({ url: `file://${path.join(pageDir, 'index.html')}`, tools: false });
    try {
      await session.page.waitForFunction(() => document.getElementById('notice').textContent.includes('drivetools.html'));
    } finally {
      await session.close();
    }
  });

  test('the single file runs both tools, and its digits are the native ratix\'s', async () => {
    assert.ok(fs.existsSync(singleFile), `the single file at ${singleFile} (SINGLE_FILE)`);
    const session = await openPage({ url: `file://${singleFile}` });
    try {
      assert.deepEqual(session.foreign.filter((url) => !url.startsWith('file:') && !url.startsWith('data:')), []);
      await session.page.focus('#ratix .xterm-helper-textarea');
      await firstScreen(session.page);
      await assertNativeDigits(session.page);
      await waitForText(session.page, 'blockmap', 1, 1, 'Filenamen angeben: ');
    } finally {
      await session.close();
    }
  });
});
