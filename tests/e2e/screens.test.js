// The home, versions, download and settings screens against the real launcher:
// the browser host serves the page and its bound functions, jev-fakes serves the
// real manifest and a world with real version JSONs, and the fake game records
// how the launcher started it.
//
// With JEV_SHOTS=DIR the test also leaves a screenshot of every screen in both
// themes in DIR.
'use strict';
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { describe, test, before, after } = require('node:test');
const { launchBrowser } = require('./browser');
const { notices, openDelete } = require('./page_steps');
const { startRealLauncher, waitFor } = require('./real_launcher');
const { newPageContext } = require('./launcher');

// An account already stored, which the page's saves must leave alone.
const STORED = {
  mirror: 'auto', concurrency: 16, verifySha1: true, autoFabricAPI: true, autoJava: true,
  preferSystemJava: true, javaDir: 'runtime', defaultMaxMem: 2048, defaultMinMem: 512, gameDir: '',
  defaultIsolate: true, splash: true, tray: false, accountType: 'offline', playerName: 'Alex',
  uuid: '0123456789abcdef0123456789abcdef', accessToken: '', refreshToken: '', tokenExpireAt: 0,
};

let launcher, browser, context, page;
const logs = [];
const errors = [];
const dialogs = [];

before(async () => {
  launcher = await startRealLauncher({ versions: ['1.20.1'], settings: STORED });
  browser = await launchBrowser();
  context = await newPageContext(browser, { viewport: { width: 1280, height: 800 }, reducedMotion: 'reduce' });
  await openPage();
  // start-up: settings, installed versions, then the manifest
  await page.waitForFunction(() => state.appSettings !== undefined && state.allVersions.length > 0, null, { timeout: 30000 });
});

async function openPage() {
  page = await context.newPage();
  page.on('pageerror', e => errors.push(e.message));
  page.on('console', m => logs.push(m.text()));
  // tests take the dialogs they expect out of `dialogs`; any left over is a fault
  page.on('dialog', d => { dialogs.push(d.message()); d.accept(); });
  await page.goto(launcher.url);
}

// A new start of the page: the old one is closed first, with its event stream
// and calls, as the window does when it is closed and opened again.
async function restartPage() {
  await page.close();
  await openPage();
}

after(async () => {
  if (browser) await browser.close();
  if (launcher) await launcher.stop();
  assert.deepEqual(errors, [], 'the page raised errors');
  assert.deepEqual(dialogs, [], 'unexpected dialogs');
});

const text = sel => page.locator(sel).first().textContent();
const nav = key => page.click(`.nav-item[data-page=${key}]`);
const ids = sel => page.$$eval(sel, rows => rows.map(r => r.dataset.id));
const readSettings = () => JSON.parse(fs.readFileSync(launcher.settingsFile, 'utf8'));

// Records, from now until the page reloads, every status text shown and the
// state of the install and launch buttons at each onDone, before the shell's
// handler resets them. Jobs end quickly against local fakes, so the page is
// asked what it showed rather than looked at after the click.
const watch = () => page.evaluate(() => {
  window.__statuses = [];
  new MutationObserver(records => {
    for (const r of records) for (const n of r.addedNodes) __statuses.push(n.textContent);
  }).observe($('statusText'), { childList: true });
  window.__atDone = [];
  const shellDone = window.__shellDone || window.onDone;
  window.__shellDone = shellDone;
  window.onDone = function () {
    const b = $('dlGameBtn');
    __atDone.push({ install: b.textContent, installDisabled: b.disabled, launchDisabled: $('launchBtn').disabled });
    return shellDone.apply(this, arguments);
  };
});

