// A version's content panel and the downloads' own jobs, on the page alone:
// the bound calls are stand-ins that record what the page asks.
'use strict';
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { describe, test } = require('node:test');
const { session } = require('./harness');

const VERSION = { id: 'fabric-loader-0.16.10-1.21.1', type: 'release', releaseTime: '2024-08-08T12:24:45+00:00', loader: 'Fabric', loaderVersion: '0.16.10', gameVersion: '1.21.1' };
// 1x1 PNG: an icon as the listing carries it.
const ICON = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==';
const LISTING = {
  mods: [
    { file: 'jei-1.20.1-forge-15.2.0.27.jar.disabled', enabled: false, name: 'Just Enough Items', version: '15.2.0.27', loader: 'Forge', description: 'JEI is an item and recipe viewing mod.', icon: '', otherLoader: true },
    { file: 'plain.jar', enabled: true, name: '', version: '', loader: '', description: '', icon: '', otherLoader: false },
    { file: 'sodium-fabric-0.5.11.jar', enabled: true, name: 'Sodium', version: '0.5.11+mc1.20.1', loader: 'Fabric', description: 'Rendering optimisation.', icon: ICON, otherLoader: false },
  ],
  resourcepacks: ['Faithful 32x.zip'],
  shaderpacks: [],
  worlds: [{ name: 'New World', folder: 'New World', datapacks: ['terralith.zip'] }],
};

// Stand-ins for the launcher's calls, each call recorded in window.calls.
async function stubs(page) {
  // the launcher's own answers at start-up (no versions) come first, the stand-ins after them
  await page.waitForFunction(() => state.startedUp === true);
  await page.evaluate(({ version, listing }) => {
    window.calls = [];
    const record = (name, answer) => (...args) => { window.calls.push([name, ...args]); return Promise.resolve(answer(...args)); };
    window.goListContent = record('goListContent', () => JSON.stringify(listing));
    window.goSetModEnabled = record('goSetModEnabled', () => 'ok');
    window.goDeleteContent = record('goDeleteContent', () => 'ok');
    window.goCheckModUpdates = record('goCheckModUpdates', () => 'ok');
    window.goUpdateMods = record('goUpdateMods', () => 'ok');
    window.goDownloadResource = record('goDownloadResource', () => 'ok');
    state.installedVersions = [version];
  }, { version: VERSION, listing: LISTING });
}

const calls = (page, name) => page.evaluate(n => window.calls.filter(c => c[0] === n).map(c => c.slice(1)), name);

