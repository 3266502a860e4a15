/* ===== a started game ===== */
function onGameStarted(g) {
  if (!g || typeof g !== 'object') return;
  state.runningGames.set(String(g.job), g);
  const run = gameLog(String(g.job), g.version);
  run.log = String(g.log || '');
  renderRunning();
  maybe('renderLogRuns');
}

function duration(seconds) {
  const s = Math.max(0, Math.round(num(seconds, 0)));
  return s < 60 ? s + ' 秒' : Math.floor(s / 60) + ' 分 ' + (s % 60) + ' 秒';
}

// One outcome per run: the game's end takes the place of its 启动成功.
function onGameExit(g) {
  if (!g || typeof g !== 'object') return;
  const job = String(g.job);
  state.runningGames.delete(job);
  const run = gameLog(job, g.version);
  run.ended = true;
  run.code = g.code;
  renderRunning();
  maybe('renderLogRuns');
  const launched = state.outcomeNotices.get(job);
  state.outcomeNotices.delete(job);
  if (launched) { launched.remove(); tidyNotices(); }
  const dir = String(g.gameDir || ''), version = String(g.version || '');
  const showLog = ['查看日志', () => openLogView(job)];
  if (!g.crashed) {
    notice({ ok: true, title: '游戏已退出', message: '版本 ' + version + ' · 运行了 ' + duration(g.seconds), actions: [showLog] });
    return;
  }
  notice({
    ok: false,
    title: '游戏异常退出',
    message: '版本 ' + version + ' · 退出码 ' + g.code + ' · 运行了 ' + duration(g.seconds),
    detail: maybe('causeBlock', g.diagnosis, version),
    lines: Array.isArray(g.lines) ? g.lines.map(String) : [],
    actions: [showLog, ['打开游戏目录', () => fire('goOpenFolder', dir || '.')],
      ['导出诊断信息', e => maybe('exportDiagnostics', version, e.currentTarget)]],
  });
}

// What a game printed, in the batches the launcher sends.
function onGameOutput(job, lines) {
  if (!Array.isArray(lines)) return;
  keepGameLines(String(job), lines.map(String));
}

function isRunning(id) { return [...state.runningGames.values()].some(g => g.version === id); }

// The home screen shows which versions run: a tag beside the hero's name and
// on the cards, and the launch button says so.
function renderRunning() {
  const running = !!state.selectedVersion && isRunning(state.selectedVersion);
  const btn = $('launchBtn');
  btn.classList.toggle('running', running);
  btn.querySelector('span').textContent = running ? '运行中' : '启动游戏';
  btn.title = running ? '该版本正在运行：查看日志或再启动一个' : '';
  document.querySelectorAll('.tag.running').forEach(t => t.remove());
  if (state.selectedVersion && isRunning(state.selectedVersion)) $('heroName').append(el('span', 'tag running', '运行中'));
  for (const gid of ['homeVersions', 'versionsList']) {
    $(gid).querySelectorAll('.ver-card').forEach(c => {
      if (isRunning(c.dataset.id)) c.querySelector('.vc-text').append(el('span', 'tag running', '运行中'));
    });
  }
}


/* ===== a second start of a running version ===== */
// Asks first; only a confirmed start tells the launcher to start it again.
function confirmSecondStart(id) {
  $('againModalBody').replaceChildren(el('div', 'del-lead', '版本 ' + id + ' 正在运行中。要再启动一个吗？两个游戏会使用同一个游戏目录和存档。'));
  openModal('againModal');
}

$('againLogBtn').addEventListener('click', () => {
  closeModal('againModal');
  const job = [...state.runningGames.keys()].reverse().find(j => state.runningGames.get(j).version === state.selectedVersion);
  openLogView(job || '');
});
$('againStartBtn').addEventListener('click', () => {
  closeModal('againModal');
  launchGame(true);
});