describe('download page', () => {
  test('shows the real manifest in four sections, April Fools ids in their own one too', async () => {
    await nav('download');
    assert.equal(await text('#pageTitle'), '下载安装');
    const counts = await page.$$eval('.vs-count', cs => cs.map(c => c.textContent));
    assert.deepEqual(counts, ['(102)', '(744)', '(61)', '(8)']);
    assert.deepEqual(await page.$$eval('.vs-title', ts => ts.map(t => t.textContent)), ['正式版', '预览版', '远古版', '愚人节版']);

    const april = await ids('#listApril .vrow');
    assert.deepEqual(april, ['25w14craftmine', '24w14potato', '23w13a_or_b', '22w13oneblockatatime',
      '20w14infinite', '3D Shareware v1.34', '1.RV-Pre1', '15w14a']);
    const snapshots = await ids('#listSnapshot .vrow');
    for (const id of april) assert.ok(snapshots.includes(id), id + ' is also a snapshot');
    assert.equal((await ids('#listRelease .vrow'))[0], '26.2');
    assert.equal(await text('#listRelease .vrow[data-id="1.20.1"] small'), '2023-06-12 13:25');

    // sections start closed and open on a click
    const section = page.locator('.ver-section[data-type=snapshot]');
    assert.equal(await section.evaluate(s => s.classList.contains('open')), false);
    assert.equal(await page.locator('#listSnapshot .vrow[data-id="24w14potato"]').isVisible(), false);
    await section.locator('.vs-head').click();
    await page.locator('#listSnapshot .vrow[data-id="24w14potato"]').waitFor({ state: 'visible' });
    await section.locator('.vs-head').click();
    assert.equal(await section.evaluate(s => s.classList.contains('open')), false);
  });

  test('installs 1.20.1 Vanilla; the button says 安装中... until onDone', async () => {
    assert.equal(await page.evaluate(() => state.installedVersions.length), 0);
    await page.click('.ver-section[data-type=release] .vs-head');
    const row = page.locator('#listRelease .vrow[data-id="1.20.1"]');
    await row.click();
    assert.equal(await page.evaluate(() => state.selectedDownloadVersion), '1.20.1');
    assert.equal(await page.isVisible('#loaderPanel'), true);
    assert.equal(await page.$eval('#loaderPanel', p => p.previousElementSibling.dataset.id), '1.20.1');
    assert.equal(await text('#selectedVerLabel'), '1.20.1');
    assert.deepEqual(await ids('#page-download .vrow.selected'), ['1.20.1']);

    await page.click('.loader-card[data-loader=Fabric]');
    assert.equal(await page.evaluate(() => state.selectedDownloadLoader), 'Fabric');
    await page.click('.loader-card[data-loader=Vanilla]');
    assert.equal(await page.evaluate(() => state.selectedDownloadLoader), 'Vanilla');
    assert.equal(await page.locator('.loader-card.selected').count(), 1);

    await watch();
    await page.click('#dlGameBtn');
    const btn = page.locator('#dlGameBtn');
    await page.waitForFunction(() => window.__atDone.length > 0, null, { timeout: 120000 });
    assert.deepEqual(await page.evaluate(() => __atDone),
      [{ install: '⏳安装中...', installDisabled: true, launchDisabled: false }]);
    assert.equal(await page.evaluate(() => __statuses[0]), '准备安装 1.20.1');
    assert.deepEqual(await btn.evaluate(b => [...b.children].map(c => c.textContent)), ['⬇', '下载并安装']);
    assert.equal(await btn.isDisabled(), false);
    assert.equal(await text('#statusText'), '就绪');
    assert.ok(logs.includes('[JEV] 安装完成 ✔ 1.20.1'), logs.join('\n'));
    assert.ok(fs.existsSync(path.join(launcher.app, 'data/versions/1.20.1/1.20.1.jar')));
    // the installed game version is marked in the list, and only it
    await page.waitForFunction(() => $('listRelease').querySelectorAll('.vrow.installed').length === 1);
    assert.deepEqual(await ids('#page-download .vrow.installed'), ['1.20.1']);
    assert.equal(await text('#listRelease .vrow[data-id="1.20.1"] .vrow-mark'), '已安装');
  });

  test('the search box keeps the versions whose id holds what was typed, in every section', async () => {
    const opened = () => page.$$eval('.ver-section.open', ss => ss.map(s => s.dataset.type));
    const before = await opened();
    await page.fill('#versionSearch', '1.20.');
    assert.deepEqual(await ids('#listRelease .vrow:not([hidden])'), ['1.20.6', '1.20.5', '1.20.4', '1.20.3', '1.20.2', '1.20.1']);
    assert.equal(await text('#countRelease'), '(6 / 102)');
    assert.equal(await text('#listApril .tip.no-match'), '没有匹配的版本');
    // a search opens the sections holding matches
    assert.equal(await page.locator('.ver-section[data-type=release].open').count(), 1);
    await page.fill('#versionSearch', 'POTATO');
    assert.deepEqual(await ids('#listApril .vrow:not([hidden])'), ['24w14potato']);
    assert.equal(await page.locator('#listRelease .tip.no-match').count(), 1);
    await page.fill('#versionSearch', '');
    assert.equal(await text('#countRelease'), '(102)');
    assert.equal(await page.locator('#dlPaneGame .tip.no-match').count(), 0);
    assert.equal(await page.locator('#listRelease .vrow[hidden]').count(), 0);
    for (const type of await opened()) {
      if (!before.includes(type)) await page.click(`.ver-section[data-type=${type}] .vs-head`);
    }
  });

  test('picking a version never moves the row under the pointer', async () => {
    await page.evaluate(() => { $('main').scrollTop = 0; });
    // above and below the open panel, in its line and lines away, at the top of the list and scrolled
    for (const id of ['26.2', '1.21.3', '1.21.10', '1.20.4', '1.20.3', '26.1', '1.16.5', '1.16.4']) {
      const moved = await page.evaluate(i => {
        const row = document.querySelector(`#listRelease .vrow[data-id="${i}"]`);
        const before = row.getBoundingClientRect().top;
        row.click();
        return row.getBoundingClientRect().top - before;
      }, id);
      assert.ok(Math.abs(moved) < 1, `${id} moved ${moved} px`);
      assert.equal(await page.isVisible('#loaderPanel'), true);
      assert.equal(await text('#selectedVerLabel'), id);
      await page.waitForTimeout(400);  // the panel's smooth scroll into view
    }
  });

  test('a new version list hides the loader panel and forgets the chosen version, not the loader', async () => {
    await page.click('.loader-card[data-loader=NeoForge]');
    await page.click('#listRelease .vrow[data-id="1.20.4"]');
    assert.equal(await page.isVisible('#loaderPanel'), true);
    await page.evaluate(() => { window.__lists = 0; const shell = window.onVersions; window.onVersions = l => { window.__lists++; shell(l); }; });
    await page.evaluate(() => refreshVersions());
    await page.waitForFunction(() => window.__lists === 1, null, { timeout: 30000 });
    assert.equal(await page.isVisible('#loaderPanel'), false);
    assert.equal(await page.$eval('#dlPaneGame', p => p.lastElementChild.id), 'loaderPanel');
    assert.equal(await page.evaluate(() => state.selectedDownloadVersion), '');
    assert.equal(await page.locator('#page-download .vrow.selected').count(), 0);
    assert.equal(await page.evaluate(() => state.selectedDownloadLoader), 'NeoForge');
    await page.evaluate(() => downloadSelectedGame());
    assert.deepEqual(dialogs.splice(0), ['请先选择一个游戏版本']);
  });

  test('a failed fetch shows its message as text in the release section; empty sections say 暂无', async () => {
    await page.evaluate(() => onVersions([
      { id: '1.20.1', type: 'release', releaseTime: '2023-06-12T13:25:51+00:00' },
      { id: '24W14Potato', type: 'snapshot', releaseTime: '2024-04-01T10:00:00+00:00' },
    ]));
    assert.deepEqual(await page.$$eval('.vs-count', cs => cs.map(c => c.textContent)), ['(1)', '(1)', '', '(1)']);
    assert.equal(await text('#listOld'), '暂无');
    assert.deepEqual(await ids('#listApril .vrow'), ['24W14Potato']);

    await page.evaluate(() => onVersionsError('<b>连接超时</b>'));
    const tip = page.locator('#listRelease .tip');
    assert.equal(await tip.textContent(), '加载失败: <b>连接超时</b>');
    assert.equal(await page.locator('#listRelease b').count(), 0);
    assert.equal(await tip.evaluate(t => getComputedStyle(t).color),
      await page.evaluate(() => { const p = document.createElement('i'); p.style.color = 'var(--danger)'; document.body.append(p); const c = getComputedStyle(p).color; p.remove(); return c; }));
    assert.deepEqual(await ids('#listSnapshot .vrow'), ['24W14Potato']);

    // the real list again, for the screens below
    await page.evaluate(() => refreshVersions());
    await page.waitForFunction(() => state.allVersions.length > 100, null, { timeout: 30000 });
  });
});

