/* ===== a failed job's 详情 and 重试 ===== */
// How each job was started: the bound call and its arguments, by job name.
const jobStarts = new Map();

function rememberStart(job, name, args) {
  if (job) jobStarts.set(String(job), { name, args });
}

// Starts the job again with the same bound call and the same arguments; false
// when this page did not start it.
function startAgain(job) {
  const start = jobStarts.get(String(job));
  const fn = start && bound(start.name);
  if (!fn) return false;
  const failed = e => setStatus('重试失败: ' + (e && e.message ? e.message : String(e)));
  setStatus('正在重试');
  try { Promise.resolve(fn(...start.args)).catch(failed); } catch (e) { failed(e); }
  return true;
}

// A failure's technical text, folded away under 详情.
function detailFold(text) {
  if (!text) return null;
  const fold = el('details', 'notice-detail');
  fold.append(el('summary', '', '详情'), el('pre', 'notice-detail-text', String(text)));
  return fold;
}

// The notice of a failed job: the player's sentence, the detail folded, 重试
// when the launcher says the same job may pass and this page started it.
function failureNotice(o, title) {
  const actions = [];
  let box = null;
  if (o.retry && jobStarts.has(String(o.job))) {
    actions.push(['重试', () => {
      if (box) box.remove();
      tidyNotices();
      startAgain(o.job);
    }]);
  }
  actions.push(SHOW_LOG);
  const message = String(o.message || '') || '未知错误';
  // an error told in its own words has nothing more behind the fold
  box = notice({ ok: false, title, message, detail: detailFold(o.detail !== message ? o.detail : ''), actions });
  return box;
}
