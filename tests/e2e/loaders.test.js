// A Fabric install from the download page against the real launcher: the
// page's loader choice reaches the install, which produces the Fabric loader's
// own version, listed as Fabric on the home and versions screens, and
// launching it starts the game through the Fabric entry class with the Fabric
// API in its mods folder. A Forge install whose installer hangs is ended
// from the task panel's 取消.
//
// With JEV_SHOTS=DIR the test leaves screenshots of both screens in both themes.
'use strict';
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { describe, test, before, after } = require('node:test');
const { launchBrowser } = require('./browser');
const { notices, themeShots } = require('./page_steps');
const { startRealLauncher, waitFor } = require('./real_launcher');
const { newPageContext } = require('./launcher');

let launcher, browser, page;
const logs = [];
const errors = [];

before(async () => {
  launcher = await startRealLauncher({ versions: ['1.20.1'], loaders: true });
  browser = await launchBrowser();
  const context = await newPageContext(browser, { viewport: { width: 1280, height: 800 }, reducedMotion: 'reduce' });
  page = await context.newPage();
  page.on('pageerror', e => errors.push(e.message));
  page.on('console', m => logs.push(m.text()));
  page.on('dialog', d => { errors.push('dialog: ' + d.message()); d.accept(); });
  await page.goto(launcher.url);
  await page.waitForFunction(() => state.appSettings !== undefined && state.allVersions.length > 0, null, { timeout: 30000 });
});

after(async () => {
  if (browser) await browser.close();
  if (launcher) await launcher.stop();
  assert.deepEqual(errors, [], 'the page raised errors');
});

const nav = key => page.click(`.nav-item[data-page=${key}]`);
const waitDone = async () => {
  await page.evaluate(() => {
    window.__dones = 0;
    const shell = window.__shellDone || window.onDone;
    window.__shellDone = shell;
    window.onDone = function () { window.__dones++; return shell.apply(this, arguments); };
  });
  return () => page.waitForFunction(() => window.__dones > 0, null, { timeout: 180000 });
};

const FABRIC = 'fabric-loader-0.15.11-1.20.1';
const shots = name => themeShots(page, 'loaders-' + name);

describe('Fabric from the download page', () => {
  test('installs 1.20.1 with Fabric and lists it as Fabric', async () => {
    await nav('download');
    await page.click('.ver-section[data-type=release] .vs-head');
    await page.click('#listRelease .vrow[data-id="1.20.1"]');
    await page.click('.loader-card[data-loader=Fabric]');
    const done = await waitDone();
    await page.click('#dlGameBtn');
    await done();
    const log = logs.join('\n');
    assert.ok(logs.includes('[JEV] >>> 安装 1.20.1 (Fabric)'), log);
    assert.ok(logs.includes('[JEV] Fabric Loader 0.15.11 已安装为版本 ' + FABRIC), log);
    assert.ok(logs.includes('[JEV] Fabric API 已就绪'), log);
    assert.ok(logs.includes('[JEV] 安装完成 ✔ ' + FABRIC), log);
    const versionDir = path.join(launcher.app, 'data/versions', FABRIC);
    const written = JSON.parse(fs.readFileSync(path.join(versionDir, FABRIC + '.json'), 'utf8'));
    assert.equal(written.id, FABRIC);
    assert.equal(written.inheritsFrom, '1.20.1');
    const game = JSON.parse(fs.readFileSync(path.join(launcher.app, 'data/versions/1.20.1/1.20.1.json'), 'utf8'));
    assert.equal(game.id, '1.20.1', 'the game keeps its own document');
    assert.ok(fs.existsSync(path.join(versionDir, 'mods/fabric-api-0.92.2+1.20.1.jar')));

    await nav('home');
    const card = page.locator(`#homeVersions .ver-card[data-id="${FABRIC}"]`);
    await card.waitFor();
    assert.equal(await card.locator('.loader-tag').textContent(), 'FABRIC');
    assert.equal(await card.locator('.loader-tag').evaluate(t => t.classList.contains('fabric')), true);
    await nav('versions');
    const vcard = page.locator(`#versionsList .ver-card[data-id="${FABRIC}"]`);
    await vcard.waitFor();
    assert.equal(await vcard.locator('.loader-tag').textContent(), 'FABRIC');
    await shots('versions');
  });

  test('launches it through the Fabric entry class', async () => {
    await nav('home');
    await page.click(`#homeVersions .ver-card[data-id="${FABRIC}"]`);
    await page.waitForFunction(v => state.selectedVersion === v, FABRIC);
    assert.equal(await page.locator('#heroName').textContent(), '1.20.1 · Fabric 0.15.11');
    await shots('home');
    const done = await waitDone();
    await page.click('#launchBtn');
    const gameDir = path.join(launcher.app, 'data/versions', FABRIC);
    const out = path.join(gameDir, 'fake-game-output.txt');
    await waitFor(() => fs.existsSync(out), 'the fake game', 120000);
    await done();
    assert.equal(fs.readFileSync(path.join(gameDir, 'fake-loader-entry.txt'), 'utf8'),
      'net.fabricmc.loader.impl.launch.knot.KnotClient');
    const classpath = fs.readFileSync(out, 'utf8').split('\n').find(l => l.startsWith('classpath\t'));
    assert.ok(classpath.includes('net/fabricmc/fabric-loader/0.15.11/fabric-loader-0.15.11.jar'), classpath);
    assert.ok(logs.includes(`[JEV] >>> 启动 ${FABRIC} (Fabric) 玩家=` + await page.evaluate(() => state.playerName)), logs.join('\n'));
    assert.ok(logs.includes('[JEV] 游戏进程已拉起 ✔'), logs.join('\n'));
  });
});

describe('an install cancelled from the task panel', () => {
  test('ends a hanging Forge installer and says it was cancelled', async () => {
    const data = path.join(launcher.app, 'data');
    const hangs = path.join(data, 'fake-installer-hangs');
    fs.writeFileSync(hangs, '');
    try {
      await nav('download');
      if (!(await page.locator('.ver-section[data-type=release].open').count())) await page.click('.ver-section[data-type=release] .vs-head');
      await page.click('#listRelease .vrow[data-id="1.20.1"]');
      await page.click('.loader-card[data-loader=Forge]');
      const done = await waitDone();
      await page.click('#dlGameBtn');
      await waitFor(() => fs.existsSync(path.join(data, 'fake-installer-runs.txt')), 'the Forge installer', 120000);
      await page.click('#dlIndicator');
      await page.click('.dl-task-cancel');
      await done();
      assert.deepEqual(await notices(page), [['已取消', '已取消安装 1.20.1']]);
      assert.ok(!fs.existsSync(path.join(data, 'versions/1.20.1-forge-47.2.0')), 'nothing of Forge installed');
      assert.equal(await page.locator('.dl-task-cancel').count(), 0, 'an ended job offers no cancel');
      assert.ok(logs.some(l => l.includes('安装器执行失败: 已取消')), logs.join('\n'));
    } finally {
      fs.rmSync(hangs, { force: true });
    }
  });
});