describe('home and versions screens', () => {
  test('the installed version shows on both screens with its date', async () => {
    await nav('home');
    const card = page.locator('#homeVersions .ver-card[data-id="1.20.1"]');
    await card.waitFor();
    assert.equal(await card.locator('.vc-date').textContent(), '2023-06-12');
    assert.equal(await card.locator('.loader-tag').textContent(), '原版');
    assert.equal(await card.locator('.loader-tag').evaluate(t => t.classList.contains('vanilla')), true);
    // the version just installed is the one selected
    assert.equal(await text('#heroName'), '1.20.1');

    await nav('versions');
    const vcard = page.locator('#versionsList .ver-card[data-id="1.20.1"]');
    await vcard.waitFor();
    assert.equal(await vcard.locator('.vc-date').textContent(), '2023-06-12');
  });

  test('a single click selects, the launch starts the fake game with the page values', async () => {
    await nav('home');
    await page.click('#homeVersions .ver-card[data-id="1.20.1"]');
    await page.waitForFunction(() => state.selectedVersion === '1.20.1');
    assert.equal(await text('#heroName'), '1.20.1');
    assert.equal(await text('#heroDesc'), '已安装 · 2023-06-12');
    assert.deepEqual(await ids('.ver-card.selected'), ['1.20.1', '1.20.1']);
    assert.equal(await text('#launchDir'), 'data', 'the default game directory, as the settings keep it');

    const player = await page.evaluate(() => state.playerName);
    await watch();
    await page.click('#launchBtn');
    // with version isolation (the default) the game runs in its version directory
    const gameDir = path.join(launcher.app, 'data/versions/1.20.1');
    const out = path.join(gameDir, 'fake-game-output.txt');
    await waitFor(() => fs.existsSync(out), 'the fake game', 120000);
    const run = fs.readFileSync(out, 'utf8').split('\n').filter(Boolean).map(l => l.split('\t'));
    const args = run.filter(([k]) => k === 'arg').map(([, v]) => v);
    const jvm = run.filter(([k]) => k === 'jvm').map(([, v]) => v);
    const arg = name => args[args.indexOf(name) + 1];
    assert.equal(arg('--username'), player);
    assert.equal(arg('--version'), '1.20.1');
    assert.equal(arg('--gameDir'), gameDir);
    assert.equal(arg('--assetsDir'), path.join(launcher.app, 'data/assets'));
    assert.equal(arg('--userType'), 'legacy');
    assert.deepEqual(jvm.slice(0, 2), ['-Xmx2048m', '-Xms512m']);
    assert.deepEqual(run.find(([k]) => k === 'main'), ['main', 'net.minecraft.client.main.Main']);

    await page.waitForFunction(() => __atDone.length > 0, null, { timeout: 60000 });
    assert.deepEqual(await page.evaluate(() => __atDone.map(d => d.launchDisabled)), [true]);
    assert.equal(await page.isDisabled('#launchBtn'), false);
    assert.equal(await page.evaluate(() => __statuses[0]), '准备启动 1.20.1');
    assert.ok(logs.includes('[JEV] 游戏进程已拉起 ✔'), logs.join('\n'));
  });

  test('a double click opens the detail dialog without selecting', async () => {
    // a start without a remembered selection
    await page.evaluate(() => localStorage.removeItem('jev-last-version'));
    await restartPage();
    await page.waitForFunction(() => state.appSettings !== undefined && state.installedVersions.length > 0, null, { timeout: 30000 });
    await nav('versions');
    const card = page.locator('#versionsList .ver-card[data-id="1.20.1"]');
    await card.dblclick();
    await page.locator('#versionModal.open').waitFor();
    await page.waitForTimeout(400); // longer than the single-click delay
    assert.equal(await page.evaluate(() => state.selectedVersion), '');
    assert.equal(await page.locator('.ver-card.selected').count(), 0);
    assert.equal(await text('.vd-title'), '1.20.1');
    assert.equal(await text('.vd-tile'), '1');
    assert.deepEqual(await page.$$eval('.vd-cell', cs => cs.map(c => [c.children[0].textContent, c.children[1].textContent])),
      [['游戏版本', '1.20.1'], ['加载器', '原版'], ['发布时间', '2023-06-12'], ['类型', '正式版']]);
    assert.equal(await page.isVisible('#launchFromModal'), true);
    await page.keyboard.press('Escape');
    assert.equal(await page.locator('#versionModal.open').count(), 0);
  });

  test('the detail tile shows the id up to its first dot, inside the tile', async () => {
    for (const [id, shown] of [['1.20.1', '1'], ['24w14potato', '24w14potato'], ['3D Shareware v1.34', '3D Shareware v1']]) {
      await page.evaluate(id => openVersionDetail({ id, type: 'snapshot', releaseTime: '', loader: 'Vanilla' }), id);
      const tile = page.locator('#versionModal .vd-tile');
      assert.equal(await tile.textContent(), shown);
      assert.equal(await tile.evaluate(t => t.scrollWidth <= t.clientWidth && t.scrollHeight <= t.clientHeight), true, id + ' fits');
      await page.keyboard.press('Escape');
    }
  });

  test('启动此版本 selects the version and launches it', async () => {
    const out = path.join(launcher.app, 'data/versions/1.20.1/fake-game-output.txt');
    fs.rmSync(out, { force: true });
    await page.dblclick('#versionsList .ver-card[data-id="1.20.1"]');
    await page.locator('#versionModal.open').waitFor();
    await watch();
    await page.click('#launchFromModal');
    assert.equal(await page.locator('#versionModal.open').count(), 0);
    assert.equal(await page.evaluate(() => state.selectedVersion), '1.20.1');
    await waitFor(() => fs.existsSync(out), 'the fake game', 120000);
    await page.waitForFunction(() => __atDone.length > 0, null, { timeout: 60000 });
    assert.deepEqual(await page.evaluate(() => __atDone.map(d => d.launchDisabled)), [true]);
    assert.equal(await page.evaluate(() => __statuses[0]), '准备启动 1.20.1');
  });

  test('a selected version that is no longer installed is unselected', async () => {
    const dir = path.join(launcher.app, 'data/versions/1.20.1');
    fs.renameSync(dir, dir + '.away');
    try {
      await nav('home');
      await page.locator('#homeVersions .ver-empty').waitFor();
      assert.equal(await text('#homeVersions'), '还没有已安装的游戏版本');
      assert.equal(await page.evaluate(() => state.selectedVersion), '');
      assert.equal(await text('#heroName'), '未选择版本');
      await page.click('#launchBtn');
      assert.deepEqual(dialogs.splice(0), ['请先到「下载安装」页安装一个游戏版本']);
    } finally {
      fs.renameSync(dir + '.away', dir);
    }
    await nav('versions');
    await page.locator('#versionsList .ver-card[data-id="1.20.1"]').waitFor();
  });
});

