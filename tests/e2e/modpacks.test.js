// A modpack from the community tab against the real launcher: the "整合包"
// tab's file installs through the pack dialog (what goReadModpack read, the
// version's name), the pack becomes a Fabric version of its own with its
// files in its folder, listed on the home screen and launched from there.
//
// With JEV_SHOTS=DIR the test leaves screenshots of the dialog and the
// outcome in both themes.
'use strict';
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { describe, test, before, after } = require('node:test');
const { launchBrowser } = require('./browser');
const { notices, themeShots } = require('./page_steps');
const { startRealLauncher, waitFor } = require('./real_launcher');
const { newPageContext } = require('./launcher');

let launcher, browser, page;
// What the system's file dialog "picks": the browser host answers goPickFile with JEV_PICK_FILE.
const PICKED = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'jev-pick-')), 'Picked Pack.mrpack');
const logs = [];
const errors = [];

before(async () => {
  process.env.JEV_PICK_FILE = PICKED;
  launcher = await startRealLauncher({ versions: ['1.20.1'], loaders: true, community: true });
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
  fs.rmSync(path.dirname(PICKED), { recursive: true, force: true });
  assert.deepEqual(errors, [], 'the page raised errors');
});

const PACK = 'Fabulously Optimized';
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

describe('a modpack from the community tab', () => {
  test('installs through the pack dialog as a version of its own', async () => {
    await nav('download');
    await page.click('.dl-tab[data-dl=modpack]');
    await page.fill('#searchInput', 'fabulously');
    await page.press('#searchInput', 'Enter');
    await page.click('#resourceList .res-item:has-text("Fabulously")');
    await page.waitForSelector('#versionModal.open .rv-row');
    assert.equal(await page.textContent('#versionModal .rv-row button'), '安装整合包');
    await page.click('#versionModal .rv-row button');
    await page.waitForSelector('#modpackModal.open #modpackName');
    const cells = await page.$$eval('#modpackModalBody .vd-cell', cs => cs.map(c => c.querySelector('.vd-v').textContent));
    assert.deepEqual(cells, ['Fabulously Optimized 5.4.1', '1.20.1', 'Fabric 0.15.11', '1 个']);
    assert.equal(await page.inputValue('#modpackName'), PACK);
    await themeShots(page, 'modpack-dialog');

    const done = await waitDone();
    await page.click('#modpackInstallBtn');
    await done();
    const shown = await notices(page);
    assert.equal(shown.length, 1, JSON.stringify(shown));
    assert.equal(shown[0][0], '整合包安装成功');
    assert.ok(shown[0][1].startsWith(`整合包 ${PACK} 已安装为版本 ${PACK}：下载 1 个文件，复制 1 个自带文件`), shown[0][1]);
    const own = path.join(launcher.app, 'data/versions', PACK);
    assert.ok(fs.existsSync(path.join(own, 'mods/sodium-extra-0.5.1+mc1.20.1.jar')));
    assert.equal(fs.readFileSync(path.join(own, 'config/fabulous.txt'), 'utf8'), 'fast');
    assert.ok(fs.existsSync(path.join(launcher.app, 'data/modpacks/Fabulously-Optimized-5.4.1.mrpack')));
    await themeShots(page, 'modpack-installed');
  });

  test('is listed as Fabric and launches in its own folder', async () => {
    await nav('home');
    const card = page.locator(`#homeVersions .ver-card[data-id="${PACK}"]`);
    await card.waitFor();
    assert.equal(await card.locator('.loader-tag').textContent(), 'FABRIC');
    await card.click();
    await page.waitForFunction(v => state.selectedVersion === v, PACK);
    const done = await waitDone();
    await page.click('#launchBtn');
    const out = path.join(launcher.app, 'data/versions', PACK, 'fake-game-output.txt');
    await waitFor(() => fs.existsSync(out), 'the fake game', 120000);
    await done();
    assert.equal(fs.readFileSync(path.join(launcher.app, 'data/versions', PACK, 'fake-loader-entry.txt'), 'utf8'),
      'net.fabricmc.loader.impl.launch.knot.KnotClient');
    await themeShots(page, 'modpack-home');
  });
});

