// Loader versions are versions of their own, from the download page to the
// game, against the real launcher and the loaders' fake services: Forge and
// Fabric installed for 1.20.1 are listed with their loader versions under
// 1.20.1, each starts from home as itself, through its loader's entry class
// and in its own folder, the game alone still starts without a loader, and
// the game cannot be deleted from under them.
//
// With JEV_SHOTS=DIR the test leaves screenshots of the versions and download
// screens in both themes.
'use strict';
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { describe, test, before, after } = require('node:test');
const { launchBrowser } = require('./browser');
const { notices, openDelete, themeShots } = require('./page_steps');
const { startRealLauncher, waitFor } = require('./real_launcher');
const { newPageContext } = require('./launcher');

const FORGE = '1.20.1-forge-47.2.0';
const FABRIC = 'fabric-loader-0.15.11-1.20.1';
const LABELS = { '1.20.1': '1.20.1', [FORGE]: '1.20.1 · Forge 47.2.0', [FABRIC]: '1.20.1 · Fabric 0.15.11' };

let launcher, browser, page, versionsDir;
const errors = [];

before(async () => {
  launcher = await startRealLauncher({ versions: ['1.20.1'], loaders: true });
  versionsDir = path.join(launcher.app, 'data/versions');
  browser = await launchBrowser();
  const context = await newPageContext(browser, { viewport: { width: 1280, height: 800 }, reducedMotion: 'reduce' });
  page = await context.newPage();
  page.on('pageerror', e => errors.push(e.message));
  page.on('dialog', d => { errors.push('dialog: ' + d.message()); d.accept(); });
  await page.goto(launcher.url);
  await page.waitForFunction(() => state.appSettings !== undefined && state.allVersions.length > 0, null, { timeout: 30000 });
  // every start configuration the page sends, as sent
  await page.evaluate(() => {
    window.__sent = [];
    const start = window.goStartGame;
    window.goStartGame = config => { __sent.push(JSON.parse(config)); return start(config); };
  });
});

after(async () => {
  if (browser) await browser.close();
  if (launcher) await launcher.stop();
  assert.deepEqual(errors, [], 'the page raised errors');
});

const nav = key => page.click(`.nav-item[data-page=${key}]`);
const cardTexts = grid => page.$$eval(`#${grid} .ver-card`, cs => cs.map(c => [
  c.dataset.id, c.querySelector('.vc-id').textContent, c.querySelector('.loader-tag').textContent]));

// Runs `act` and waits for the job it starts to end.
async function job(act) {
  await page.evaluate(() => {
    window.__dones = 0;
    const shell = window.__shellDone || window.onDone;
    window.__shellDone = shell;
    window.onDone = function () { window.__dones++; return shell.apply(this, arguments); };
  });
  await act();
  await page.waitForFunction(() => window.__dones > 0, null, { timeout: 180000 });
}

async function chooseGame(id) {
  await nav('download');
  if (!(await page.locator('.ver-section[data-type=release].open').count())) await page.click('.ver-section[data-type=release] .vs-head');
  await page.click(`#listRelease .vrow[data-id="${id}"]`);
}

async function install(loader) {
  await chooseGame('1.20.1');
  await page.click(`.loader-card[data-loader=${loader}]`);
  await job(() => page.click('#dlGameBtn'));
}

// Launches `id` from home and returns what the fake game recorded, as [key, value] rows.
async function launch(id) {
  await nav('home');
  await page.click(`#homeVersions .ver-card[data-id="${id}"]`);
  await page.waitForFunction(v => state.selectedVersion === v, id);
  assert.equal(await page.locator('#heroName').textContent(), LABELS[id]);
  const out = path.join(versionsDir, id, 'fake-game-output.txt');
  fs.rmSync(out, { force: true });
  await job(() => page.click('#launchBtn'));
  await waitFor(() => fs.existsSync(out), 'the fake game of ' + id, 120000);
  // the fake game ends at once with code 0: its exit takes the place of 启动成功
  await page.waitForFunction(() => [...document.querySelectorAll('#noticeStack .notice-title')]
    .some(t => t.textContent === '游戏已退出'), null, { timeout: 30000 });
  const shown = await notices(page);
  assert.equal(shown.length, 1, JSON.stringify(shown));
  assert.equal(shown[0][0], '游戏已退出');
  assert.match(shown[0][1], new RegExp('^版本 ' + id.replace(/\./g, '\\.') + ' · 运行了 '));
  await page.evaluate(() => clearNotices());
  return fs.readFileSync(out, 'utf8').split('\n').filter(Boolean).map(l => l.split('\t'));
}

