// The account dock and its dialogs against the real launcher: the browser host
// serves the page and its bound functions, jev-fakes serves the sign-in
// services (identity platform, Xbox Live, XSTS, game services) for the test's
// own client identifier.
//
// With JEV_SHOTS=DIR the test also leaves a screenshot of every account
// dialog in both themes in DIR.
'use strict';
const assert = require('node:assert/strict');
const fs = require('node:fs');
const https = require('node:https');
const path = require('node:path');
const { test, before, after } = require('node:test');
const { launchBrowser } = require('./browser');
const { startRealLauncher, waitFor } = require('./real_launcher');
const { newPageContext } = require('./launcher');

const CLIENT_ID = 'jev-e2e-client';
const PROFILE_ID = '069a79f444e94726a5befca90e38aaf5';
// A 1×1 PNG: the head image the avatar service would send.
const HEAD_PNG = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==', 'base64');

let launcher, browser, context, page;
const errors = [];
const heads = [];
const shots = process.env.JEV_SHOTS ? path.resolve(process.env.JEV_SHOTS) : null;

before(async () => {
  launcher = await startRealLauncher({ versions: ['1.20.1'], clientID: CLIENT_ID });
  browser = await launchBrowser();
  context = await newPageContext(browser, { viewport: { width: 1280, height: 800 }, reducedMotion: 'reduce' });
  await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: new URL(launcher.url).origin });
  await context.route('https://minotar.net/**', route => {
    heads.push(route.request().url());
    route.fulfill({ status: 200, contentType: 'image/png', body: HEAD_PNG });
  });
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

const text = sel => page.locator(sel).first().textContent();
const stored = () => JSON.parse(fs.readFileSync(launcher.settingsFile, 'utf8'));

// Runs `action` and answers the one dialog it raises; resolves with its text.
async function withDialog(action, answer) {
  const seen = page.waitForEvent('dialog');
  const done = action();
  const d = await seen;
  const message = d.message();
  if (answer === undefined) await d.accept(); else await d.accept(answer);
  await done;
  return message;
}

// The user finishing the sign-in in the browser: the fake platform is told so.
function approveInBrowser() {
  return new Promise((resolve, reject) => {
    const req = https.request({
      host: '127.0.0.1', port: launcher.fakesPort, method: 'POST', path: '/fake/approve',
      servername: 'login.microsoftonline.com', headers: { Host: 'login.microsoftonline.com' },
      ca: fs.readFileSync(launcher.caFile),
    }, res => { res.resume(); res.on('end', resolve); });
    req.on('error', reject);
    req.end();
  });
}

async function shot(name) {
  if (!shots) return;
  fs.mkdirSync(shots, { recursive: true });
  for (const theme of ['dark', 'light']) {
    if ((await page.evaluate(() => document.documentElement.dataset.theme)) !== theme) {
      await page.evaluate(() => toggleTheme());
    }
    await page.waitForTimeout(700);
    await page.screenshot({ path: path.join(shots, theme + '-' + name + '.png') });
  }
  await page.evaluate(() => { if (document.documentElement.dataset.theme !== 'dark') toggleTheme(); });
}

test('an offline start: the dock shows Steve with his initial and no head image', async () => {
  assert.equal(await text('#adName'), 'Steve');
  assert.equal(await text('#adType'), '离线账号');
  assert.equal(await text('#adAvatar'), 'S');
  await page.click('#accountDock');
  assert.equal(await text('#accountList .acc-name'), 'Steve');
  assert.equal(await text('#accountList .tag'), '离线');
  await shot('account');
  assert.equal(await withDialog(() => page.click('#accSkin')), '只有正版账号才能更换皮肤，请先登录微软账号');
  assert.equal(await page.isVisible('#skinModal.open'), false);
  assert.deepEqual(heads, []);
});

