/* ===== pushed events ===== */
function onStatus(text) { setStatus(text); }
function onLog(msg) { console.log('[JEV]', msg); maybe('keepLogLine', msg); }
function onProgress(pct, name, job) {
  updateDownloadTask(name, pct, pct >= 100, job);
  if (name) setStatus(name + ' ' + pct + '%');
}
// With a job name only that job's tasks and button finish; without one, all.
function onDone(job) {
  const mine = t => !job || t.job === job;
  for (const t of state.downloadTasks.values()) if (mine(t)) { t.done = true; t.pct = 100; }
  for (const set of [state.runningJobs, state.cancelledJobs]) job ? set.delete(job) : set.clear();
  renderDlIndicator();
  if (state.dlPanelOpen) renderDlTasks();
  const launchBtn = $('launchBtn');
  if (launchBtn && (!job || job === state.launchJob)) launchBtn.disabled = false;
  const installBtn = state.installBtn;
  if (installBtn && (!job || job === state.installJob)) {
    installBtn.disabled = false;
    installBtn.replaceChildren(el('span', '', '⬇'), el('span', '', '下载并安装'));
    state.installBtn = null;
  }
  setStatus('就绪');
  screens.home.refresh();
  contentJobDone(job);
}

