/* ===== how each job ended: outcome and crash notices ===== */
// A new job's name; the notices of earlier jobs leave when it starts.
function startJob(kind) {
  clearNotices();
  state.jobCount++;
  const job = kind + '-' + Date.now().toString(36) + '-' + state.jobCount;
  state.runningJobs.add(job);
  return job;
}

function clearNotices() { $('noticeStack').replaceChildren(); }

// A success says its piece and leaves; a failure stays until it is closed.
const NOTICE_STAYS_MS = 6000;
// The newest notices shown; older ones fold into one line until asked for.
const NOTICES_SHOWN = 3;

function tidyNotices() {
  const stack = $('noticeStack');
  const boxes = [...stack.querySelectorAll('.notice')];
  const folded = stack.dataset.unfolded === 'on' ? 0 : Math.max(0, boxes.length - NOTICES_SHOWN);
  boxes.forEach((b, i) => b.classList.toggle('folded', i < folded));
  let more = stack.querySelector('.notice-more');
  if (!folded) { if (more) more.remove(); return; }
  if (!more) {
    more = el('button', 'notice-more');
    more.addEventListener('click', () => { stack.dataset.unfolded = 'on'; tidyNotices(); });
    stack.prepend(more);
  }
  more.textContent = '另有 ' + folded + ' 条较早的通知';
}

function firstLine(text) { return String(text || '').split('\n')[0]; }

function notice({ ok, icon, title, message, detail, lines, actions }) {
  const box = el('div', ok ? 'notice' : 'notice fail');
  box.setAttribute('role', ok ? 'status' : 'alert');
  const close = el('button', 'notice-x', '✕');
  close.title = '关闭';
  const leave = () => { box.remove(); tidyNotices(); };
  close.addEventListener('click', leave);
  const body = el('div', 'notice-body');
  const msg = el('div', 'notice-msg', message);
  msg.title = message;
  body.append(msg);
  if (detail) body.append(detail);
  if (lines && lines.length) body.append(el('pre', 'notice-lines', lines.join('\n')));
  if (actions && actions.length) {
    const row = el('div', 'notice-actions');
    for (const [label, run] of actions) {
      const b = el('button', 'btn sm', label);
      b.addEventListener('click', run);
      row.append(b);
    }
    body.append(row);
  }
  box.append(el('div', 'notice-ic', icon || (ok ? '✓' : '!')), el('div', 'notice-title', title), close, body);
  const stack = $('noticeStack');
  delete stack.dataset.unfolded;
  stack.append(box);
  if (ok) setTimeout(leave, NOTICE_STAYS_MS);
  tidyNotices();
  return box;
}

const SHOW_LOG = ['查看日志', () => openLogView('')];

function onOutcome(o) {
  if (!o || typeof o !== 'object') return;
  if (o.cancelled) {
    notice({ ok: true, icon: '–', title: '已取消', message: firstLine(o.message) });
    return;
  }
  if (o.kind === 'update') {
    notice({ ok: !!o.ok, title: o.ok ? '模组已更新' : '模组更新未全部完成', message: firstLine(o.message) || '未知错误', actions: o.ok ? [] : [SHOW_LOG] });
    return;
  }
  if (o.kind === 'download') {
    // a mod's dependencies follow its file in the message, one part each: downloaded, already there, not installed
    const [head, ...deps] = String(o.message || '').split('；');
    const lines = deps.length ? deps : undefined;
    notice(o.ok ? { ok: true, title: '下载成功', message: '已下载 ' + o.version, lines }
                : { ok: false, title: deps.length ? '下载未全部完成' : '下载失败', message: firstLine(head) || '未知错误', lines, actions: [SHOW_LOG] });
    return;
  }
  if (o.kind === 'modpack' || o.kind === 'export') {
    modpackOutcome(o);
    return;
  }
  const install = o.kind === 'install';
  const what = install ? '安装' : '启动';
  if (o.ok) {
    // An install names the version it produced: a loader's own version, or the game's.
    const installed = String(o.installed || o.version || '');
    const box = notice({ ok: true, title: what + '成功', message: install ? '版本 ' + installed + ' 已安装，可在主页启动' : '版本 ' + o.version + ' 的游戏进程已启动' });
    if (!install) state.outcomeNotices.set(String(o.job), box);
    if (install && installed) {
      // the listing that follows the job's onDone gives the loader
      state.selectedVersion = installed;
      state.selectedLoader = 'Vanilla';
      storageSet('jev-last-version', installed);
    }
  } else {
    notice({ ok: false, title: what + '失败', message: firstLine(o.message) || '未知错误', actions: [SHOW_LOG] });
  }
}

