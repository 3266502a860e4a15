// The page's frame: boot screen, navigation, modals, status bar, window gestures and
// the download indicator with its task panel, driven by the pushed events.
'use strict';
const assert = require('node:assert/strict');
const { describe, test } = require('node:test');
const { session, text, rootAttr } = require('./harness');

const s = session();
const openModals = page => page.$$eval('.modal-mask.open', ms => ms.map(m => m.id));

describe('boot screen', () => {
  // The animation plays only for a player who turned it on.
  const playing = { motion: 'no-preference', storage: { 'jev-custom': '{"bootAnim":true}' } };
  const skips = [
    ['a key press', page => page.keyboard.press('KeyA')],
    ['a click', page => page.mouse.click(640, 400)],
  ];
  for (const [what, skip] of skips) {
    test(`${what} jumps to 完成 and the screen leaves 250 ms later`, async t => {
      const page = await s.open(t, playing);
      assert.equal(await rootAttr(page, 'data-boot-anim'), 'on');
      await page.clock.runFor(400);
      assert.notEqual(await text(page, '#bootText'), '完成');
      await skip(page);
      assert.equal(await text(page, '#bootText'), '完成');
      assert.equal(await text(page, '#bootPct'), '100%');
      assert.equal(await page.locator('#bootBar').evaluate(e => e.style.width), '100%');

      await page.clock.runFor(249);
      assert.equal(await page.locator('#bootScreen.leaving').count(), 0);
      assert.notEqual(await rootAttr(page, 'data-booted'), 'on');
      await page.clock.runFor(1);
      assert.equal(await page.locator('#bootScreen.leaving').count(), 1);
      assert.equal(await rootAttr(page, 'data-booted'), 'on');
      await page.clock.runFor(600);
      assert.equal(await page.isVisible('#bootScreen'), false);
    });
  }

  test('runs through its steps in 2400 ms and then leaves by itself', async t => {
    const page = await s.open(t, playing);
    await page.clock.runFor(1040); // about 43 %
    assert.equal(await text(page, '#bootText'), '校验游戏文件');
    assert.equal(await text(page, '#bootPct'), '43%');
    await page.clock.runFor(1000); // about 85 %
    assert.equal(await text(page, '#bootText'), '准备界面');
    await page.clock.runFor(400);
    assert.equal(await text(page, '#bootText'), '完成');
    assert.equal(await text(page, '#bootPct'), '100%');
    await page.clock.runFor(900);
    assert.equal(await page.isVisible('#bootScreen'), false);
    assert.equal(await rootAttr(page, 'data-booted'), 'on');
  });

  const cases = [
    ['the system asks for reduced motion', { motion: 'reduce', storage: playing.storage }, false],
    ['the stored record has bootAnim false', { motion: 'no-preference', storage: { 'jev-custom': '{"bootAnim":false}' } }, false],
    ['nothing is stored', { motion: 'no-preference' }, false],
    ['the stored record is unreadable', { motion: 'no-preference', storage: { 'jev-custom': '{"bootAnim":tru' } }, false],
    ['the player turned it on', playing, true],
  ];
  for (const [why, opts, plays] of cases) {
    test(`${plays ? 'plays' : 'is not shown'} when ${why}`, async t => {
      const page = await s.open(t, opts);
      assert.equal(await rootAttr(page, 'data-boot-anim'), plays ? 'on' : 'off');
      assert.equal(await page.isVisible('#bootScreen'), plays);
      if (!plays) {
        assert.equal(await rootAttr(page, 'data-booted'), 'on');
        assert.equal(await page.locator('#app').evaluate(e => getComputedStyle(e).opacity), '1');
      }
    });
  }
});

