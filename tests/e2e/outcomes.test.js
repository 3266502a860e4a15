// How jobs end, against the real launcher and the fakes: every install and
// launch leaves a notice with its outcome, a game that dies is reported with
// its exit code and last output, and jobs running side by side finish
// separately.
//
// With JEV_SHOTS=DIR the notices and the log view are also left as
// screenshots in both themes in DIR.
'use strict';
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { describe, test, before, after } = require('node:test');
const { launchBrowser } = require('./browser');
const { startRealLauncher, waitFor } = require('./real_launcher');
const { newPageContext } = require('./launcher');

let launcher, browser, page;
const errors = [];
const dialogs = [];

// The world's copies of a version's client JAR, upstream and on every mirror
// (the fakes serve DIR/HOST/PATH).
function clientJarFiles(id) {
  const world = path.join(launcher.dir, 'world');
  const find = dir => {
    for (const e of fs.readdirSync(dir, { withFileTypes: true })) {
      const p = path.join(dir, e.name);
      if (e.isDirectory()) { const hit = find(p); if (hit) return hit; } else if (e.name === id + '.json') return p;
    }
    return null;
  };
  const url = new URL(JSON.parse(fs.readFileSync(find(world), 'utf8')).downloads.client.url);
  return fs.readdirSync(world).map(host => path.join(world, host, url.pathname)).filter(f => fs.existsSync(f));
}

before(async () => {
  launcher = await startRealLauncher({ versions: ['1.20.1', '1.12.2'] });
  browser = await launchBrowser();
  const context = await newPageContext(browser, { viewport: { width: 1280, height: 800 }, reducedMotion: 'reduce' });
  page = await context.newPage();
  page.on('pageerror', e => errors.push(e.message));
  page.on('dialog', d => { dialogs.push(d.message()); d.accept(); });
  await page.goto(launcher.url);
  await page.waitForFunction(() => state.allVersions.length > 0, null, { timeout: 30000 });
  // every pushed job event, in order, as the page received it
  await page.evaluate(() => {
    window.__events = [];
    for (const name of ['onOutcome', 'onDone', 'onGameStarted', 'onGameExit', 'onProgress']) {
      const shell = window[name];
      window[name] = function (...args) { __events.push([name, ...args]); return shell.apply(this, args); };
    }
  });
});

after(async () => {
  if (browser) await browser.close();
  if (launcher) await launcher.stop();
  assert.deepEqual(errors, [], 'the page raised errors');
  assert.deepEqual(dialogs, [], 'unexpected dialogs');
});

const events = name => page.evaluate(n => __events.filter(e => e[0] === n), name);
const notices = () => page.$$eval('#noticeStack .notice', ns => ns.map(n => ({
  fail: n.classList.contains('fail'),
  title: n.querySelector('.notice-title').textContent,
  message: n.querySelector('.notice-msg').textContent,
  lines: n.querySelector('.notice-lines') ? n.querySelector('.notice-lines').textContent : '',
  actions: [...n.querySelectorAll('.notice-actions button')].map(b => b.textContent),
})));

async function install(id) {
  await page.click('.nav-item[data-page=download]');
  if (!(await page.locator('.ver-section[data-type=release].open').count())) await page.click('.ver-section[data-type=release] .vs-head');
  await page.click(`#listRelease .vrow[data-id="${id}"]`);
  await page.click('#dlGameBtn');
}

