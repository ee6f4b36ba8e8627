// The page shell in Debian's Chromium, headless, against the real program:
// token, liveness, the closed banner, the window bridge, the top bar, and
// messages kept as text. Run by CTest with QV_GUI (the program),
// QV_CHROMIUM (the browser) and NODE_PATH (where playwright-core is).
const test = require('node:test');
const assert = require('node:assert');
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { chromium } = require('playwright-core');

const gui = process.env.QV_GUI;
const browserPath = process.env.QV_CHROMIUM;

function tempDir() { return fs.mkdtempSync(path.join(os.tmpdir(), 'qv-pages-')); }

// Starts the program serving only (no browser), in a fresh config folder,
// and gives the page address once it is printed.
function startServer(extraArgs = [], extraEnv = {}) {
  const home = tempDir();
  const child = spawn(gui, ['-no-browser', ...extraArgs], {
    cwd: home,
    env: { ...process.env, HOME: home, XDG_CONFIG_HOME: path.join(home, 'cfg'), ...extraEnv },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let out = '';
  const exited = new Promise((resolve) => child.on('exit', (code) => resolve(code)));
  const url = new Promise((resolve, reject) => {
    child.stdout.on('data', (d) => {
      out += d;
      const m = out.match(/Quorvelin GUI at (\S+)/);
      if (m) resolve(m[1]);
    });
    child.on('exit', () => reject(new Error('the program ended before it listened: ' + out)));
  });
  return { child, url, exited, output: () => out };
}

async function launch() {
  return chromium.launch({ executablePath: browserPath, headless: true, args: ['--no-sandbox'] });
}

test('the shell sends the token, pings, posts its unsaved mark and says bye', async () => {
  const srv = startServer();
  const url = await srv.url;
  const token = new URL(url).searchParams.get('t');
  const browser = await launch();
  try {
    const page = await browser.newPage();
    const seen = [];
    page.on('request', (r) => {
      if (new URL(r.url()).pathname.startsWith('/api/')) seen.push({ url: r.url(), headers: r.headers(), body: r.postData() });
    });
    const pinged = page.waitForRequest((r) => r.url().endsWith('/api/ping'));
    await page.goto(url);
    const ping = await pinged;
    assert.strictEqual(ping.headers()['x-token'], token);
    assert.match(ping.postData(), /^\{"id":"[^"]+"\}$/);
    await page.waitForSelector('#topbar button');
    const unsaved = seen.filter((s) => s.url.endsWith('/api/unsaved'));
    assert.deepStrictEqual(unsaved.map((s) => s.body), ['{"unsaved":false}']);
    const marked = page.waitForRequest((r) => r.url().endsWith('/api/unsaved') && r.postData() === '{"unsaved":true}');
    await page.evaluate(() => { window.quorvelin.setUnsaved(true); window.quorvelin.setUnsaved(true); });
    await marked;
    await page.waitForTimeout(200);
    // The same mark twice is sent once.
    assert.strictEqual(seen.filter((s) => s.url.endsWith('/api/unsaved')).length, 2);
    for (const s of seen) assert.strictEqual(s.headers['x-token'], token, s.url);

    // Leaving the page sends the bye beacon; with no tab left the program
    // ends by itself a few seconds later.
    await page.goto('about:blank');
    const code = await Promise.race([srv.exited, new Promise((r) => setTimeout(() => r('timeout'), 15000))]);
    assert.strictEqual(code, 0);
    assert.match(srv.output(), /every browser tab closed; exiting/);
  } finally {
    await browser.close();
    srv.child.kill();
  }
});

test('the banner shows once when the server has gone', async () => {
  const srv = startServer();
  const url = await srv.url;
  const browser = await launch();
  try {
    const page = await browser.newPage();
    await page.clock.install();
    await page.goto(url);
    await page.waitForSelector('#topbar button');
    assert.strictEqual(await page.isHidden('#banner'), true);
    srv.child.kill();
    await srv.exited;
    await page.clock.runFor(20000);
    await page.waitForSelector('#banner:not([hidden])');
    await page.clock.runFor(20000);
    await page.waitForTimeout(300);
    assert.strictEqual(await page.textContent('#banner'), 'Quorvelin has closed. Start it again to continue.');
    assert.strictEqual(await page.locator('[role=alert]').count(), 1);
  } finally {
    await browser.close();
    srv.child.kill();
  }
});

test('outside links go to the server, messages stay text', async () => {
  const srv = startServer();
  const url = await srv.url;
  const browser = await launch();
  try {
    const page = await browser.newPage();
    const opened = [];
    await page.route('**/api/open-link', (route) => {
      opened.push(route.request().postData());
      route.fulfill({ status: 200, contentType: 'application/json', body: '"ok"\n' });
    });
    await page.goto(url);
    await page.waitForSelector('#topbar button');
    await page.evaluate(() => {
      const a = document.createElement('a');
      a.href = 'https://example.com/doc';
      a.id = 'out';
      a.textContent = 'out';
      document.body.appendChild(a);
    });
    await page.click('#out');
    await page.waitForTimeout(200);
    assert.deepStrictEqual(opened, ['{"url":"https://example.com/doc"}']);
    assert.strictEqual(new URL(page.url()).origin, new URL(url).origin);

    const markup = '<img src=x onerror="window.__hit=1">';
    await page.evaluate((m) => window.quorvelin.showMessage(m), markup);
    assert.strictEqual(await page.textContent('#message'), markup);
    assert.strictEqual(await page.locator('#message img').count(), 0);
    assert.strictEqual(await page.evaluate(() => window.__hit), undefined);
  } finally {
    await browser.close();
    srv.child.kill();
  }
});

test('the top bar draws the menus, follows the keys and folds below 720 pixels', async () => {
  const srv = startServer();
  const url = await srv.url;
  const browser = await launch();
  try {
    const page = await browser.newPage({ viewport: { width: 1200, height: 800 } });
    await page.goto(url);
    await page.waitForSelector('#topbar button');
    const labels = await page.locator('#topbar button').allTextContents();
    assert.deepStrictEqual(labels, ['Liabilities', 'Assets', 'Structure', 'Economics', 'Sensitivities', 'Outputs']);
    const focusedText = () => page.evaluate(() => document.activeElement.textContent);

    await page.focus('#topbar button');
    await page.keyboard.press('Enter');
    assert.match(await focusedText(), /^Products and assumptions/);
    await page.keyboard.press('ArrowUp');  // wraps to the last shown item
    assert.match(await focusedText(), /^File formats/);  // Deals is conditional and hidden
    await page.keyboard.press('ArrowRight');
    assert.match(await focusedText(), /^Asset classes and assumptions/);
    await page.keyboard.press('Escape');
    assert.strictEqual(await focusedText(), 'Assets');
    await page.keyboard.press('ArrowLeft');
    await page.keyboard.press('ArrowLeft');  // wraps from the first to the last
    assert.strictEqual(await focusedText(), 'Outputs');

    await page.setViewportSize({ width: 600, height: 800 });
    await page.waitForFunction(() => document.querySelectorAll('#topbar button').length === 1);
    assert.deepStrictEqual(await page.locator('#topbar button').allTextContents(), ['Menu']);
    await page.click('#topbar button');
    const groups = await page.locator('#topbar .group').allTextContents();
    assert.deepStrictEqual(groups, ['Liabilities', 'Assets', 'Structure', 'Economics', 'Sensitivities', 'Outputs']);
  } finally {
    await browser.close();
    srv.child.kill();
  }
});

test('-smoke in the browser prints "browser" and ends with 0', async () => {
  const home = tempDir();
  // xdg-open hands the address to $BROWSER: a headless Chromium that ends
  // by itself, so no browser outlives the test.
  const wrapper = path.join(home, 'headless-browser');
  fs.writeFileSync(wrapper, `#!/bin/sh\nexec timeout 30 "${browserPath}" --headless=new --no-sandbox ` +
    `--user-data-dir="${home}/profile" "$1" >/dev/null 2>&1\n`, { mode: 0o755 });
  const child = spawn(gui, ['-smoke'], {
    cwd: home,
    env: { ...process.env, HOME: home, XDG_CONFIG_HOME: path.join(home, 'cfg'), QUORVELIN_NO_WINDOW: '1',
           BROWSER: wrapper, DISPLAY: '', WAYLAND_DISPLAY: '', XDG_CURRENT_DESKTOP: '' },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let out = '';
  child.stdout.on('data', (d) => { out += d; });
  const code = await new Promise((resolve) => child.on('exit', resolve));
  assert.strictEqual(code, 0, out);
  assert.match(out, /Close the browser tab to quit\.\nbrowser\n$/);
});

test('the run panel follows the status from where it stopped and reads the log', async () => {
  const srv = startServer();
  const url = await srv.url;
  const browser = await launch();
  try {
    const page = await browser.newPage();
    await page.goto(url);
    const got = await page.evaluate(async () => {
      const m = await import('/runpanel.js');
      const statuses = [
        { seq: 1, instance: 'a', log: 'run file    r.yaml\n', next: 19, running: true },
        { seq: 1, instance: 'a', log: 'projecting 45.5 % done\nscenarios   12\n', next: 60, running: true },
        { seq: 2, instance: 'a', log: 'other', next: 5, running: true },
        { seq: 2, instance: 'a', log: 'next job ' + 'x'.repeat(90) + '\n', next: 100, running: false },
      ];
      const sinces = [];
      const shown = [];
      const times = [];
      await m.followRun((status, text) => { shown.push(text); times.push(Date.now()); },
        async (since) => { sinces.push(since); return statuses.shift(); });
      return { sinces, shown, gap: times[1] - times[0],
        percent: m.percentOf('a 12% b 99.5 % c 5% a year 150% d'),
        last: m.lastLine(shown[shown.length - 1]),
        scenarios: m.scenariosOf('scenarios   12\n'), seconds: m.secondsOf('1m2.5s') };
    });
    assert.deepStrictEqual(got.sinces, [0, 19, 60, 0]);
    assert.strictEqual(got.shown[1], 'run file    r.yaml\nprojecting 45.5 % done\nscenarios   12\n');
    assert.ok(got.shown[2].startsWith('next job '));
    assert.ok(got.gap >= 450, 'polls every 500 ms');
    assert.strictEqual(got.percent, 99.5);
    assert.strictEqual([...got.last].length, 81);
    assert.ok(got.last.endsWith('…'));
    assert.strictEqual(got.scenarios, 12);
    assert.strictEqual(got.seconds, 62.5);
  } finally {
    await browser.close();
    srv.child.kill();
  }
});

test('without a native dialog the pages browse the folders themselves', async () => {
  const srv = startServer();
  const url = await srv.url;
  const dir = tempDir();
  fs.mkdirSync(path.join(dir, 'sub'));
  fs.writeFileSync(path.join(dir, 'sub', 'run.yaml'), 'projection: p.yaml\n');
  fs.writeFileSync(path.join(dir, '.hidden'), '');
  const browser = await launch();
  try {
    const page = await browser.newPage();
    await page.goto(url);
    const picked = page.evaluate(async (start) => {
      const m = await import('/picker.js');
      return m.pickPath({ title: 'Open a run file', start });
    }, dir);
    await page.locator('dialog.picker button', { hasText: 'sub/' }).click();
    await page.locator('dialog.picker button', { hasText: 'run.yaml' }).click();
    assert.strictEqual(await picked, path.join(dir, 'sub', 'run.yaml'));
    assert.strictEqual(await page.locator('dialog.picker').count(), 0);
  } finally {
    await browser.close();
    srv.child.kill();
  }
});
