// The account list and a version's own settings against the real launcher:
// a settings file of the earlier release (one Microsoft account) becomes the
// first account, offline accounts are added, switched to in one click and
// removed after a confirmation; a version's settings are saved from its
// detail dialog, refused when they name what the launcher sets.
//
// With JEV_SHOTS=DIR the test also leaves screenshots of the account list and
// the version settings in both themes in DIR.
'use strict';
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { test, before, after } = require('node:test');
const { launchBrowser } = require('./browser');
const { startRealLauncher, waitFor } = require('./real_launcher');
const { newPageContext } = require('./launcher');

const PROFILE_ID = '069a79f444e94726a5befca90e38aaf5';
const HEAD_PNG = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==', 'base64');

let launcher, browser, page;
const errors = [];
const shots = process.env.JEV_SHOTS ? path.resolve(process.env.JEV_SHOTS) : null;

before(async () => {
  launcher = await startRealLauncher({
    versions: ['1.20.1'],
    installed: ['1.20.1'],
    settings: {
      mirror: 'official', concurrency: 4, verifySha1: true, autoFabricAPI: true, autoJava: true,
      preferSystemJava: true, javaDir: 'runtime', defaultMaxMem: 2048, defaultMinMem: 512, gameDir: '',
      defaultIsolate: false, splash: false, tray: false, accountType: 'msa', playerName: 'Notch',
      uuid: PROFILE_ID, accessToken: 'mc-token-e2e', refreshToken: 'refresh-e2e', tokenExpireAt: 4000000000,
    },
  });
  browser = await launchBrowser();
  const context = await newPageContext(browser, { viewport: { width: 1280, height: 800 }, reducedMotion: 'reduce' });
  await context.route('https://minotar.net/**', route => route.fulfill({ status: 200, contentType: 'image/png', body: HEAD_PNG }));
  page = await context.newPage();
  page.on('pageerror', e => errors.push(e.message));
  await page.goto(launcher.url);
  await page.waitForFunction(() => state.appSettings !== undefined, null, { timeout: 30000 });
});

after(async () => {
  if (browser) await browser.close();
  if (launcher) await launcher.stop();
  assert.deepEqual(errors, [], 'the page raised errors');
});

const accountsFile = () => path.join(launcher.app, 'jev-accounts.json');
const names = () => page.$$eval('#accountList .acc-name', xs => xs.map(x => x.textContent));

async function withDialog(action, answer) {
  const seen = page.waitForEvent('dialog');
  const done = action();
  const d = await seen;
  const message = d.message();
  if (answer === undefined) await d.accept(); else await d.accept(answer);
  await done;
  return message;
}

async function shot(name) {
  if (!shots) return;
  fs.mkdirSync(shots, { recursive: true });
  for (const theme of ['dark', 'light']) {
    if ((await page.evaluate(() => document.documentElement.dataset.theme)) !== theme) await page.evaluate(() => toggleTheme());
    await page.waitForTimeout(700);
    await page.screenshot({ path: path.join(shots, theme + '-' + name + '.png') });
  }
  await page.evaluate(() => { if (document.documentElement.dataset.theme !== 'dark') toggleTheme(); });
}

test('accounts: added, switched in one click, removed after a confirmation', async () => {
  await page.click('#accountDock');
  await page.waitForFunction(() => $('accountList').querySelectorAll('.acc-entry').length === 1);
  assert.deepEqual(await names(), ['Notch']);

  await withDialog(() => page.click('#accOffline'), 'Alex');
  await page.waitForFunction(() => $('adName').textContent === 'Alex');
  await withDialog(() => page.click('#accOffline'), 'Steve_2');
  await page.waitForFunction(() => $('accountList').querySelectorAll('.acc-entry').length === 3);
  assert.deepEqual(await names(), ['Steve_2', 'Notch', 'Alex'], 'the active one first, the others in list order');
  // A name the launcher refuses is told, and the dock shows the active account again.
  const refusal = page.waitForEvent('dialog', { predicate: d => d.type() === 'alert' });
  assert.equal(await withDialog(() => page.click('#accOffline'), 'a b'), '请输入离线玩家名（最多 16 字符）');
  const alert = await refusal;
  assert.equal(alert.message(), '离线玩家名须为 3 到 16 个字符，只能包含英文字母、数字和下划线');
  await alert.accept();
  await page.waitForFunction(() => $('adName').textContent === 'Steve_2');
  await shot('account-list');

  await page.click('#accountList .acc-row:has-text("Notch") .acc-use');
  await page.waitForFunction(() => $('adName').textContent === 'Notch' && $('adType').textContent === '正版账号 · Microsoft');
  await waitFor(() => JSON.parse(fs.readFileSync(launcher.settingsFile, 'utf8')).playerName === 'Notch', 'the settings file mirroring Notch');
  const file = JSON.parse(fs.readFileSync(launcher.settingsFile, 'utf8'));
  assert.equal(Object.keys(file).length, 19);
  assert.equal(file.uuid, PROFILE_ID);
  for (const f of [launcher.settingsFile, accountsFile()]) {
    const text = fs.readFileSync(f, 'utf8');
    assert.ok(!text.includes('mc-token-e2e') && !text.includes('refresh-e2e'), f + ' holds a token in the clear');
  }

  assert.equal(await withDialog(() => page.click('#accountList .acc-row:has-text("Alex") .acc-remove')),
    '确定删除账号「Alex」吗？');
  await page.waitForFunction(() => $('accountList').querySelectorAll('.acc-entry').length === 2);
  assert.deepEqual(await names(), ['Notch', 'Steve_2']);
  await page.keyboard.press('Escape');
});

test('a version\'s own settings: saved from its detail dialog, refused when they name what the launcher sets', async () => {
  await page.click('.nav-item[data-page="versions"]');
  await page.dblclick('#versionsList .ver-card[data-id="1.20.1"]');
  await page.waitForSelector('#vsSave');
  assert.equal(await page.inputValue('#vsMaxMem'), '0');
  await page.fill('#vsMaxMem', '6144');
  await page.fill('#vsJvmArgs', '-XX:+UseG1GC "-Dname=two words"');
  await page.fill('#vsServer', 'mc.example.com:25570');
  await page.click('#vsSave');
  await page.waitForFunction(() => $('vsStatus').textContent === '已保存');
  const saved = JSON.parse(fs.readFileSync(path.join(launcher.app, 'data/versions/1.20.1/jev-version.json'), 'utf8'));
  assert.deepEqual(saved, { minMem: 0, maxMem: 6144, java: '', jvmArgs: '-XX:+UseG1GC "-Dname=two words"', width: 0,
    height: 0, fullscreen: false, server: 'mc.example.com:25570' });
  await shot('version-settings');

  await page.fill('#vsJvmArgs', '-cp /tmp/other.jar');
  await page.click('#vsSave');
  await page.waitForFunction(() => $('vsStatus').textContent.startsWith('保存失败'));
  assert.equal(await page.textContent('#vsStatus'), '保存失败：JVM 参数不能包含 -cp：类路径和主类由启动器设置');
  await page.keyboard.press('Escape');
});