describe('Forge and Fabric for 1.20.1', () => {
  test('each install produces its own version, selected and listed with its loader version', async () => {
    for (const [loader, id] of [['Forge', FORGE], ['Fabric', FABRIC]]) {
      await install(loader);
      assert.deepEqual(await notices(page), [['安装成功', '版本 ' + id + ' 已安装，可在主页启动']]);
      assert.equal(await page.evaluate(() => state.selectedVersion), id);
      assert.equal(await page.evaluate(() => localStorage.getItem('jev-last-version')), id);
      const own = JSON.parse(fs.readFileSync(path.join(versionsDir, id, id + '.json'), 'utf8'));
      assert.equal(own.inheritsFrom, '1.20.1');
    }
    const sent = await page.evaluate(() => __sent.map(c => [c.version, c.loader, c.installOnly]));
    assert.deepEqual(sent, [['1.20.1', 'Forge', true], ['1.20.1', 'Fabric', true]]);
    // the game's own document stays the game's
    const game = JSON.parse(fs.readFileSync(path.join(versionsDir, '1.20.1/1.20.1.json'), 'utf8'));
    assert.equal(game.id, '1.20.1');
    assert.equal(game.mainClass, 'net.minecraft.client.main.Main');
    assert.ok(!game.inheritsFrom, game.inheritsFrom);

    const want = [['1.20.1', '1.20.1', 'VANILLA'], [FABRIC, LABELS[FABRIC], 'FABRIC'], [FORGE, LABELS[FORGE], 'FORGE']];
    for (const [screen, grid] of [['home', 'homeVersions'], ['versions', 'versionsList']]) {
      await nav(screen);
      await page.locator(`#${grid} .ver-card[data-id="${FABRIC}"]`).waitFor();
      assert.deepEqual(await page.$$eval(`#${grid} .ver-group-head`, hs => hs.map(h => h.dataset.game)), ['1.20.1']);
      const cards = await cardTexts(grid);
      assert.deepEqual(cards[0], want[0], 'the game leads its group');
      assert.deepEqual(cards.slice(1).sort(), want.slice(1).sort());
      assert.deepEqual(await page.$$eval(`#${grid} .ver-card.selected`, cs => cs.map(c => c.dataset.id)), [FABRIC]);
    }
    await page.dblclick(`#versionsList .ver-card[data-id="${FORGE}"]`);
    await page.locator('#versionModal.open').waitFor();
    assert.equal(await page.locator('.vd-title').textContent(), LABELS[FORGE]);
    assert.deepEqual(await page.$$eval('.vd-cell', cs => cs.slice(0, 2).map(c => [c.children[0].textContent, c.children[1].textContent])),
      [['游戏版本', '1.20.1'], ['加载器', 'Forge 47.2.0']]);
    await page.keyboard.press('Escape');
    await themeShots(page, 'loader-versions-versions');

    await chooseGame('1.20.1');
    const marks = await page.$$eval('.loader-card', cs => cs.map(c => [c.dataset.loader, (c.querySelector('.lc-installed') || {}).textContent || '']));
    assert.deepEqual(marks, [['Vanilla', '已安装'], ['Fabric', '已安装 0.15.11'], ['Quilt', ''], ['Forge', '已安装 47.2.0'], ['NeoForge', '']]);
    await themeShots(page, 'loader-versions-download');
    await chooseGame('1.20');
    assert.equal(await page.locator('.lc-installed').count(), 0);
  });

  test('each starts from home as itself, in its own folder with its own mods', async () => {
    const runs = {};
    for (const [id, entry] of [[FORGE, 'cpw.mods.bootstraplauncher.BootstrapLauncher'],
                               [FABRIC, 'net.fabricmc.loader.impl.launch.knot.KnotClient']]) {
      runs[id] = await launch(id);
      assert.equal(fs.readFileSync(path.join(versionsDir, id, 'fake-loader-entry.txt'), 'utf8'), entry);
    }
    runs['1.20.1'] = await launch('1.20.1');
    assert.equal(fs.existsSync(path.join(versionsDir, '1.20.1/fake-loader-entry.txt')), false, 'the game alone runs no loader');

    const sent = await page.evaluate(() => __sent.filter(c => !c.installOnly).map(c => [c.version, c.loader]));
    assert.deepEqual(sent, [[FORGE, 'Forge'], [FABRIC, 'Fabric'], ['1.20.1', 'Vanilla']]);
    const value = (run, key) => (run.find(([k]) => k === key) || [])[1];
    const arg = (run, name) => { const args = run.filter(([k]) => k === 'arg').map(([, v]) => v); return args[args.indexOf(name) + 1]; };
    assert.equal(value(runs['1.20.1'], 'main'), 'net.minecraft.client.main.Main');
    assert.equal(arg(runs['1.20.1'], '--version'), '1.20.1');
    const cp = value(runs['1.20.1'], 'classpath');
    assert.ok(!cp.includes('fabric-loader') && !cp.includes('fmlcore'), cp);
    assert.ok(value(runs[FABRIC], 'classpath').includes('net/fabricmc/fabric-loader/0.15.11/fabric-loader-0.15.11.jar'));
    assert.ok(value(runs[FORGE], 'classpath').includes('cpw/mods/bootstraplauncher/1.1.2/bootstraplauncher-1.1.2.jar'));

    // isolated play: each version in its own folder, with a mods folder of its own
    for (const id of [FORGE, FABRIC, '1.20.1']) assert.equal(arg(runs[id], '--gameDir'), path.join(versionsDir, id));
    const mods = id => fs.readdirSync(path.join(versionsDir, id, 'mods')).sort();
    assert.deepEqual(mods(FABRIC), ['fabric-api-0.92.2+1.20.1.jar']);
    assert.deepEqual(mods(FORGE), []);
    assert.deepEqual(mods('1.20.1'), []);
  });

  test('the game is not deleted from under its loader versions; a loader version goes alone', async () => {
    await openDelete(page, '1.20.1');
    assert.match(await page.locator('#deleteModalBody .del-lead').textContent(), /^不能删除 1\.20\.1：以下版本继承自它/);
    assert.deepEqual((await page.$$eval('#deleteModalBody li', ls => ls.map(l => l.textContent))).sort(),
      [LABELS[FABRIC] + '（' + FABRIC + '）', LABELS[FORGE] + '（' + FORGE + '）']);
    assert.equal(await page.isVisible('#deleteConfirmBtn'), false);
    await page.keyboard.press('Escape');
    // asked directly, the launcher refuses too, naming them
    const reply = JSON.parse(await page.evaluate(() => goDeleteVersion('1.20.1')));
    assert.equal(reply.error, `版本 1.20.1 不能删除: ${FORGE}、${FABRIC} 继承自它，请先删除这些版本`);

    await openDelete(page, FORGE);
    await page.click('#deleteConfirmBtn');
    await page.waitForFunction(v => !state.installedVersions.some(x => x.id === v), FORGE);
    assert.deepEqual(await notices(page), [['删除成功', '已删除版本 ' + LABELS[FORGE] + '（' + FORGE + '）']]);
    assert.equal(fs.existsSync(path.join(versionsDir, FORGE)), false);
    for (const id of ['1.20.1', FABRIC]) assert.ok(fs.existsSync(path.join(versionsDir, id, id + '.json')), id);
    assert.ok(fs.existsSync(path.join(launcher.app, 'data/libraries/cpw/mods/bootstraplauncher/1.1.2/bootstraplauncher-1.1.2.jar')),
      'the libraries stay');
    await chooseGame('1.20.1');
    assert.equal(await page.locator('.loader-card[data-loader=Forge] .lc-installed').count(), 0);
  });
});
