/* ===== why a game failed: the crash notice's cause, and the diagnostics file ===== */
// What the page can do about a cause: the button's label and its work;
// "driver" and "openLog" have none here (advice only; 查看日志 is always there).
const CAUSE_ACTIONS = {
  javaAuto: (d, version) => ['Java 设为自动', () => setJavaAuto(version)],
  memory: () => ['调整内存', () => openMemorySetting()],
  searchMod: d => (d.subject ? ['搜索 ' + d.subject, () => searchModNamed(String(d.subject))] : null),
  repair: (d, version) => ['修复安装', () => repairVersion(version)],
};

// The cause, its advice and its action, shown above the last lines; null without one.
function causeBlock(d, version) {
  if (!d || typeof d !== 'object' || !d.title) return null;
  const box = el('div', 'notice-cause');
  box.append(el('div', 'cause-title', '可能的原因：' + String(d.title)));
  if (d.advice) box.append(el('div', 'cause-advice', String(d.advice)));
  if (Array.isArray(d.lines) && d.lines.length) box.append(el('pre', 'cause-lines', d.lines.map(String).join('\n')));
  const make = CAUSE_ACTIONS[d.action];
  const action = make ? make(d, version) : null;
  if (action) {
    const b = el('button', 'btn sm primary cause-action', action[0]);
    b.addEventListener('click', action[1]);
    box.append(b);
  }
  return box;
}

// The version's own Java choice back to automatic where versions have their
// own settings; otherwise the settings' automatic Java switch.
async function setJavaAuto(version) {
  const get = bound('goGetVersionSettings'), save = bound('goSaveVersionSettings');
  if (get && save && version) {
    let reply;
    try {
      const current = parseJSON(await get(version));
      if (current && typeof current === 'object' && !isErrorObject(current)) reply = await save(version, JSON.stringify({ ...current, java: '' }));
      else reply = JSON.stringify(current || { error: '功能不可用' });
    } catch (e) { reply = JSON.stringify({ error: e && e.message ? e.message : String(e) }); }
    if (reply === 'ok') { notice({ ok: true, title: '已设为自动', message: '版本 ' + version + ' 将使用它需要的 Java，请重新启动' }); return; }
    const err = parseJSON(reply);
    notice({ ok: false, title: '设置失败', message: isErrorObject(err) ? String(err.error) : '功能不可用' });
    return;
  }
  showPage('settings');
  const sw = $('setAutoJava');
  sw.scrollIntoView({ block: 'center' });
  sw.focus();
}

function openMemorySetting() {
  showPage('settings');
  const field = $('setDefaultMaxMem');
  field.scrollIntoView({ block: 'center' });
  field.focus();
  field.select();
}

function searchModNamed(name) {
  showPage('download');
  showDlTab('mod');
  $('searchInput').value = name;
  doSearch();
}

// Checks every file of an installed version again and fetches what is wrong.
function repairVersion(id) {
  if (!id) return;
  const cfg = baseStartConfig(id, 'Vanilla', true);
  const config = { ...cfg, javaPath: '', jvmArgs: '', repair: true, job: startJob('install') };
  setStatus('正在修复 ' + id);
  startCall('goStartGame', JSON.stringify(config), why => setStatus('修复失败: ' + why));
}

// Saves the diagnostics ZIP and says where it went.
async function exportDiagnostics(version, button) {
  const fn = bound('goExportDiagnostics');
  if (button) button.disabled = true;
  let reply;
  try { reply = fn ? await fn(version) : JSON.stringify({ error: '功能不可用' }); } catch (e) { reply = JSON.stringify({ error: e && e.message ? e.message : String(e) }); }
  if (button) button.disabled = false;
  const err = parseJSON(reply);
  if (isErrorObject(err) || typeof reply !== 'string' || !reply) {
    notice({ ok: false, title: '导出失败', message: isErrorObject(err) ? String(err.error) : '功能不可用' });
    return;
  }
  const folder = reply.replace(/[\\/][^\\/]*$/, '');
  notice({ ok: true, title: '诊断信息已导出', message: reply, actions: [['打开所在文件夹', () => fire('goOpenFolder', folder)]] });
  setStatus('诊断信息已导出');
}