describe('frame', () => {
  test('navigation shows one section and its title', async t => {
    const page = await s.open(t);
    const shown = () => page.$$eval('.page', ps => ps.filter(p => getComputedStyle(p).display !== 'none').map(p => p.id));
    assert.equal(await text(page, '#pageTitle'), '主页');
    assert.deepEqual(await shown(), ['page-home']);
    const items = [['versions', '版本管理'], ['download', '下载安装'], ['settings', '设置'], ['home', '主页']];
    for (const [key, title] of items) {
      await page.click(`.nav-item[data-page=${key}]`);
      assert.equal(await text(page, '#pageTitle'), title);
      assert.deepEqual(await shown(), [`page-${key}`]);
      assert.deepEqual(await page.$$eval('.nav-item.active', ns => ns.map(n => n.dataset.page)), [key]);
    }
  });

  test('start-up asks the launcher at once, without waiting on a timer', async t => {
    const page = await s.open(t);  // the page's clock stands still
    let asked = false;
    for (let i = 0; i < 100 && !asked; i++) {
      asked = await page.evaluate(() => state.appSettings !== undefined);
      if (!asked) await new Promise(r => setTimeout(r, 100));
    }
    assert.ok(asked, 'the settings were asked for and answered');
  });

  test('start-up runs the screens\' loaders one after another; navigation refreshes', async t => {
    const page = await s.open(t);
    await page.evaluate(() => state.startup);  // the page's own start-up has ended
    await page.evaluate(() => {
      window.calls = [];
      const step = (name, ms) => () => {
        window.calls.push(name + ' start');
        return new Promise(r => setTimeout(() => { window.calls.push(name + ' end'); r(); }, ms));
      };
      window.loadSettings = step('loadSettings', 300);
      window.loadAccountInfo = step('loadAccountInfo', 300);
      window.refreshInstalled = step('refreshInstalled', 300);
      window.refreshVersions = () => { window.calls.push('refreshVersions'); };
    });
    await page.evaluate(() => { startupCalls(); });
    await page.clock.runFor(2000);
    assert.deepEqual(await page.evaluate(() => window.calls), [
      'loadSettings start', 'loadSettings end', 'loadAccountInfo start', 'loadAccountInfo end',
      'refreshInstalled start', 'refreshInstalled end', 'refreshVersions']);

    await page.evaluate(() => {
      window.calls = [];
      window.refreshInstalled = () => { window.calls.push('refreshInstalled'); };
      window.autoLoadResources = () => { window.calls.push('autoLoadResources'); };
      // the community list, emptied: an empty list is what makes entering the page load it
      document.getElementById('resourceList').replaceChildren();
    });
    for (const key of ['versions', 'download', 'settings', 'home']) await page.click(`.nav-item[data-page=${key}]`);
    await page.evaluate(() => { state.allVersions = [{ id: '1.21.1' }]; state.currentDlTab = 'mod'; });
    await page.click('.nav-item[data-page=download]');
    assert.deepEqual(await page.evaluate(() => window.calls),
      ['refreshInstalled', 'refreshVersions', 'refreshInstalled', 'autoLoadResources']);
  });

  test('Escape closes the first open modal in document order', async t => {
    const page = await s.open(t);
    await page.evaluate(() => { openModal('accountModal'); openModal('deviceCodeModal'); });
    assert.deepEqual(await openModals(page), ['accountModal', 'deviceCodeModal']);
    await page.keyboard.press('Escape');
    assert.deepEqual(await openModals(page), ['deviceCodeModal']);
    await page.keyboard.press('Escape');
    assert.deepEqual(await openModals(page), []);
  });

  test('the account dock is reached with Tab and opens the accounts with Enter or Space', async t => {
    for (const key of ['Enter', 'Space']) {
      const page = await s.open(t);
      let reached = false;
      for (let i = 0; i < 60 && !reached; i++) {
        await page.keyboard.press('Tab');
        reached = await page.evaluate(() => document.activeElement && document.activeElement.id === 'accountDock');
      }
      assert.ok(reached, 'Tab reaches the dock');
      assert.match(await page.getAttribute('#accountDock', 'aria-label'), /^管理账号（当前：/);
      await page.keyboard.press(key);
      assert.deepEqual(await openModals(page), ['accountModal'], key);
    }
  });

  test('modals close by their close buttons and by a click beside the dialog', async t => {
    const page = await s.open(t);
    await page.click('#customizeBtn');
    assert.deepEqual(await openModals(page), ['customizeModal']);
    await page.click('#customizeModal .modal-foot [data-close]');
    assert.deepEqual(await openModals(page), []);
    await page.click('#customizeBtn');
    await page.click('#customizeModal .modal-x');
    assert.deepEqual(await openModals(page), []);

    await page.click('#accountDock');
    assert.deepEqual(await openModals(page), ['accountModal']);
    await page.click('#accountModal .modal', { position: { x: 20, y: 20 } });
    assert.deepEqual(await openModals(page), ['accountModal'], 'a click inside the dialog keeps it');
    await page.mouse.click(15, 400);
    assert.deepEqual(await openModals(page), []);

    // selecting text in a dialog and letting go beside it is no click on the mask
    await page.evaluate(() => openVersionDetail({ id: '1.20.1', type: 'release', releaseTime: '', loader: 'Vanilla' }));
    const title = await page.locator('#versionModal .vd-title').boundingBox();
    await page.mouse.move(title.x + 2, title.y + title.height / 2);
    await page.mouse.down();
    await page.mouse.move(15, 400, { steps: 4 });
    await page.mouse.up();
    assert.deepEqual(await openModals(page), ['versionModal']);
    await page.mouse.click(15, 400);
    assert.deepEqual(await openModals(page), []);
  });

  test('status bar shows the fixed texts and the status', async t => {
    const page = await s.open(t);
    assert.deepEqual(
      await Promise.all(['#statusText', '#statusMirror', '#statusJava', '#statusVer', '#verLabel'].map(id => text(page, id))),
      ['就绪', '镜像源', 'Java', 'JEV Launcher v0.5.0', 'v0.5.0']);
    await page.evaluate(() => onStatus('<b>下载客户端</b>'));
    assert.equal(await text(page, '#statusText'), '<b>下载客户端</b>');
  });

  test('the page\'s policy refuses outside scripts and connections', async t => {
    const page = await s.open(t);
    const refused = await page.evaluate(async () => {
      const seen = [];
      document.addEventListener('securitypolicyviolation', e => seen.push(e.effectiveDirective));
      const script = document.createElement('script');
      script.src = 'data:text/javascript,window.ran=1';
      document.head.append(script);
      await fetch('http://127.0.0.2:9/').catch(() => {});
      // a task turn without the page's paused timers: the reports are queued as tasks
      for (let i = 0; i < 3; i++) await new Promise(r => { const c = new MessageChannel(); c.port1.onmessage = r; c.port2.postMessage(0); });
      return { seen: [...new Set(seen)].sort(), ran: window.ran === 1 };
    });
    assert.deepEqual(refused, { seen: ['connect-src', 'script-src-elem'], ran: false });
  });

  test('window gestures reach the bound functions with the edge codes', async t => {
    const page = await s.open(t, { viewport: { width: 800, height: 600 } });
    await page.evaluate(() => {
      window.calls = [];
      for (const n of ['goStartDrag', 'goStartResize', 'goMinimize', 'goMaximize', 'goClose']) {
        window[n] = (...a) => { window.calls.push([n, ...a]); return Promise.resolve(null); };
      }
    });
    const zones = [[400, 2, 12], [400, 597, 15], [2, 300, 10], [797, 300, 11], [2, 2, 13], [797, 2, 14], [2, 597, 16], [797, 597, 17]];
    for (const [x, y] of zones) await page.mouse.click(x, y);
    await page.mouse.click(400, 30); // title bar
    await page.click('#themeToggle');
    await page.click('#winMin');
    await page.click('#winMax');
    await page.click('#winClose');
    assert.deepEqual(await page.evaluate(() => window.calls), [
      ...zones.map(z => ['goStartResize', z[2]]),
      ['goStartDrag'], ['goMinimize'], ['goMaximize'], ['goClose'],
    ]);
  });
});

