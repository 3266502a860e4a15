// The community tabs of the download page against the real launcher: the
// browser host serves the page, jev-fakes serves the game's world and the
// community services (Modrinth, the MCIM mirror, the CDNs) with a small
// catalogue, and files land in the launcher's game directory.
//
// With JEV_SHOTS=DIR the test also leaves screenshots of the tabs and the
// file list in both themes in DIR.
'use strict';
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');
const { describe, test, before, after } = require('node:test');
const { launchBrowser } = require('./browser');
const { startRealLauncher, waitFor } = require('./real_launcher');
const { newPageContext } = require('./launcher');

const STORED = {
  mirror: 'auto', concurrency: 16, verifySha1: true, autoFabricAPI: true, autoJava: true,
  preferSystemJava: true, javaDir: 'runtime', defaultMaxMem: 2048, defaultMinMem: 512, gameDir: '',
  defaultIsolate: true, splash: true, tray: false, accountType: 'offline', playerName: 'Alex',
  uuid: '0123456789abcdef0123456789abcdef', accessToken: '', refreshToken: '', tokenExpireAt: 0,
};

// The services' icon hosts are not the launcher's to answer: the browser gets them here.
const ICON = '<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64"><rect width="64" height="64" rx="12" fill="#3b82f6"/>' +
  '<path d="M18 40l14-18 14 18z" fill="#fff"/></svg>';

let launcher, browser, context, page;
const errors = [];
const dialogs = [];

before(async () => {
  launcher = await startRealLauncher({ versions: ['1.20.1'], settings: STORED, community: true, installed: ['1.20.1'] });
  browser = await launchBrowser();
  context = await newPageContext(browser, { viewport: { width: 1280, height: 800 }, reducedMotion: 'reduce' });
  await context.route(/^https:\/\/(cdn\.modrinth\.com|media\.forgecdn\.net)\/.*/, r => r.fulfill({ contentType: 'image/svg+xml', body: ICON }));
  page = await context.newPage();
  page.on('pageerror', e => errors.push(e.message));
  page.on('dialog', d => { dialogs.push(d.message()); d.accept(); });
  await page.goto(launcher.url);
  await page.waitForFunction(() => state.appSettings !== undefined && state.allVersions.length > 0 && state.installedVersions.length > 0, null, { timeout: 30000 });
  // every call the page makes to the search and download functions, with its arguments
  await page.evaluate(() => {
    window.__calls = [];
    for (const name of ['goSearchModrinth', 'goSearchCurseForge', 'goGetResourceVersions', 'goDownloadResource']) {
      const real = window[name];
      window[name] = (...args) => { __calls.push([name, ...args]); return real(...args); };
    }
    window.__progress = [];
    const shellProgress = window.onProgress;
    window.onProgress = (pct, name) => { __progress.push([pct, name]); return shellProgress(pct, name); };
    window.__statuses = [];
    new MutationObserver(records => {
      for (const r of records) for (const n of r.addedNodes) __statuses.push(n.textContent);
    }).observe($('statusText'), { childList: true });
  });
});

after(async () => {
  if (browser) await browser.close();
  if (launcher) await launcher.stop();
  assert.deepEqual(errors, [], 'the page raised errors');
  assert.deepEqual(dialogs, [], 'unexpected dialogs');
});

const calls = name => page.evaluate(n => __calls.filter(c => c[0] === n).map(c => c.slice(1)), name);
const clearCalls = () => page.evaluate(() => { __calls.length = 0; });
const items = () => page.$$eval('#resourceList .res-item', rows => rows.map(r => ({
  name: r.querySelector('.res-title b').textContent,
  title: (r.querySelector('.res-title small') || { textContent: '' }).textContent,
  meta: [...r.querySelectorAll('.res-meta span')].map(s => s.textContent),
})));
const resultsFor = async (name, n) => {
  await page.waitForFunction(c => __calls.filter(x => x[0] === c).length > 0, name);
  await page.waitForFunction(() => !$('resourceList').querySelector('.tip') || /没有|失败/.test($('resourceList').textContent));
};
const sha1 = file => crypto.createHash('sha1').update(fs.readFileSync(file)).digest('hex');

async function openTab(key) {
  await clearCalls();
  await page.click(`.dl-tab[data-dl=${key}]`);
  await resultsFor('goSearchModrinth');
}

