/* ===== how each job ended: outcome and crash notices ===== */
// A new job's name; the notices of earlier jobs leave when it starts.
function startJob(kind) {
  clearNotices();
  state.jobCount++;
  return kind + '-' + Date.now().toString(36) + '-' + state.jobCount;
}

function clearNotices() { $('noticeStack').replaceChildren(); }

function firstLine(text) { return String(text || '').split('\n')[0]; }

function notice({ ok, title, message, lines, actions }) {
  const box = el('div', ok ? 'notice' : 'notice fail');
  box.setAttribute('role', ok ? 'status' : 'alert');
  const close = el('button', 'notice-x', '✕');
  close.title = '关闭';
  close.addEventListener('click', () => box.remove());
  const body = el('div', 'notice-body');
  const msg = el('div', 'notice-msg', message);
  msg.title = message;
  body.append(msg);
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
  box.append(el('div', 'notice-ic', ok ? '✓' : '!'), el('div', 'notice-title', title), close, body);
  $('noticeStack').append(box);
  return box;
}

const SHOW_LOG = ['查看日志', () => openLogView()];

function onOutcome(o) {
  if (!o || typeof o !== 'object') return;
  if (o.kind === 'download') {
    notice(o.ok ? { ok: true, title: '下载成功', message: '已下载 ' + o.version }
                : { ok: false, title: '下载失败', message: firstLine(o.message) || '未知错误', actions: [SHOW_LOG] });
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
    notice({ ok: true, title: what + '成功', message: install ? '版本 ' + installed + ' 已安装，可在主页启动' : '版本 ' + o.version + ' 的游戏进程已启动' });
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