describe('settings page', () => {
  test('shows the stored values and saves numbers by their leading integer, keeping the account', async () => {
    await nav('settings');
    // the default game directory shows as the empty field's hint
    assert.equal(await page.inputValue('#setGameDir'), '');
    assert.equal(await page.evaluate(() => settingValue('gameDir')), 'data');
    assert.equal(await page.inputValue('#setConcurrency'), '16');
    assert.equal(await page.inputValue('#setMirror'), 'auto');

    const cases = [
      // typed concurrency, max memory, min memory → what the file holds
      ['12.7', '4096.9', '512', 12, 4096],
      ['0', '', '512', 16, 2048],
      ['24', '3072', '0', 24, 3072],
    ];
    for (const [conc, mem, min, wantConc, wantMem] of cases) {
      await page.fill('#setConcurrency', conc);
      await page.fill('#setDefaultMaxMem', mem);
      await page.fill('#setDefaultMinMem', min);
      await page.evaluate(() => setStatus('就绪'));
      await page.click('#saveSettingsBtn');
      await page.waitForFunction(() => $('statusText').textContent === '设置已保存');
      const saved = readSettings();
      assert.equal(saved.concurrency, wantConc, 'concurrency typed as ' + conc);
      assert.equal(saved.defaultMaxMem, wantMem, 'max memory typed as ' + JSON.stringify(mem));
      assert.equal(await text('#launchMem'), wantMem + ' MB');
    }

    // bad values are refused, nothing saved, each reason beside its field
    const reasons = () => page.$$eval('#page-settings .form-row.invalid', rows => rows.map(r => [
      r.querySelector('.set-ctl').id, r.querySelector('.fr-error').textContent]));
    const refusals = [
      // typed concurrency, max memory, min memory, game directory → the fields refused and why
      ['100', '-5', '-10', null, [['setConcurrency', '最大并发数应在 1 ~ 64 之间'], ['setDefaultMaxMem', '最大内存至少为 256 MB'], ['setDefaultMinMem', '最小内存不能小于 0']]],
      ['16', '1024', '2048', null, [['setDefaultMinMem', '最小内存不能大于最大内存']]],
      ['16', '99999999', '512', null, [['setDefaultMaxMem', /^最大内存不能超过本机内存（\d+ MB）$/]]],
      ['16', '2048', '512', path.join(launcher.app, 'jev-launcher.json'), [['setGameDir', '这个路径是一个文件，不是文件夹']]],
    ];
    for (const [conc, mem, min, gameDir, want] of refusals) {
      await page.fill('#setConcurrency', conc);
      await page.fill('#setDefaultMaxMem', mem);
      await page.fill('#setDefaultMinMem', min);
      if (gameDir) await page.fill('#setGameDir', gameDir);
      await page.click('#saveSettingsBtn');
      await page.waitForFunction(() => $('statusText').textContent === '设置未保存：请按提示修改标红的项');
      const got = await reasons();
      assert.deepEqual(got.map(g => g[0]), want.map(w => w[0]), 'refused ' + [conc, mem, min, gameDir]);
      want.forEach(([, why], i) => (typeof why === 'string' ? assert.equal(got[i][1], why) : assert.match(got[i][1], why)));
      assert.equal(readSettings().concurrency, 24, 'nothing saved');
      assert.equal(readSettings().defaultMaxMem, 3072, 'nothing saved');
      await page.evaluate(() => setStatus('就绪'));
    }
    await page.fill('#setGameDir', path.join(launcher.app, 'data'));
    await page.fill('#setDefaultMaxMem', '1024');
    await page.fill('#setDefaultMinMem', '512');

    // the installer's time limit is the page's own: refused out of range, kept and sent with every start
    for (const bad of ['0', '241', '2.5']) {
      await page.fill('#setInstallerMinutes', bad);
      await page.locator('#setInstallerMinutes').dispatchEvent('change');
      assert.equal(await page.locator('#setInstallerMinutes').getAttribute('aria-invalid'), 'true', bad);
      assert.equal(await page.evaluate(() => localStorage.getItem('jev.installerMinutes')), null, bad);
    }
    await page.fill('#setInstallerMinutes', '45');
    await page.locator('#setInstallerMinutes').dispatchEvent('change');
    assert.equal(await page.locator('#setInstallerMinutes').getAttribute('aria-invalid'), null);
    assert.equal(await page.evaluate(() => baseStartConfig('1.20.1', 'Forge', true).installerTimeout), 45 * 60);

    await page.selectOption('#setMirror', 'bmclapi');
    await page.click('#setAutoTranslate');
    await page.click('#saveSettingsBtn');
    await waitFor(() => readSettings().mirror === 'bmclapi', 'the saved settings');
    const saved = readSettings();
    assert.equal(saved.mirror, 'bmclapi');
    for (const key of ['accountType', 'playerName', 'uuid', 'accessToken', 'refreshToken', 'tokenExpireAt']) {
      assert.equal(saved[key], STORED[key], key);
    }
    assert.equal('autoTranslate' in saved, false);
    assert.equal(Object.keys(saved).length, 19);

    // a new start shows what was saved; the translation switch is kept in the page's customisation record
    await restartPage();
    await page.waitForFunction(() => state.appSettings !== undefined, null, { timeout: 30000 });
    await nav('settings');
    assert.equal(await page.inputValue('#setConcurrency'), '16');
    assert.equal(await page.inputValue('#setMirror'), 'bmclapi');
    assert.equal(await page.inputValue('#setInstallerMinutes'), '45');
    assert.equal(await page.locator('#setAutoTranslate.on').count(), 0);
    assert.equal(JSON.parse(await page.evaluate(() => localStorage.getItem('jev-custom'))).autoTranslate, false);
  });
  test('清理 deletes leftover .tmp files; 打开 opens the saved game directory', async () => {
    await nav('settings');
    const partial = path.join(launcher.app, 'data/libraries/x/y.jar.tmp');
    const kept = path.join(launcher.app, 'data/libraries/x/y.TMP');
    fs.mkdirSync(path.dirname(partial), { recursive: true });
    fs.writeFileSync(partial, 'part');
    fs.writeFileSync(kept, 'kept');
    await page.click('#clearCacheBtn');
    await page.waitForFunction(() => $('statusText').textContent === '缓存已清理');
    assert.equal(fs.existsSync(partial), false);
    assert.equal(fs.existsSync(kept), true);

    // the desktop opener is not started from a test: the bound call is recorded instead
    await page.evaluate(() => { window.__opened = []; window.goOpenFolder = p => { __opened.push(p); return Promise.resolve(null); }; });
    await page.fill('#setGameDir', '/not/saved/yet');
    await page.click('#openGameDirBtn');
    assert.deepEqual(await page.evaluate(() => __opened), ['data']);
    await page.fill('#setGameDir', '');
  });
});