describe('a modpack from a file', () => {
  const DOWNLOADED = () => path.join(launcher.app, 'data/modpacks/Fabulously-Optimized-5.4.1.mrpack');
  const cells = () => page.$$eval('#modpackModalBody .vd-cell', cs => cs.map(c => c.querySelector('.vd-v').textContent));
  const installAs = async name => {
    await page.fill('#modpackName', name);
    const done = await waitDone();
    await page.click('#modpackInstallBtn');
    await done();
    const own = path.join(launcher.app, 'data/versions', name);
    assert.ok(fs.existsSync(path.join(own, 'mods/sodium-extra-0.5.1+mc1.20.1.jar')), name);
    assert.equal(fs.readFileSync(path.join(own, 'config/fabulous.txt'), 'utf8'), 'fast');
  };

  test('从文件安装整合包 reads the file the dialog picked and installs it', async () => {
    fs.copyFileSync(DOWNLOADED(), PICKED);
    await nav('download');
    await page.click('.dl-tab[data-dl=modpack]');
    assert.equal(await page.isVisible('#btnPackFromFile'), true);
    await page.click('#btnPackFromFile');
    await page.waitForSelector('#modpackModal.open #modpackName');
    assert.deepEqual(await cells(), ['Fabulously Optimized 5.4.1', '1.20.1', 'Fabric 0.15.11', '1 个']);
    await installAs('Picked Pack');
    assert.ok(fs.existsSync(PICKED), 'the picked file is read where it is, not moved');
  });

  test('a pack dropped on the window is saved, read and installed, then offered with the saved packs', async () => {
    const bytes = fs.readFileSync(PICKED);
    await page.evaluate(b64 => {
      const raw = Uint8Array.from(atob(b64), c => c.charCodeAt(0));
      const dt = new DataTransfer();
      dt.items.add(new File([raw], 'Dropped Pack.mrpack'));
      $('resourceList').dispatchEvent(new DragEvent('drop', { dataTransfer: dt, bubbles: true, cancelable: true }));
    }, bytes.toString('base64'));
    await page.waitForSelector('#modpackModal.open #modpackName');
    assert.deepEqual(await cells(), ['Fabulously Optimized 5.4.1', '1.20.1', 'Fabric 0.15.11', '1 个']);
    assert.ok(fs.readFileSync(path.join(launcher.app, 'data/modpacks/Dropped Pack.mrpack')).equals(bytes));
    await installAs('Dropped Pack');

    // the saved packs, offered in the tab with an install button each
    await page.click('.dl-tab[data-dl=mod]');
    await page.click('.dl-tab[data-dl=modpack]');
    await page.waitForSelector('#savedModpacks .mp-saved-row');
    assert.deepEqual(await page.$$eval('#savedModpacks .mp-saved-name', ns => ns.map(n => n.textContent)),
      ['Dropped Pack.mrpack', 'Fabulously-Optimized-5.4.1.mrpack']);
    await themeShots(page, 'modpack-saved');
    await page.click('#savedModpacks .mp-saved-row >> nth=1 >> button');
    await page.waitForSelector('#modpackModal.open #modpackName');
    assert.deepEqual(await cells(), ['Fabulously Optimized 5.4.1', '1.20.1', 'Fabric 0.15.11', '1 个']);
    await page.keyboard.press('Escape');
  });
});

describe('a modpack version with the services down', () => {
  test('starts again from home once every service is gone', async () => {
    await launcher.stopServices();
    const own = path.join(launcher.app, 'data/versions', PACK);
    for (const f of ['fake-game-output.txt', 'fake-loader-entry.txt']) fs.rmSync(path.join(own, f), { force: true });
    await nav('home');
    const card = page.locator(`#homeVersions .ver-card[data-id="${PACK}"]`);
    await card.click();
    await page.waitForFunction(v => state.selectedVersion === v, PACK);
    const done = await waitDone();
    await page.click('#launchBtn');
    await waitFor(() => fs.existsSync(path.join(own, 'fake-game-output.txt')), 'the fake game without services', 120000);
    await done();
    const shown = await notices(page);
    assert.ok(!shown.some(([title]) => title === '启动失败'), JSON.stringify(shown));
    assert.equal(fs.readFileSync(path.join(own, 'fake-loader-entry.txt'), 'utf8'), 'net.fabricmc.loader.impl.launch.knot.KnotClient');
  });
});
