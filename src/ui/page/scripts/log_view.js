/* ===== the log view ===== */
const LOG_KEEP = 500;

function keepLogLine(msg) {
  state.logLines.push(String(msg));
  if (state.logLines.length > LOG_KEEP) state.logLines.splice(0, state.logLines.length - LOG_KEEP);
  if ($('logModal').classList.contains('open')) renderLogLines();
}

function renderLogLines() {
  const box = $('logLines');
  if (!state.logLines.length) { box.replaceChildren(el('span', 'log-empty', '暂无日志')); return; }
  box.textContent = state.logLines.join('\n');
  box.scrollTop = box.scrollHeight;
}

function openLogView() {
  renderLogLines();
  openModal('logModal');
}

$('statusLogBtn').addEventListener('click', openLogView);
$('openLogDirBtn').addEventListener('click', () => fire('goOpenLogFolder'));

