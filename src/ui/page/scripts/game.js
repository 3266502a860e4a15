/* ===== a started game ===== */
function onGameStarted(g) {
  if (!g || typeof g !== 'object') return;
  state.runningGames.set(String(g.job), g);
  renderRunning();
}

function duration(seconds) {
  const s = Math.max(0, Math.round(num(seconds, 0)));
  return s < 60 ? s + ' 秒' : Math.floor(s / 60) + ' 分 ' + (s % 60) + ' 秒';
}

function onGameExit(g) {
  if (!g || typeof g !== 'object') return;
  state.runningGames.delete(String(g.job));
  renderRunning();
  if (!g.crashed) return;
  const dir = String(g.gameDir || ''), version = String(g.version || '');
  notice({
    ok: false,
    title: '游戏异常退出',
    message: '版本 ' + g.version + ' · 退出码 ' + g.code + ' · 运行了 ' + duration(g.seconds),
    detail: maybe('causeBlock', g.diagnosis, version),
    lines: Array.isArray(g.lines) ? g.lines.map(String) : [],
    actions: [SHOW_LOG, ['打开游戏目录', () => fire('goOpenFolder', dir || '.')],
      ['导出诊断信息', e => maybe('exportDiagnostics', version, e.currentTarget)]],
  });
}

function isRunning(id) { return [...state.runningGames.values()].some(g => g.version === id); }

// The home screen shows which versions run: a tag beside the hero's name and on the cards.
function renderRunning() {
  document.querySelectorAll('.tag.running').forEach(t => t.remove());
  if (state.selectedVersion && isRunning(state.selectedVersion)) $('heroName').append(el('span', 'tag running', '运行中'));
  for (const gid of ['homeVersions', 'versionsList']) {
    $(gid).querySelectorAll('.ver-card').forEach(c => {
      if (isRunning(c.dataset.id)) c.querySelector('.vc-text').append(el('span', 'tag running', '运行中'));
    });
  }
}