test('signs in with the device code: shown, copied, success alert, name and head in the dock', async () => {
  await page.click('#accMsLogin');
  assert.equal(await page.isVisible('#deviceCodeModal.open'), true);
  await page.waitForFunction(() => $('deviceCodeText').textContent === 'JEV-7Q2K');
  assert.equal(await text('#deviceUrlText'), 'https://www.microsoft.com/link');
  await page.waitForFunction(() => $('deviceStatus').textContent === '等待用户在浏览器中完成登录...');
  await shot('device-code');

  assert.equal(await withDialog(() => page.click('#copyCodeBtn')), '已复制: JEV-7Q2K');
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), 'JEV-7Q2K');

  // A second sign-in while this one waits is refused in the dialog.
  await page.evaluate(() => startMicrosoftLogin());
  await page.waitForFunction(() => $('deviceStatus').textContent.includes('已有一个微软登录正在进行'));
  await page.waitForFunction(() => $('deviceCodeText').textContent === 'JEV-7Q2K');

  const welcome = page.waitForEvent('dialog');
  await approveInBrowser();
  const d = await welcome;
  assert.equal(d.message(), '登录成功！欢迎 Notch');
  await d.accept();
  assert.equal(await page.isVisible('#deviceCodeModal.open'), false);
  assert.equal(await text('#adName'), 'Notch');
  assert.equal(await text('#adType'), '正版账号 · Microsoft');
  const src = await page.getAttribute('#adAvatar img', 'src');
  assert.match(src, new RegExp('^https://minotar\\.net/helm/' + PROFILE_ID + '/96\\?t=\\d+$'));
  await waitFor(() => heads.some(u => u.startsWith('https://minotar.net/helm/' + PROFILE_ID + '/96?t=')), 'the head image');
  assert.equal(await text('#accountList .tag'), '正版');
  assert.match(await page.getAttribute('#accountList .acc-avatar img', 'src'), /\/64\?t=\d+$/);

  const s = stored();
  assert.equal(s.accountType, 'msa');
  assert.equal(s.playerName, 'Notch');
  assert.equal(s.uuid, PROFILE_ID);
  assert.ok(s.tokenExpireAt > Date.now() / 1000);
  assert.notEqual(s.accessToken, 'mc-token-1', 'the token is stored protected');
  assert.ok(!launcher.log().includes('mc-token-1') && !launcher.log().includes('device-code-secret'), 'no secret in the log');
  // The launch configuration carries the account.
  const cfg = await page.evaluate(() => baseStartConfig('1.20.1', 'Vanilla', false));
  assert.equal(cfg.player, 'Notch');
  assert.equal(cfg.uuid, PROFILE_ID);
  assert.equal(cfg.accessToken, 'mc-token-1');
  assert.equal(cfg.accountType, 'msa');
});

test('skin upload: page checks, a too small file refused natively, success closes the dialog', async () => {
  await page.click('#accSkin');
  assert.equal(await page.isVisible('#skinModal.open'), true);
  assert.equal(await page.isDisabled('#skinUploadBtn'), true);
  await shot('skin');

  await page.setInputFiles('#skinFileInput', { name: 'skin.jpg', mimeType: 'image/jpeg', buffer: Buffer.alloc(300) });
  assert.equal(await text('#skinStatusText'), '必须是 PNG 文件');
  await page.setInputFiles('#skinFileInput', { name: 'huge.png', mimeType: 'image/png', buffer: Buffer.alloc(2 * 1024 * 1024) });
  assert.equal(await text('#skinStatusText'), '文件过大（建议 64 KB 以内）');
  assert.equal(await page.isDisabled('#skinUploadBtn'), true);

  await page.setInputFiles('#skinFileInput', { name: 'tiny.PNG', mimeType: 'image/png', buffer: HEAD_PNG.subarray(0, 50) });
  await page.waitForFunction(() => !$('skinUploadBtn').disabled);
  assert.equal(await text('#skinStatusText'), '文件已选，点击「上传皮肤」生效');
  await page.click('#skinUploadBtn');
  await page.waitForFunction(() => $('skinStatusText').textContent.startsWith('上传失败'));
  assert.equal(await text('#skinStatusText'), '上传失败：文件过小，可能不是有效的皮肤');
  assert.equal(await text('#skinUploadBtn'), '上传皮肤');

  const png = Buffer.concat([HEAD_PNG, Buffer.alloc(200)]);
  await page.setInputFiles('#skinFileInput', { name: 'steve.png', mimeType: 'image/png', buffer: png });
  await page.waitForFunction(() => !$('skinUploadBtn').disabled);
  assert.match(await page.$eval('#skinPreviewBox', b => b.style.backgroundImage), /^url\("data:image\/png;base64,/);
  await page.selectOption('#skinVariant', 'slim');
  const before = heads.length;
  await page.click('#skinUploadBtn');
  await page.waitForFunction(() => $('skinStatusText').textContent === '上传成功！稍等几秒皮肤会在游戏里生效');
  assert.equal(await text('#skinUploadBtn'), '已完成');
  await page.waitForFunction(() => !$('skinModal').classList.contains('open'), null, { timeout: 10000 });
  await waitFor(() => heads.length > before, 'the head image again after the upload');
});

test('signs out: the name stays as an offline name, no head image', async () => {
  await page.click('#logoutBtn');
  await page.waitForFunction(() => $('adType').textContent === '离线账号');
  assert.equal(await text('#adName'), 'Notch');
  assert.equal(await text('#adAvatar'), 'N');
  await waitFor(() => stored().accountType === 'offline', 'the stored sign-out');
  const s = stored();
  assert.deepEqual([s.playerName, s.uuid, s.accessToken, s.refreshToken, s.tokenExpireAt], ['Notch', '', '', '', 0]);
});

test('switches to an offline name: trimmed and cut to 16 characters', async () => {
  assert.equal(await withDialog(() => page.click('#accOffline'), '   '), '请输入离线玩家名（最多 16 字符）');
  assert.equal(await text('#adName'), 'Notch', 'a blank name changes nothing');
  await withDialog(() => page.click('#accOffline'), '  Herobrine_of_the_Nether  ');
  assert.equal(await text('#adName'), 'Herobrine_of_the');
  assert.equal(await text('#adAvatar'), 'H');
  await waitFor(() => stored().playerName === 'Herobrine_of_the', 'the stored offline name');
  assert.match(stored().uuid, /^[0-9a-f]{8}-[0-9a-f]{4}-3[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
  await page.keyboard.press('Escape');
});