describe('community tabs', () => {
  test('queries, names and counts are turned as the player expects', async () => {
    const r = await page.evaluate(() => ({
      queries: ['火车模组', '性能优化', '性能优化模组', 'sodium', '', '模组'].map(translateSearchQuery),
      names: ['Sodium', 'Sodium Extra', 'Fabric API', 'Waystones for Fabric', 'Just Enough Items (JEI)', 'Iris Shaders',
        'Create: Steam \'n\' Rails', 'Createx', ''].map(guessChineseName),
      counts: [12345, 250000000, 9999, undefined, 0, 100000000].map(formatNumber),
    }));
    assert.deepEqual(r.queries, ['railway train', 'optimization', 'optimization performance', 'sodium', '', '模组']);
    assert.deepEqual(r.names, ['钠', '钠', 'Fabric API', '传送石碑', 'JEI 物品管理器', 'Iris 光影', '机械动力', '', '']);
    assert.deepEqual(r.counts, ['1.23 万', '2.50 亿', '9999', '0', '0', '1.00 亿']);
  });

  test('the Mod tab lists Modrinth mods with Chinese names, counts, sources and icons', async () => {
    await page.click('.nav-item[data-page=download]');
    assert.deepEqual(await page.$$eval('.dl-tab', ts => ts.map(t => t.textContent)), ['原版游戏', 'Mod', '整合包', '数据包', '资源包', '光影']);
    await openTab('mod');
    assert.deepEqual(await calls('goSearchModrinth'), [['', 'mod', '', '', 0, 20]]);
    assert.equal(await page.isVisible('#dlPaneGame'), false);
    const list = await items();
    const byTitle = t => list.find(i => (i.title || '| ' + i.name) === '| ' + t);
    assert.deepEqual(byTitle('Sodium'), { name: '钠', title: '| Sodium', meta: ['⬇ 6123.46 万', '🌐 Modrinth'] });
    assert.equal(byTitle('Sodium Extra').name, '钠');
    assert.equal(byTitle('Minecraft Transit Railway').name, '我的世界铁路');
    assert.deepEqual(byTitle('Fabric API'), { name: 'Fabric API', title: '', meta: ['⬇ 8800.00 万', '🌐 Modrinth'] });
    await page.waitForFunction(() => [...document.querySelectorAll('#resourceList .res-icon img')].every(i => i.complete && i.naturalWidth > 0));
    // the version filter holds the release ids of the manifest
    assert.equal(await page.$eval('#searchVersion', s => s.options[0].textContent), '全部版本');
    assert.equal(await page.$eval('#searchVersion', s => s.options.length), 81);
  });

  test('a Chinese search goes out in English and filters reach the service', async () => {
    await clearCalls();
    await page.fill('#searchInput', '火车模组');
    await page.selectOption('#searchVersion', '1.20.1');
    await page.press('#searchInput', 'Enter');
    await resultsFor('goSearchModrinth');
    assert.deepEqual(await calls('goSearchModrinth'), [['railway train', 'mod', '1.20.1', '', 0, 20]]);
    assert.deepEqual((await items()).map(i => i.name), ['我的世界铁路']);
    assert.equal(await page.isEnabled('#btnSearch'), true);

    await clearCalls();
    await page.fill('#searchInput', '不存在的东西');
    await page.click('#btnSearch');
    await resultsFor('goSearchModrinth');
    assert.deepEqual(await calls('goSearchModrinth'), [['不存在的东西', 'mod', '1.20.1', '', 0, 20]]);
    assert.equal(await page.textContent('#resourceList'), '没有找到相关资源');
    await page.selectOption('#searchVersion', '');
  });

  test('CurseForge results use the same list; a file without an address says so', async () => {
    await clearCalls();
    await page.selectOption('#searchSource', 'curseforge');
    await page.fill('#searchInput', '');
    await page.click('#btnSearch');
    await resultsFor('goSearchCurseForge');
    assert.deepEqual(await calls('goSearchCurseForge'), [['', 'mod', '', '', 0, 20]]);
    const list = await items();
    assert.deepEqual(list.find(i => i.title === '| Just Enough Items (JEI)'),
      { name: 'JEI 物品管理器', title: '| Just Enough Items (JEI)', meta: ['⬇ 3.85 亿', '🌐 CurseForge'] });
    const xaero = list.find(i => i.name === "Xaero's Minimap");
    assert.ok(xaero, 'no Chinese name: the title alone');
    assert.equal(xaero.title, '');

    await page.click('#resourceList .res-item:has-text("Xaero")');
    await page.waitForSelector('#versionModal.open .rv-row');
    assert.deepEqual(await calls('goGetResourceVersions'), [['cf-263420']]);
    assert.equal(await page.textContent('#versionModal .rv-meta'), 'forge · 1.20.1 · Xaeros_Minimap_24.2.0_Forge_1.20.jar');
    await page.click('#versionModal .rv-row button');
    assert.deepEqual(dialogs.splice(0), ['无下载链接']);
    assert.deepEqual(await calls('goDownloadResource'), []);
    await page.keyboard.press('Escape');
    await page.selectOption('#searchSource', 'modrinth');
  });

  test('the files for the chosen version, or all 73 as 50 rows; 下载 puts the verified file into the isolated version with progress', async () => {
    await clearCalls();
    await page.fill('#searchInput', 'sodium');
    await page.click('#btnSearch');
    await resultsFor('goSearchModrinth');
    await page.click('#resourceList .res-item:has(small:text-is("| Sodium"))');
    await page.waitForSelector('#versionModal.open .rv-row');
    // titled with the project; by default only the files for 1.20.1 with Fabric, each with its kind, date and size
    assert.equal(await page.textContent('#versionModalTitle'), '钠 · 文件列表');
    assert.equal(await page.textContent('#versionModal .rv-title'), '文件列表（适合 1.20.1 的 37 个 / 共 73 个）');
    assert.equal(await page.locator('#versionModal .rv-row').count(), 37);
    assert.deepEqual(await page.$$eval('#versionModal .rv-meta', ms => [...new Set(ms.map(m => m.textContent.split(' · ')[1]))]), ['1.20.1']);
    assert.equal(await page.textContent('#versionModal .rv-row >> nth=0 >> .rv-facts'), '正式版2024-06-14 · 96 KB');
    await page.check('#resourceAllFiles');
    assert.equal(await page.textContent('#versionModal .rv-title'), '文件列表（73）');
    assert.equal(await page.locator('#versionModal .rv-row').count(), 50);
    await page.uncheck('#resourceAllFiles');
    assert.equal(await page.locator('#versionModal .rv-row').count(), 37);
    assert.equal(await page.isVisible('#launchFromModal'), false);
    assert.deepEqual(await page.$$eval('#resourceTarget option', os => os.map(o => [o.value, o.textContent])), [['1.20.1', '1.20.1'], ['', '公共目录']]);
    assert.equal(await page.inputValue('#resourceTarget'), '1.20.1');

    const name = 'sodium-fabric-0.5.72+mc1.20.1.jar';
    assert.equal(await page.textContent('#versionModal .rv-meta'), 'fabric · 1.20.1 · ' + name);
    await page.click('#versionModal .rv-row >> nth=0 >> button');
    const [[url, fileName, type, hash, target]] = await calls('goDownloadResource');
    assert.deepEqual([fileName, type, target], [name, 'mod', '1.20.1']);
    assert.match(url, /^https:\/\/cdn\.modrinth\.com\/data\/AANobbMI\/versions\//);
    const dest = path.join(launcher.app, 'data/versions/1.20.1/mods', name);
    await waitFor(() => fs.existsSync(dest), dest);
    assert.equal(sha1(dest), hash);
    await page.waitForFunction(() => __statuses.includes('下载完成') && $('statusText').textContent === '就绪');
    assert.ok((await page.evaluate(() => __progress)).some(([pct, n]) => pct === 100 && n === 'sodium-fabric-0.5.72+mc1.20.1.jar'));
    assert.ok((await page.evaluate(() => __statuses)).includes('正在下载 ' + name));
    assert.equal(fs.existsSync(path.join(launcher.app, 'data/mods', name)), false);
    assert.equal(await page.isVisible('#versionModal'), true, 'the dialog stays open');

    // the shared folder when the player picks it
    await page.selectOption('#resourceTarget', '');
    assert.equal(await page.textContent('#versionModal .rv-title'), '文件列表（73）', 'the shared folder takes any file');
    await page.click('#versionModal .rv-row >> nth=1 >> button');
    const shared = path.join(launcher.app, 'data/mods', 'sodium-fabric-0.5.71+mc1.21.1.jar');
    await waitFor(() => fs.existsSync(shared), shared);
    await page.keyboard.press('Escape');

    await page.click('#dlIndicator');
    const task = page.locator('#dlPanelBody .dl-task', { hasText: name });
    assert.equal(await task.locator('.dl-task-meta').textContent(), '已完成100%');
    await page.click('#dlPanelClose');
  });

  test('a mod brings its required dependency in the same job, and the outcome names it', async () => {
    await clearCalls();
    await page.fill('#searchInput', 'railway');
    await page.click('#btnSearch');
    await resultsFor('goSearchModrinth');
    await page.click('#resourceList .res-item:has(small:text-is("| Minecraft Transit Railway"))');
    await page.waitForSelector('#versionModal.open .rv-row');
    assert.equal(await page.textContent('#versionModal .rv-row >> nth=0 >> .rv-deps'), '需要前置 1 个');
    await page.click('#versionModal .rv-row >> nth=0 >> button');
    const [args] = await calls('goDownloadResource');
    assert.deepEqual([args[1], args[4], args[7]], ['MTR-fabric-1.20.1-4.0.0.jar', '1.20.1', '["P7dR8mSH"]']);
    const mods = path.join(launcher.app, 'data/versions/1.20.1/mods');
    const dep = path.join(mods, 'fabric-api-0.92.2+1.20.1.jar');
    await waitFor(() => fs.existsSync(dep), dep);
    assert.ok(fs.existsSync(path.join(mods, 'MTR-fabric-1.20.1-4.0.0.jar')));
    await page.waitForFunction(() => [...document.querySelectorAll('.notice')].some(n => n.textContent.includes('已下载前置')));
    const text = await page.$$eval('.notice', ns => ns.map(n => n.textContent).join('\n'));
    assert.ok(text.includes('已下载 MTR-fabric-1.20.1-4.0.0.jar') && text.includes('已下载前置: fabric-api-0.92.2+1.20.1.jar'), text);
    assert.equal(fs.existsSync(path.join(launcher.app, 'data/mods', 'fabric-api-0.92.2+1.20.1.jar')), false);
    await page.keyboard.press('Escape');
  });

  test('a shader goes into the version\'s shaderpacks, a data pack into the chosen world', async () => {
    fs.mkdirSync(path.join(launcher.app, 'data/versions/1.20.1/saves/New World'), { recursive: true });
    for (const [tab, title, folder] of [['shader', 'Complementary Shaders - Reimagined', 'data/versions/1.20.1/shaderpacks'],
      ['datapack', 'Terralith', 'data/versions/1.20.1/saves/New World/datapacks']]) {
      await page.fill('#searchInput', '');
      await openTab(tab);
      assert.deepEqual(await calls('goSearchModrinth'), [['', tab, '', '', 0, 20]]);
      const list = await items();
      assert.equal(list.length, 1);
      assert.equal(list[0].title || '| ' + list[0].name, '| ' + title);
      await page.click('#resourceList .res-item');
      await page.waitForSelector('#versionModal.open .rv-row');
      if (tab === 'datapack') {
        await page.waitForSelector('#resourceWorld option[value="New World"]', { state: 'attached' });
        await page.selectOption('#resourceWorld', 'New World');
      }
      await page.click('#versionModal .rv-row button');
      const [[, fileName]] = await calls('goDownloadResource');
      const dest = path.join(launcher.app, folder, fileName);
      await waitFor(() => fs.existsSync(dest), dest);
      await page.keyboard.press('Escape');
      await clearCalls();
    }
  });
});

describe('screenshots', { skip: !process.env.JEV_SHOTS }, () => {
  test('the community tabs and the file list in both themes', async () => {
    const out = path.resolve(process.env.JEV_SHOTS);
    fs.mkdirSync(out, { recursive: true });
    for (const theme of ['dark', 'light']) {
      if ((await page.evaluate(() => document.documentElement.dataset.theme)) !== theme) await page.click('#themeToggle');
      await page.fill('#searchInput', '');
      await page.selectOption('#searchSource', 'modrinth');
      await openTab('mod');
      await page.mouse.move(0, 400);
      await page.waitForTimeout(400);
      await page.screenshot({ path: path.join(out, theme + '-community-modrinth.png') });
      await page.selectOption('#searchSource', 'curseforge');
      await clearCalls();
      await page.click('#btnSearch');
      await resultsFor('goSearchCurseForge');
      await page.waitForTimeout(400);
      await page.screenshot({ path: path.join(out, theme + '-community-curseforge.png') });
      await page.selectOption('#searchSource', 'modrinth');
      await openTab('mod');
      await page.click('#resourceList .res-item:has(small:text-is("| Sodium"))');
      await page.waitForSelector('#versionModal.open .rv-row');
      await page.waitForTimeout(400);
      await page.screenshot({ path: path.join(out, theme + '-community-files.png') });
      await page.keyboard.press('Escape');
    }
  });
});
