/* ===== download indicator and task panel ===== */
const RING_C = 2 * Math.PI * 25;
const ACTIVE_MS = 5000, STALL_MS = 15000, FORGET_MS = 30000;

// Labels that differ only in a running count ("资源 12/3800", "资源 13/3800")
// belong to one task; the count would otherwise make a task per event.
function taskKey(name) { return name.replace(/\d+\/(\d+)/g, '#/$1'); }

function updateDownloadTask(name, pct, finished, job) {
  if (name === undefined || name === null || name === '') return;
  name = String(name);
  const p = Math.max(0, Math.min(100, Math.round(num(pct, 0))));
  state.downloadTasks.set(taskKey(name), { name, pct: p, time: Date.now(), done: !!finished, job: job || '' });
  renderDlIndicator();
  if (state.dlPanelOpen) renderDlTasks();
}

function renderDlIndicator() {
  const ind = $('dlIndicator');
  if (!state.downloadTasks.size) { ind.classList.remove('show', 'busy'); return; }
  ind.classList.add('show');
  const now = Date.now();
  let activeSum = 0, active = 0, done = 0;
  for (const t of state.downloadTasks.values()) {
    if (t.done) done++;
    else if (now - t.time < ACTIVE_MS) { active++; activeSum += t.pct; }
  }
  const pct = active ? Math.round(activeSum / active) : (done ? 100 : 0);
  const bar = $('dlRingBar');
  bar.style.strokeDasharray = String(RING_C);
  bar.style.strokeDashoffset = String(RING_C - pct / 100 * RING_C);
  $('dlIndicatorPct').textContent = pct + '%';
  const count = active + done, badge = $('dlIndicatorCount');
  badge.textContent = String(count);
  badge.classList.toggle('show', count > 1);
  ind.classList.toggle('busy', active > 0);
}

function renderDlTasks() {
  const body = $('dlPanelBody');
  const tasks = [...state.downloadTasks.values()].sort((a, b) => (a.done - b.done) || (b.time - a.time));
  if (!tasks.length) { body.replaceChildren(el('div', 'dl-empty', '暂无进行中的任务')); return; }
  // A job still running can be cancelled from its newest row, whether or not
  // that row's own file has finished (an installer runs after every download).
  const offered = new Set();
  body.replaceChildren(...tasks.map(t => {
    const row = el('div', t.done ? 'dl-task done' : 'dl-task');
    const name = el('div', 'dl-task-name', t.name);
    name.title = t.name;
    const meta = el('div', 'dl-task-meta');
    meta.append(el('span', 'st', t.done ? '已完成' : '进行中'), el('span', '', t.pct + '%'));
    if (t.job && state.runningJobs.has(t.job) && !offered.has(t.job)) {
      offered.add(t.job);
      if (state.cancelledJobs.has(t.job)) {
        meta.append(el('span', 'dl-task-stopping', '正在取消…'));
      } else {
        const cancel = el('button', 'dl-task-cancel', '取消');
        cancel.title = '取消这个任务';
        cancel.addEventListener('click', () => cancelJob(t.job));
        meta.append(cancel);
      }
    }
    const bar = el('div', 'dl-task-bar'), fill = el('i');
    fill.style.width = t.pct + '%';
    bar.append(fill);
    row.append(name, meta, bar);
    return row;
  }));
}

// Asks the launcher to stop a job; its outcome then says it was cancelled.
async function cancelJob(job) {
  state.cancelledJobs.add(job);
  renderDlTasks();
  const fn = bound('goCancelJob');
  const answer = fn ? parseJSON(await fn(job)) : { error: '功能不可用' };
  if (isErrorObject(answer)) {
    state.cancelledJobs.delete(job);
    setStatus('无法取消: ' + answer.error);
    renderDlTasks();
  }
}

function toggleDlPanel() {
  state.dlPanelOpen = !state.dlPanelOpen;
  $('dlPanel').classList.toggle('open', state.dlPanelOpen);
  if (state.dlPanelOpen) renderDlTasks();
}

function clearDoneTasks() {
  for (const [k, t] of state.downloadTasks) if (t.done) state.downloadTasks.delete(k);
  renderDlIndicator();
  renderDlTasks();
}

// Forgets old finished tasks and gives up on tasks that stopped reporting.
function sweepDownloadTasks() {
  const now = Date.now();
  let changed = false;
  for (const [k, t] of state.downloadTasks) {
    if (t.done && now - t.time > FORGET_MS) { state.downloadTasks.delete(k); changed = true; }
    else if (!t.done && now - t.time > STALL_MS) { t.done = true; t.pct = 100; changed = true; }
  }
  if (changed || state.downloadTasks.size) {
    renderDlIndicator();
    if (state.dlPanelOpen) renderDlTasks();
  }
}