describe('download indicator', () => {
  const indicator = page => page.evaluate(() => ({
    shown: getComputedStyle(document.getElementById('dlIndicator')).display !== 'none',
    pct: document.getElementById('dlIndicatorPct').textContent,
    badge: getComputedStyle(document.getElementById('dlIndicatorCount')).display === 'none'
      ? null : document.getElementById('dlIndicatorCount').textContent,
  }));
  const rows = page => page.$$eval('#dlPanelBody .dl-task', rs => rs.map(r => [
    r.querySelector('.dl-task-name').textContent, r.querySelector('.dl-task-meta').textContent]));

  test('two progress names make two tasks and a badge "2"', async t => {
    const page = await s.open(t);
    assert.equal((await indicator(page)).shown, false);
    await page.evaluate(() => { onProgress(30, 'client.jar'); onProgress(61, 'Java 17'); });
    assert.deepEqual(await indicator(page), { shown: true, pct: '46%', badge: '2' });
    assert.equal(await text(page, '#statusText'), 'Java 17 61%');
    const arc = await page.locator('#dlRingBar').evaluate(e => [e.style.strokeDasharray, e.style.strokeDashoffset].map(Number));
    const c = 2 * Math.PI * 25;
    assert.ok(Math.abs(arc[0] - c) < 0.01 && Math.abs(arc[1] - (c - 0.46 * c)) < 0.01, String(arc));
  });

  test('an empty progress name makes no task and keeps the status', async t => {
    const page = await s.open(t);
    await page.evaluate(() => { onStatus('下载客户端'); onProgress(50, ''); });
    assert.equal((await indicator(page)).shown, false);
    assert.equal(await text(page, '#statusText'), '下载客户端');
  });

  test('a stalled task leaves the active set after 5 s, is done after 15 s and gone after 30 s', async t => {
    const page = await s.open(t);
    await page.evaluate(() => { onProgress(40, 'stalled.jar'); onProgress(80, 'busy.jar'); });
    await page.click('#dlIndicator');
    const keepBusy = async ms => {
      for (let left = ms; left > 0; left -= 1000) {
        await page.clock.runFor(Math.min(1000, left));
        await page.evaluate(() => onProgress(80, 'busy.jar'));
      }
    };
    await keepBusy(4900);
    assert.deepEqual(await indicator(page), { shown: true, pct: '60%', badge: '2' });
    await keepBusy(200);
    await page.evaluate(() => renderDlIndicator());
    assert.deepEqual(await indicator(page), { shown: true, pct: '80%', badge: null }, 'active: busy only; neither: stalled');
    await keepBusy(8800); // 14.9 s after the stall
    assert.deepEqual(await rows(page), [['busy.jar', '进行中80%'], ['stalled.jar', '进行中40%']]);
    await keepBusy(2200); // the next 2 s sweep is past 15 s
    assert.deepEqual(await rows(page), [['busy.jar', '进行中80%'], ['stalled.jar', '已完成100%']]);
    assert.deepEqual(await indicator(page), { shown: true, pct: '80%', badge: '2' });
    await keepBusy(17000); // the first sweep past 30 s after its last update
    assert.deepEqual(await rows(page), [['busy.jar', '进行中80%']]);
  });

  test('progress 100 finishes a task at once; only finished tasks show 100%', async t => {
    const page = await s.open(t);
    await page.evaluate(() => { onProgress(20, 'a.jar'); onProgress(100, 'b.jar'); });
    assert.deepEqual(await indicator(page), { shown: true, pct: '20%', badge: '2' });
    await page.evaluate(() => onProgress(100, 'a.jar'));
    assert.deepEqual(await indicator(page), { shown: true, pct: '100%', badge: '2' });
  });

  test('onDone finishes every task, restores the buttons and resets the status', async t => {
    const page = await s.open(t);
    await page.evaluate(() => {
      const install = document.createElement('button');
      install.id = 'installProbe';
      install.disabled = true;
      install.textContent = '⏳ 安装中...';
      document.body.append(install);
      state.installBtn = install;
      const launch = document.createElement('button');
      launch.id = 'launchBtn';
      launch.disabled = true;
      document.body.append(launch);
      onProgress(10, 'client.jar');
    });
    await page.clock.runFor(500);
    await page.evaluate(() => onProgress(55, 'sodium.jar'));
    await page.click('#dlIndicator');
    await page.evaluate(() => onDone());
    assert.deepEqual(await rows(page), [['sodium.jar', '已完成100%'], ['client.jar', '已完成100%']]);
    assert.deepEqual(await indicator(page), { shown: true, pct: '100%', badge: '2' });
    assert.equal(await text(page, '#statusText'), '就绪');
    assert.deepEqual(await page.evaluate(() => {
      const b = document.getElementById('installProbe');
      return [b.disabled, [...b.children].map(c => c.tagName + ':' + c.textContent), state.installBtn,
        document.getElementById('launchBtn').disabled];
    }), [false, ['SPAN:⬇', 'SPAN:下载并安装'], null, false]);
  });

  test('a label with a running count stays one task under its latest label', async t => {
    const page = await s.open(t);
    await page.evaluate(() => {
      for (let i = 1; i <= 3800; i += 7) onProgress(Math.floor(i / 3800 * 100), '资源 ' + i + '/3800');
      onProgress(40, '游戏 依赖 2/5');
      onProgress(60, '游戏 依赖 3/5');
      onProgress(10, '1.20.1.jar');
      onProgress(20, '1.21.1.jar');
    });
    await page.click('#dlIndicator');
    assert.deepEqual(await rows(page), [
      ['资源 3795/3800', '进行中99%'], ['游戏 依赖 3/5', '进行中60%'], ['1.20.1.jar', '进行中10%'], ['1.21.1.jar', '进行中20%']]);
    assert.equal(await page.locator('#dlPanelBody .dl-task-name').first().getAttribute('title'), '资源 3795/3800');
  });

  test('the panel lists undone tasks first, newest first, and clears finished ones', async t => {
    const page = await s.open(t);
    await page.evaluate(() => onProgress(100, 'old-done.jar'));
    await page.click('#dlIndicator');
    await page.clock.runFor(1000);
    await page.evaluate(() => onProgress(30, 'first.jar'));
    await page.clock.runFor(1000);
    await page.evaluate(() => { onProgress(100, 'new-done.jar'); onProgress(70, 'second.jar'); });
    assert.deepEqual((await rows(page)).map(r => r[0]), ['second.jar', 'first.jar', 'new-done.jar', 'old-done.jar']);
    await page.click('#dlClearDone');
    assert.deepEqual((await rows(page)).map(r => r[0]), ['second.jar', 'first.jar']);
    await page.evaluate(() => onDone());
    await page.click('#dlClearDone');
    assert.equal(await text(page, '#dlPanelBody'), '暂无进行中的任务');
    assert.equal(await page.locator('#dlIndicator').evaluate(e => getComputedStyle(e).display), 'none');
    await page.click('#dlPanelClose');
    assert.equal(await page.locator('#dlPanel.open').count(), 0);
  });

  test('task names are shown as text', async t => {
    const page = await s.open(t);
    await page.evaluate(() => onProgress(5, '<img src=x onerror="window.hit=1">.jar'));
    await page.click('#dlIndicator');
    assert.deepEqual((await rows(page)).map(r => r[0]), ['<img src=x onerror="window.hit=1">.jar']);
    assert.equal(await page.locator('#dlPanelBody img').count(), 0);
  });
});