describe('outcome notices', () => {
  test('an install whose client JAR is missing upstream says so, with 查看日志', async () => {
    const jars = clientJarFiles('1.12.2');
    assert.ok(jars.length > 1, 'upstream and mirrors');
    for (const jar of jars) fs.renameSync(jar, jar + '.away');
    try {
      await install('1.12.2');
      await page.waitForFunction(() => __events.some(e => e[0] === 'onDone'), null, { timeout: 120000 });
    } finally {
      for (const jar of jars) fs.renameSync(jar + '.away', jar);
    }
    const [outcome] = await events('onOutcome');
    assert.equal(outcome[1].ok, false);
    assert.equal(outcome[1].kind, 'install');
    assert.match(outcome[1].message, /^客户端下载失败: /);
    // the outcome comes just before the end of its own job
    const order = await page.evaluate(() => __events.filter(e => e[0] === 'onOutcome' || e[0] === 'onDone').map(e => e[0]));
    assert.deepEqual(order, ['onOutcome', 'onDone']);
    assert.equal((await events('onDone'))[0][1], outcome[1].job);

    const [n] = await notices();
    assert.equal(n.fail, true);
    assert.equal(n.title, '安装失败');
    assert.match(n.message, /^客户端下载失败: /);
    assert.deepEqual(n.actions, ['查看日志']);
    assert.equal(await page.isDisabled('#dlGameBtn'), false);

    // 查看日志 shows the lines the job logged
    await page.click('#noticeStack .notice-actions button');
    await page.locator('#logModal.open').waitFor();
    assert.match(await page.textContent('#logLines'), /客户端下载失败: /);
    assert.equal(await page.evaluate(() => document.activeElement.closest('#logModal') !== null), true, 'the log view has the focus');
    await page.keyboard.press('Escape');
  });

  test('a successful install says so and becomes the selection on the home screen', async () => {
    await page.evaluate(() => { __events.length = 0; });
    await install('1.20.1');
    // a local install can finish before this looks: only the earlier failure must be gone
    assert.deepEqual((await notices()).filter(n => n.fail), [], 'a new job clears the earlier notice');
    await page.waitForFunction(() => __events.some(e => e[0] === 'onDone'), null, { timeout: 120000 });
    assert.deepEqual(await notices(), [{ fail: false, title: '安装成功', message: '版本 1.20.1 已安装，可在主页启动', lines: '', actions: [] }]);
    await page.click('.nav-item[data-page=home]');
    await page.waitForFunction(() => $('heroName').textContent === '1.20.1');
    assert.equal(await page.evaluate(() => localStorage.getItem('jev-last-version')), '1.20.1');
    // remembered across starts
    await page.reload();
    await page.waitForFunction(() => state.installedVersions.length > 0, null, { timeout: 30000 });
    assert.equal(await page.evaluate(() => state.selectedVersion), '1.20.1');
    assert.equal(await page.locator('#homeVersions .ver-card.selected').count(), 1);
  });

  test('a game that exits with code 1 gets a crash notice with its last output', async () => {
    await page.evaluate(() => {
      window.__events = [];
      for (const name of ['onOutcome', 'onDone', 'onGameStarted', 'onGameExit']) {
        const shell = window[name];
        window[name] = function (...args) { __events.push([name, ...args]); return shell.apply(this, args); };
      }
    });
    const gameDir = path.join(launcher.app, 'data/versions/1.20.1');
    fs.writeFileSync(path.join(gameDir, 'fake-game-exit'), '1');
    try {
      // from the keyboard: the selected card launches on Enter
      await page.focus('#homeVersions .ver-card[data-id="1.20.1"]');
      await page.keyboard.press('Enter');
      await page.waitForFunction(() => __events.some(e => e[0] === 'onGameExit'), null, { timeout: 120000 });
    } finally {
      fs.rmSync(path.join(gameDir, 'fake-game-exit'));
    }
    const [started] = await events('onGameStarted');
    assert.equal(started[1].version, '1.20.1');
    assert.equal(started[1].gameDir, gameDir);
    const [exit] = await events('onGameExit');
    assert.equal(exit[1].code, 1);
    assert.equal(exit[1].crashed, true);
    assert.equal(exit[1].job, started[1].job);

    // one outcome per run: the crash takes the place of 启动成功
    const shown = await notices();
    assert.deepEqual(shown.map(n => n.title), ['游戏异常退出']);
    const crash = shown[0];
    assert.equal(crash.fail, true);
    assert.match(crash.message, /^版本 1\.20\.1 · 退出码 1 · 运行了 \d+ 秒$/);
    assert.match(crash.lines, /Fake game: loading the world/);
    assert.match(crash.lines, /IllegalStateException: 世界加载失败/);
    assert.doesNotMatch(crash.lines, /\[JEV\]/);
    assert.deepEqual(crash.actions, ['查看日志', '打开游戏目录', '导出诊断信息']);
    assert.equal(await page.locator('#noticeStack .notice-cause').count(), 0, 'no known cause, none is guessed');
    // 查看日志 opens the log view at this run: the game's own lines and its exit line
    await page.click('#noticeStack .notice.fail .notice-actions button:nth-child(1)');
    await page.locator('#logModal.open').waitFor();
    assert.equal(await page.textContent('#logRuns .log-run.on'), '游戏 1.20.1 · ' + await page.evaluate(j => clock(state.gameLogs.get(j).at), exit[1].job) + ' · 退出码 1');
    const shownLog = await page.textContent('#logLines');
    assert.match(shownLog, /Fake game: loading the world/);
    assert.match(shownLog, /IllegalStateException: 世界加载失败\n {4}at net\.minecraft/);
    assert.match(shownLog, /\[JEV\] 游戏已退出，退出码 1，运行 [\d.]+ 秒$/);
    await page.click('#logRuns .log-run[data-job=""]');
    assert.doesNotMatch(await page.textContent('#logLines'), /Fake game/, 'the launcher\'s own lines apart');
    await page.keyboard.press('Escape');
    await page.evaluate(() => { window.__opened = []; window.__openFolder = window.goOpenFolder; window.goOpenFolder = p => { __opened.push(p); return Promise.resolve(null); }; });
    await page.click('#noticeStack .notice.fail .notice-actions button:nth-child(2)');
    assert.deepEqual(await page.evaluate(() => __opened), [gameDir]);
    assert.equal(await page.locator('.tag.running').count(), 0, 'the game no longer runs');

    // 导出诊断信息 saves a ZIP into the game folder's downloads and says where
    await page.click('#noticeStack .notice.fail .notice-actions button:nth-child(3)');
    await page.waitForFunction(() => [...document.querySelectorAll('#noticeStack .notice-title')].some(t => t.textContent === '诊断信息已导出'), null, { timeout: 60000 });
    const saved = (await notices()).find(n => n.title === '诊断信息已导出');
    assert.equal(saved.fail, false);
    assert.match(saved.message, /\/data\/downloads\/jev-diagnostics-1\.20\.1-\d{8}-\d{6}\.zip$/);
    assert.ok(fs.existsSync(saved.message), saved.message);
    await page.evaluate(() => { window.goOpenFolder = window.__openFolder; });
  });

  test('a game that dies of a known cause shows the cause, the advice and what to do about it', async () => {
    const gameDir = path.join(launcher.app, 'data/versions/1.20.1');
    const crashes = path.join(__dirname, '..', 'data', 'crashes');
    const cases = [
      { print: 'java-class-version.log', title: '可能的原因：需要 Java 21', action: 'Java 设为自动', line: /class file version 65\.0/ },
      { print: 'zip-exception.log', title: '可能的原因：游戏文件损坏', action: '修复安装', line: /zip END header not found/ },
    ];
    for (const c of cases) {
      await page.evaluate(() => { window.__events = []; clearNotices(); });
      fs.writeFileSync(path.join(gameDir, 'fake-game-exit'), '1');
      fs.copyFileSync(path.join(crashes, c.print), path.join(gameDir, 'fake-game-print'));
      try {
        await page.click('.nav-item[data-page=home]');
        await page.click('#homeVersions .ver-card[data-id="1.20.1"]');
        await page.click('#launchBtn');
        await page.waitForFunction(() => __events.some(e => e[0] === 'onGameExit'), null, { timeout: 120000 });
      } finally {
        fs.rmSync(path.join(gameDir, 'fake-game-exit'));
        fs.rmSync(path.join(gameDir, 'fake-game-print'));
      }
      const [exit] = await events('onGameExit');
      assert.equal(exit[1].code, 1);
      assert.equal(exit[1].diagnosis.title, c.title.replace('可能的原因：', ''));
      const cause = page.locator('#noticeStack .notice.fail .notice-cause');
      await cause.waitFor();
      assert.equal(await cause.locator('.cause-title').textContent(), c.title);
      assert.ok((await cause.locator('.cause-advice').textContent()).length > 10);
      assert.match(await cause.locator('.cause-lines').textContent(), c.line);
      assert.equal(await cause.locator('.cause-action').textContent(), c.action);
      // the cause comes above the game's last lines
      assert.equal(await page.$eval('#noticeStack .notice.fail .notice-body', b => {
        const kids = [...b.children];
        return kids.findIndex(k => k.classList.contains('notice-cause')) < kids.findIndex(k => k.classList.contains('notice-lines'));
      }), true);
      assert.deepEqual((await notices()).find(n => n.fail).actions, ['查看日志', '打开游戏目录', '导出诊断信息']);
      if (c.action === 'Java 设为自动') {
        // the version's own Java choice goes back to automatic
        await cause.locator('.cause-action').click();
        await page.locator('#noticeStack .notice:not(.fail) .notice-title', { hasText: '已设为自动' }).waitFor();
      }
    }

    // 修复安装 checks every file of the version again and says how it went
    await page.evaluate(() => { window.__events = []; });
    await page.click('#noticeStack .notice.fail .cause-action');
    await page.waitForFunction(() => __events.some(e => e[0] === 'onDone'), null, { timeout: 120000 });
    assert.deepEqual((await notices()).map(n => [n.fail, n.title]), [[false, '安装成功']]);
    assert.ok(await page.evaluate(() => state.logLines.includes('修复游戏文件：重新校验每个已有的文件')), 'the repair re-reads the files');
  });

  test('a second start of a running version asks first and starts only once confirmed', async () => {
    const gameDir = path.join(launcher.app, 'data/versions/1.20.1');
    const hold = path.join(gameDir, 'fake-game-hold');
    await page.evaluate(() => {
      clearNotices();
      window.__events = [];
      window.__configs = [];
      // the other job events are recorded already (before and an earlier test)
      for (const name of ['onGameOutput']) {
        const shell = window[name];
        window[name] = function (...args) { __events.push([name, ...args]); return shell.apply(this, args); };
      }
      window.__startGame = window.goStartGame;
      window.goStartGame = function (config) { __configs.push(JSON.parse(config)); return __startGame.apply(this, arguments); };
    });
    // runs by their jobs: the handlers may be recorded more than once
    const count = name => page.evaluate(n => new Set(__events.filter(e => e[0] === n).map(e => e[1].job)).size, name);
    const playing = n => page.waitForFunction(k => __events.filter(e => e[0] === 'onGameOutput' && e[2].some(l => l.startsWith('Fake game: playing'))).length === k, n, { timeout: 120000 });
    fs.writeFileSync(hold, '');
    try {
      await page.click('.nav-item[data-page=home]');
      await page.click('#homeVersions .ver-card[data-id="1.20.1"]');
      await page.click('#launchBtn');
      await playing(1);
      await page.waitForFunction(() => !$('launchBtn').disabled && $('launchBtn').textContent.trim() === '运行中');

      // a second click asks; 取消 starts nothing
      await page.click('#launchBtn');
      await page.locator('#againModal.open').waitFor();
      assert.match(await page.textContent('#againModalBody'), /版本 1\.20\.1 正在运行中/);
      await page.click('#againModal [data-close=againModal].btn');
      assert.equal(await page.locator('#againModal.open').count(), 0);
      // 查看日志 brings the running game's output
      await page.click('#launchBtn');
      await page.click('#againLogBtn');
      await page.locator('#logModal.open').waitFor();
      assert.match(await page.textContent('#logRuns .log-run.on'), /^游戏 1\.20\.1 · .* · 运行中$/);
      assert.match(await page.textContent('#logLines'), /^Fake game: playing in /);
      await page.keyboard.press('Escape');
      assert.equal(await page.evaluate(() => __configs.length), 1, 'nothing started without confirming');

      // confirmed: the second game starts beside the first
      await page.click('#launchBtn');
      await page.click('#againStartBtn');
      await playing(2);
      const configs = await page.evaluate(() => __configs);
      assert.equal(configs.length, 2);
      assert.equal(configs[0].again, undefined);
      assert.equal(configs[1].again, true);
      assert.equal(await count('onGameStarted'), 2);
    } finally {
      fs.rmSync(hold, { force: true });
    }
    await page.waitForFunction(() => new Set(__events.filter(e => e[0] === 'onGameExit').map(e => e[1].job)).size === 2, null, { timeout: 60000 });
    // each run's one outcome: it ended normally, and 启动成功 is gone
    const shown = await notices();
    assert.deepEqual(shown.map(n => [n.fail, n.title]), [[false, '游戏已退出'], [false, '游戏已退出']]);
    assert.equal((await page.textContent('#launchBtn')).trim(), '启动游戏');
    await page.evaluate(() => { window.goStartGame = window.__startGame; });
  });

  test('an install and a launch side by side each finish only their own tasks', async () => {
    await page.evaluate(() => {
      window.__finished = [];
      window.__progressJobs = [];
      const progress = window.onProgress;
      window.onProgress = function (pct, name, job) { __progressJobs.push(job); return progress.apply(this, arguments); };
      const shell = window.onDone;
      window.onDone = function (job) {
        const others = () => [...state.downloadTasks.values()].filter(t => t.job !== job).map(t => t.name + ':' + t.done);
        const before = others();
        const buttons = () => ({ install: $('dlGameBtn').disabled, launch: $('launchBtn').disabled });
        const was = buttons();
        shell.apply(this, arguments);
        __finished.push({ job, othersUnchanged: JSON.stringify(before) === JSON.stringify(others()), was, now: buttons() });
      };
    });
    await install('1.12.2');
    await page.click('.nav-item[data-page=home]');
    await page.click('#launchBtn');
    await page.waitForFunction(() => __finished.length === 2, null, { timeout: 180000 });
    const finished = await page.evaluate(() => __finished);
    const jobs = finished.map(f => f.job).sort();
    assert.deepEqual(jobs.map(j => j.split('-')[0]), ['install', 'launch']);
    for (const f of finished) {
      assert.equal(f.othersUnchanged, true, f.job + ' finished another job\'s tasks');
      // a job frees its own button and leaves the other job's as it was
      const [mine, other] = f.job.startsWith('install') ? ['install', 'launch'] : ['launch', 'install'];
      assert.equal(f.now[mine], false, f.job + ' frees its button');
      assert.equal(f.now[other], f.was[other], f.job + ' leaves the ' + other + ' button alone');
    }
    const progressJobs = new Set(await page.evaluate(() => __progressJobs));
    for (const j of jobs) assert.ok(progressJobs.has(j), 'progress of ' + j + ' carries its job');
  });
});

