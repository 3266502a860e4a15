/* ===== the log view: the launcher's own lines and each game's output ===== */
const LOG_KEEP = 500;
// Lines kept of one game, and games kept (the oldest ended one goes first).
const GAME_LOG_KEEP = 2000;
const GAME_LOGS_KEPT = 8;

function keepLogLine(msg) {
  state.logLines.push(String(msg));
  if (state.logLines.length > LOG_KEEP) state.logLines.splice(0, state.logLines.length - LOG_KEEP);
  if ($('logModal').classList.contains('open') && !state.logShown) renderLogLines();
}

// The record of the game of `job`, made when it is first heard of.
function gameLog(job, version) {
  let run = state.gameLogs.get(job);
  if (!run) {
    run = { version: String(version || ''), at: new Date(), lines: [], ended: false, code: null, log: '' };
    state.gameLogs.set(job, run);
    for (const [j, r] of state.gameLogs) {
      if (state.gameLogs.size <= GAME_LOGS_KEPT) break;
      if (r.ended && j !== state.logShown) state.gameLogs.delete(j);
    }
  }
  if (version && !run.version) run.version = String(version);
  return run;
}

function keepGameLines(job, lines) {
  const run = gameLog(job);
  run.lines.push(...lines);
  if (run.lines.length > GAME_LOG_KEEP) run.lines.splice(0, run.lines.length - GAME_LOG_KEEP);
  if ($('logModal').classList.contains('open') && state.logShown === job) renderLogLines();
}

function clock(d) { return d.toTimeString().slice(0, 8); }

// One tab for the launcher, one for each game, newest last.
function renderLogRuns() {
  const box = $('logRuns');
  const tabs = [['', '启动器']];
  for (const [job, r] of state.gameLogs) {
    tabs.push([job, '游戏 ' + r.version + ' · ' + clock(r.at) + (r.ended ? (r.code === 0 ? ' · 已退出' : ' · 退出码 ' + r.code) : ' · 运行中')]);
  }
  box.replaceChildren(...tabs.map(([job, label]) => {
    const b = el('button', 'log-run' + (job === state.logShown ? ' on' : ''), label);
    b.dataset.job = job;
    b.setAttribute('aria-pressed', job === state.logShown ? 'true' : 'false');
    b.addEventListener('click', () => { state.logShown = job; renderLogRuns(); renderLogLines(); });
    return b;
  }));
  box.hidden = tabs.length < 2;
}

function renderLogLines() {
  const box = $('logLines');
  const run = state.logShown ? state.gameLogs.get(state.logShown) : null;
  const lines = run ? run.lines : state.logLines;
  const file = $('logFile');
  file.hidden = !(run && run.log);
  file.textContent = run && run.log ? '完整输出保存在 ' + run.log : '';
  if (!lines.length) { box.replaceChildren(el('span', 'log-empty', run ? '游戏还没有输出' : '暂无日志')); return; }
  box.textContent = lines.join('\n');
  box.scrollTop = box.scrollHeight;
}

// The log view, at the launcher's lines or at the game of `job`.
function openLogView(job) {
  state.logShown = typeof job === 'string' && state.gameLogs.has(job) ? job : '';
  renderLogRuns();
  renderLogLines();
  openModal('logModal');
}

$('statusLogBtn').addEventListener('click', () => openLogView(''));
$('openLogDirBtn').addEventListener('click', () => fire('goOpenLogFolder'));