describe('screenshots', { skip: !process.env.JEV_SHOTS }, () => {
  test('every screen in both themes', async () => {
    const out = path.resolve(process.env.JEV_SHOTS);
    fs.mkdirSync(out, { recursive: true });
    await page.evaluate(() => { $('setConcurrency').value = '16'; $('setDefaultMaxMem').value = '4096'; });
    await page.click('#saveSettingsBtn');
    for (const theme of ['dark', 'light']) {
      if ((await page.evaluate(() => document.documentElement.dataset.theme)) !== theme) await page.click('#themeToggle');
      await nav('home');
      await page.click('#homeVersions .ver-card[data-id="1.20.1"]');
      await page.waitForFunction(() => state.selectedVersion === '1.20.1');
      await page.mouse.move(0, 400);
      await page.waitForTimeout(300);
      await page.screenshot({ path: path.join(out, theme + '-home.png') });
      await nav('versions');
      await page.waitForTimeout(300);
      await page.screenshot({ path: path.join(out, theme + '-versions.png') });
      await page.dblclick('#versionsList .ver-card[data-id="1.20.1"]');
      await page.waitForTimeout(400);
      await page.screenshot({ path: path.join(out, theme + '-detail.png') });
      await page.keyboard.press('Escape');
      await nav('download');
      if (!(await page.locator('.ver-section[data-type=release].open').count())) await page.click('.ver-section[data-type=release] .vs-head');
      await page.click('#listRelease .vrow[data-id="1.20.4"]');
      await page.mouse.move(0, 400);
      await page.waitForTimeout(600);
      await page.screenshot({ path: path.join(out, theme + '-download.png') });
      await page.evaluate(() => { $('main').scrollTop = 0; });
      await page.fill('#versionSearch', '1.20');
      await page.waitForTimeout(300);
      await page.screenshot({ path: path.join(out, theme + '-download-search.png') });
      await page.fill('#versionSearch', '');
      await page.evaluate(() => { $('main').scrollTop = 0; });
      await nav('settings');
      await page.waitForTimeout(300);
      await page.screenshot({ path: path.join(out, theme + '-settings.png'), fullPage: false });
      await page.evaluate(() => { $('main').scrollTop = $('main').scrollHeight; });
      await page.waitForTimeout(200);
      await page.screenshot({ path: path.join(out, theme + '-settings-end.png') });
      await page.evaluate(() => { $('main').scrollTop = 0; });
    }
  });
});