describe('screenshots', { skip: !process.env.JEV_SHOTS }, () => {
  test('the crash notice with its cause in both themes', async () => {
    const out = path.resolve(process.env.JEV_SHOTS);
    fs.mkdirSync(out, { recursive: true });
    for (const theme of ['dark', 'light']) {
      if ((await page.evaluate(() => document.documentElement.dataset.theme)) !== theme) await page.click('#themeToggle');
      await page.click('.nav-item[data-page=home]');
      await page.evaluate(() => {
        clearNotices();
        onGameExit({ job: 'c', version: '1.20.1', gameDir: '/tmp', code: 1, seconds: 2, crashed: true,
          lines: ['Error: LinkageError occurred while loading main class net.minecraft.client.main.Main',
            '\tjava.lang.UnsupportedClassVersionError: net/minecraft/client/main/Main has been compiled by a more recent version of the Java Runtime (class file version 65.0)'],
          diagnosis: { cause: 'javaVersion', title: '需要 Java 21', subject: '21', action: 'javaAuto',
            advice: '这个版本需要另一个大版本的 Java 才能运行。把它的 Java 设为自动，启动器会为它选择或下载合适的 Java。',
            lines: ['\tjava.lang.UnsupportedClassVersionError: net/minecraft/client/main/Main has been compiled by a more recent version of the Java Runtime (class file version 65.0), this version of the Java Runtime only recognizes class file versions up to 61.0'] } });
      });
      await page.mouse.move(0, 400);
      await page.waitForTimeout(400);
      await page.screenshot({ path: path.join(out, theme + '-crash-cause.png') });
      await page.evaluate(() => clearNotices());
    }
  });

  test('notices and the log view in both themes', async () => {
    const out = path.resolve(process.env.JEV_SHOTS);
    fs.mkdirSync(out, { recursive: true });
    for (const theme of ['dark', 'light']) {
      if ((await page.evaluate(() => document.documentElement.dataset.theme)) !== theme) await page.click('#themeToggle');
      await page.click('.nav-item[data-page=home]');
      await page.evaluate(() => {
        clearNotices();
        onOutcome({ job: 'x', kind: 'install', version: '1.20.1', ok: false, message: '客户端下载失败: 所有镜像均失败: HTTP 404' });
        onGameExit({ job: 'y', version: '1.20.1', gameDir: '/tmp', code: 1, seconds: 3, crashed: true,
          lines: ['Fake game: loading the world', 'Exception in thread "main" java.lang.IllegalStateException: 世界加载失败', '\tat net.minecraft.client.main.Main.main(Main.java:1)'] });
        onGameStarted({ job: 'z', version: '1.20.1', gameDir: '/tmp' });
      });
      await page.mouse.move(0, 400);
      await page.waitForTimeout(400);
      await page.screenshot({ path: path.join(out, theme + '-notices.png') });
      await page.evaluate(() => { onGameExit({ job: 'z', version: '1.20.1', code: 0, seconds: 60, crashed: false, lines: [] }); clearNotices(); });
      await page.click('#statusLogBtn');
      await page.waitForTimeout(400);
      await page.screenshot({ path: path.join(out, theme + '-log.png') });
      await page.keyboard.press('Escape');
      // a game's own output, with its exit line, and the question a second start asks
      await page.evaluate(() => {
        onGameStarted({ job: 'w', version: state.selectedVersion || '1.20.1', gameDir: '/tmp', log: '/tmp/jev/logs/game-1.20.1.log' });
        onGameOutput('w', ['[12:00:01] [Render thread/INFO]: Setting user: Steve',
          '[12:00:02] [Render thread/INFO]: Backend library: LWJGL version 3.3.1',
          '[12:00:05] [Render thread/INFO]: Stopping!', '[JEV] 游戏已退出，退出码 0，运行 4.2 秒']);
      });
      await page.waitForTimeout(400);
      await page.screenshot({ path: path.join(out, theme + '-running.png') });
      await page.evaluate(() => openLogView('w'));
      await page.waitForTimeout(400);
      await page.screenshot({ path: path.join(out, theme + '-log-game.png') });
      await page.keyboard.press('Escape');
      await page.evaluate(() => confirmSecondStart('1.20.1'));
      await page.waitForTimeout(400);
      await page.screenshot({ path: path.join(out, theme + '-again.png') });
      await page.keyboard.press('Escape');
      await page.evaluate(() => { onGameExit({ job: 'w', version: state.selectedVersion || '1.20.1', code: 0, seconds: 4, crashed: false, lines: [] }); clearNotices(); });
    }
  });
});