describe('content', () => {
  const s = session();

  test('a download during an install ends only its own job', async t => {
    const page = await s.open(t);
    await stubs(page);
    await page.evaluate(() => {
      const install = document.createElement('button');
      install.id = 'installProbe';
      install.disabled = true;
      document.body.append(install);
      state.installBtn = install;
      state.installJob = 'install-1';
      onProgress(40, '游戏 依赖 2/5', 'install-1');
    });
    await page.evaluate(id => {
      downloadResource('https://cdn.modrinth.com/data/AANobbMI/versions/v1/sodium.jar', 'sodium.jar', 'mod', '', id);
    }, VERSION.id);
    const [args] = await calls(page, 'goDownloadResource');
    assert.equal(args.length, 8);
    assert.equal(args[7], '', 'no dependencies named');
    const job = args[5];
    assert.match(job, /^download-/);
    await page.evaluate(j => { onOutcome({ job: j, kind: 'download', version: 'sodium.jar', ok: true, message: '下载完成' }); onDone(j); }, job);
    assert.deepEqual(await page.evaluate(() => {
      const tasks = [...state.downloadTasks.values()].map(t => [t.name, t.done]);
      return { tasks, installDisabled: document.getElementById('installProbe').disabled, installBtn: !!state.installBtn };
    }), { tasks: [['游戏 依赖 2/5', false], ['sodium.jar', true]], installDisabled: true, installBtn: true });
  });

  test('the panel lists, switches, deletes after asking, and checks and applies updates', async t => {
    const page = await s.open(t);
    await stubs(page);
    await page.evaluate(v => openVersionDetail(v), VERSION);
    await page.waitForSelector('.ct-row[data-file="sodium-fabric-0.5.11.jar"]');
    assert.deepEqual(await page.locator('.ct-tab').allTextContents(), ['模组 3', '资源包 1', '光影 0', '存档 1']);
    assert.deepEqual(await page.locator('.ct-row .ct-name').allTextContents(),
      ['Just Enough Items 15.2.0.27', 'plain.jar', 'Sodium 0.5.11+mc1.20.1']);
    assert.equal(await page.locator('.ct-row.off').count(), 1);
    assert.equal(await page.locator('.ct-warn').count(), 1);
    assert.equal(await page.locator('.ct-icon img').count(), 1);

    await page.locator('.ct-row[data-file="sodium-fabric-0.5.11.jar"] .ct-switch').click();
    assert.deepEqual(await calls(page, 'goSetModEnabled'), [[VERSION.id, 'sodium-fabric-0.5.11.jar', 0]]);

    // deleting asks first; a refusal deletes nothing
    page.once('dialog', d => d.dismiss());
    await page.locator('.ct-row[data-file="plain.jar"] .danger').click();
    assert.deepEqual(await calls(page, 'goDeleteContent'), []);
    page.once('dialog', d => d.accept());
    await page.locator('.ct-row[data-file="plain.jar"] .danger').click();
    assert.deepEqual(await calls(page, 'goDeleteContent'), [[VERSION.id, 'mods', 'plain.jar']]);

    await page.click('.ct-tab[data-tab="worlds"]');
    page.once('dialog', d => d.accept());
    await page.locator('.ct-pack .danger').click();
    assert.deepEqual((await calls(page, 'goDeleteContent'))[1], [VERSION.id, 'datapacks', 'New World/terralith.zip']);

    await page.click('#ctCheckUpdates');
    const [[config]] = await calls(page, 'goCheckModUpdates');
    const check = JSON.parse(config);
    assert.equal(check.version, VERSION.id);
    await page.evaluate(j => onModUpdates(j, [{ file: 'sodium-fabric-0.5.11.jar', version: '0.6.0', filename: 'sodium-fabric-0.6.0.jar' }]), check.job);
    await page.waitForSelector('#ctUpdateAll');
    await shots(page, 'content');
    await page.click('#ctUpdateAll');
    const [[update]] = await calls(page, 'goUpdateMods');
    assert.deepEqual(JSON.parse(update).files, ['sodium-fabric-0.5.11.jar']);
  });

  test('search pages on with its offset; descriptions come in Chinese while the stored switch is on', async t => {
    const page = await s.open(t);
    await stubs(page);
    const hits = (from, n) => Array.from({ length: n }, (_, i) => ({
      project_id: 'p' + (from + i), title: 'Mod ' + (from + i), description: 'English ' + (from + i), downloads: 10,
    }));
    await page.evaluate(() => {
      window.goSearchModrinth = (...args) => { window.calls.push(['goSearchModrinth', ...args]); return Promise.resolve('ok'); };
      window.goTranslateModrinth = id => { window.calls.push(['goTranslateModrinth', id]); return Promise.resolve('ok'); };
      startSearch('sodium', '1.21.1', 'fabric');
    });
    await page.evaluate(h => onSearchResults({ hits: h, offset: 0, limit: 20, total_hits: 25 }), hits(0, 20));
    assert.equal(await page.locator('#resourceList .res-item').count(), 20);
    assert.equal(await page.locator('.res-more').textContent(), '加载更多（20 / 25）');
    assert.equal((await calls(page, 'goTranslateModrinth')).length, 20);
    await page.evaluate(() => onTranslateResult('p3', { project_id: 'p3', translated: '中文简介', original: 'English 3' }));
    assert.equal(await page.locator('.res-item[data-project="p3"] .res-desc').textContent(), '中文简介');

    await page.evaluate(() => document.querySelector('.res-more').click());
    assert.deepEqual((await calls(page, 'goSearchModrinth'))[1], ['sodium', 'mod', '1.21.1', 'fabric', 20, 20]);
    await page.evaluate(h => onSearchResults({ hits: h, offset: 20, limit: 20, total_hits: 25 }), hits(20, 5));
    assert.equal(await page.locator('#resourceList .res-item').count(), 25);
    assert.equal(await page.locator('.res-more').count(), 0);

    // switched off and saved: kept in the customisation record, not sent with the settings
    await page.evaluate(() => {
      window.goSaveSettings = rec => { window.calls.push(['goSaveSettings', rec]); return Promise.resolve('ok'); };
      document.getElementById('setAutoTranslate').click();
      return saveSettings();
    });
    const [[saved]] = await calls(page, 'goSaveSettings');
    assert.equal('autoTranslate' in JSON.parse(saved), false);
    assert.equal(JSON.parse(await page.evaluate(() => localStorage.getItem('jev-custom'))).autoTranslate, false);
    await page.evaluate(() => { window.calls = []; startSearch('', '', ''); });
    await page.evaluate(h => onSearchResults({ hits: h, offset: 0, limit: 20, total_hits: 2 }), hits(0, 2));
    assert.deepEqual(await calls(page, 'goTranslateModrinth'), []);
  });

  test('the file for the chosen version\'s game and loader comes first, with its dependencies named', async t => {
    const page = await s.open(t);
    await stubs(page);
    const file = (id, loaders, games, deps = []) => ({
      id, name: 'Sodium ' + id, version_number: id, loaders, game_versions: games, dependencies: deps,
      files: [{ url: 'https://cdn.modrinth.com/' + id + '.jar', filename: 'sodium-' + id + '.jar', hashes: { sha1: 'a'.repeat(40) } }],
    });
    await page.evaluate(list => onResourceVersions(list), [
      file('0.6.1-neoforge', ['neoforge'], ['1.21.1']),
      file('0.6.0-1.20.1', ['fabric'], ['1.20.1']),
      file('0.6.0', ['fabric', 'quilt'], ['1.21.1'], [
        { project_id: 'P7dR8mSH', version_id: null, dependency_type: 'required' },
        { project_id: 'OptiFine', version_id: null, dependency_type: 'incompatible' },
        { project_id: 'ModMenu', version_id: null, dependency_type: 'optional' }]),
      file('0.5.11', ['fabric'], ['1.21.1']),
    ]);
    const first = page.locator('.rv-row').first();
    assert.equal(await first.locator('.rv-name').textContent(), 'Sodium 0.6.0推荐');
    assert.equal(await first.locator('.rv-deps').textContent(), '需要前置 1 个 · 不兼容 1 个');
    assert.equal(await page.locator('.rv-row.best').count(), 1);
    await first.locator('button').evaluate(b => b.click());  // the list's modal is not opened here
    const [args] = await calls(page, 'goDownloadResource');
    assert.deepEqual(args.slice(0, 5), ['https://cdn.modrinth.com/0.6.0.jar', 'sodium-0.6.0.jar', 'mod', 'a'.repeat(40), VERSION.id]);
    assert.equal(args[7], '["P7dR8mSH"]', 'only the required dependency goes with it');
  });
});

// Screenshots of the panel in both themes, for a person to look at.
async function shots(page, name) {
  const dir = process.env.JEV_SHOTS || path.join(os.tmpdir(), 'jev-page-shots');
  fs.mkdirSync(dir, { recursive: true });
  for (let i = 0; i < 2; i++) {
    if (i) await page.evaluate(() => document.getElementById('themeToggle').click());
    const theme = await page.evaluate(() => document.documentElement.getAttribute('data-theme'));
    await page.screenshot({ path: path.join(dir, `${name}-${theme}.png`) });
  }
}