// Last: it deletes the one installed version the screens above use.
describe('deleting a version', () => {

  test('a running version is refused; the dialog names the folder and, isolated, its worlds and mods', async () => {
    await page.evaluate(() => state.runningGames.set('running-job', { version: '1.20.1' }));
    await openDelete(page, '1.20.1');
    assert.equal(await page.locator('#versionModal.open').count(), 0, 'the detail dialog gives way');
    assert.equal(await text('#deleteModalBody'), '版本 1.20.1 正在运行，请先关闭游戏再删除。');
    assert.equal(await page.isVisible('#deleteConfirmBtn'), false);
    await page.keyboard.press('Escape');
    await page.evaluate(() => state.runningGames.delete('running-job'));

    await openDelete(page, '1.20.1');
    assert.deepEqual(await page.$$eval('#deleteModalBody li', ls => ls.map(l => l.textContent)), [
      '版本文件夹 versions/1.20.1/（游戏文件与版本设置）',
      '该版本独立的存档（saves）中的所有世界',
      '该版本独立的模组（mods）与配置（config）',
    ]);
    // the safe choice has the focus; cancelling keeps everything
    assert.equal(await page.evaluate(() => document.activeElement.textContent), '取消');
    await page.keyboard.press('Enter');
    assert.equal(await page.locator('#deleteModal.open').count(), 0);
    assert.equal(fs.existsSync(path.join(launcher.app, 'data/versions/1.20.1/1.20.1.json')), true);
  });

  test('confirmed, the version folder goes with its worlds, the shared ones stay, and the player is told', async () => {
    const data = path.join(launcher.app, 'data');
    fs.mkdirSync(path.join(data, 'versions/1.20.1/saves/World'), { recursive: true });
    fs.mkdirSync(path.join(data, 'saves/Shared'), { recursive: true });
    fs.writeFileSync(path.join(data, 'saves/Shared/level.dat'), 'shared');
    await nav('home');
    await page.click('#homeVersions .ver-card[data-id="1.20.1"]');
    await page.waitForFunction(() => state.selectedVersion === '1.20.1');
    await openDelete(page, '1.20.1');
    await page.click('#deleteConfirmBtn');
    await page.locator('#versionsList .ver-empty').waitFor();
    assert.equal(fs.existsSync(path.join(data, 'versions/1.20.1')), false);
    assert.equal(fs.readFileSync(path.join(data, 'saves/Shared/level.dat'), 'utf8'), 'shared');
    assert.ok(fs.existsSync(path.join(data, 'libraries')), 'the shared libraries stay');
    assert.deepEqual(await notices(page), [['删除成功', '已删除版本 1.20.1']]);
    assert.equal(await text('#heroName'), '未选择版本');
    assert.equal(await page.evaluate(() => localStorage.getItem('jev-last-version')), null);
  });

  test('what the launcher refuses reaches the player as a notice', async () => {
    // the page's list is older than the folder: the version is gone already
    await page.evaluate(() => deleteVersion({ id: '1.20.1', loader: 'Vanilla' }));
    const [[title, message]] = await notices(page);
    assert.equal(title, '删除失败');
    assert.match(message, /^版本 1\.20\.1 不存在: 找不到文件夹 .*versions\/1\.20\.1$/);
    await page.evaluate(() => openVersionFolder('../saves'));
    assert.deepEqual((await notices(page)).pop(), ['打开文件夹失败', '版本 id 不可用: 不可用的文件名 "../saves": 含有路径分隔符']);
  });
});