describe('notices', () => {
  const visible = page => page.$$eval('#noticeStack .notice', bs =>
    bs.filter(b => getComputedStyle(b).display !== 'none').map(b => b.querySelector('.notice-title').textContent));

  test('a success leaves by itself, a failure stays until closed', async t => {
    const page = await s.open(t);
    await page.evaluate(() => {
      notice({ ok: true, title: '安装成功', message: 'ok' });
      notice({ ok: false, title: '启动失败', message: 'no' });
    });
    assert.deepEqual(await visible(page), ['安装成功', '启动失败']);
    await page.clock.runFor(6000);
    assert.deepEqual(await visible(page), ['启动失败']);
    await page.clock.runFor(60000);
    assert.deepEqual(await visible(page), ['启动失败']);
    await page.click('#noticeStack .notice-x');
    assert.deepEqual(await visible(page), []);
  });

  test('only the newest three show; the rest fold into a count that unfolds', async t => {
    const page = await s.open(t);
    await page.evaluate(() => { for (let i = 1; i <= 5; i++) notice({ ok: false, title: '失败 ' + i, message: 'x' }); });
    assert.deepEqual(await visible(page), ['失败 3', '失败 4', '失败 5']);
    assert.equal(await text(page, '#noticeStack .notice-more'), '另有 2 条较早的通知');
    await page.click('#noticeStack .notice-more');
    assert.deepEqual(await visible(page), ['失败 1', '失败 2', '失败 3', '失败 4', '失败 5']);
    assert.equal(await page.locator('#noticeStack .notice-more').count(), 0);
  });

  test('a notice shows above an open dialog and can be closed there', async t => {
    const page = await s.open(t);
    await page.evaluate(() => { openModal('customizeModal'); notice({ ok: false, title: '下载失败', message: 'x' }); });
    const box = await page.locator('#noticeStack .notice').boundingBox();
    const topmost = await page.evaluate(([x, y]) => document.elementFromPoint(x, y).closest('.notice') !== null,
      [box.x + box.width / 2, box.y + 10]);
    assert.ok(topmost, 'the notice is not under the dialog mask');
    await page.click('#noticeStack .notice-x');
    assert.equal(await page.locator('#noticeStack .notice').count(), 0);
  });
});
