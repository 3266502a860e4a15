/* ===== a version's content: mods, packs and worlds ===== */
const CONTENT_TABS = [['mods', '模组'], ['resourcepacks', '资源包'], ['shaderpacks', '光影'], ['worlds', '存档']];

// The "内容" panel of a version's detail: filled once the listing answers.
function contentPanel(versionId) {
  const box = el('div', 'ct-panel');
  box.dataset.version = versionId;
  const head = el('div', 'ct-head');
  head.append(el('div', 'ct-title', '内容'));
  const check = el('button', 'btn sm', '检查更新');
  check.id = 'ctCheckUpdates';
  check.addEventListener('click', () => checkModUpdates(versionId, check));
  head.append(check);
  const tabs = el('div', 'ct-tabs');
  const body = el('div', 'ct-body');
  body.append(el('div', 'tip', '正在读取…'));
  box.append(head, tabs, body);
  state.contentView = { versionId, tab: 'mods', data: null, updates: new Map(), tabs, body };
  loadContent(versionId);
  return box;
}

async function loadContent(versionId) {
  const view = state.contentView;
  const fn = bound('goListContent');
  if (!view || !fn) return;
  let data;
  try { data = parseJSON(await fn(versionId)); } catch (e) { data = { error: String(e && e.message || e) }; }
  if (state.contentView !== view) return;
  if (!data || typeof data !== 'object' || isErrorObject(data)) {
    view.body.replaceChildren(el('div', 'tip error', '读取失败: ' + (data && data.error || '未知错误')));
    return;
  }
  view.data = data;
  renderContent();
}

function renderContent() {
  const view = state.contentView;
  if (!view || !view.data) return;
  view.tabs.replaceChildren(...CONTENT_TABS.map(([key, label]) => {
    const list = Array.isArray(view.data[key]) ? view.data[key] : [];
    const b = el('button', key === view.tab ? 'ct-tab active' : 'ct-tab', label + ' ' + list.length);
    b.dataset.tab = key;
    b.addEventListener('click', () => { view.tab = key; renderContent(); });
    return b;
  }));
  const list = Array.isArray(view.data[view.tab]) ? view.data[view.tab] : [];
  if (!list.length) { view.body.replaceChildren(el('div', 'tip', '这里还没有内容')); return; }
  const rows = view.tab === 'mods' ? list.map(modRow)
             : view.tab === 'worlds' ? list.map(worldRow)
             : list.map(name => packRow(view.tab, String(name)));
  if (view.tab === 'mods' && view.updates.size) {
    const all = el('button', 'btn primary sm', '全部更新（' + view.updates.size + '）');
    all.id = 'ctUpdateAll';
    all.addEventListener('click', () => updateMods([...view.updates.keys()]));
    rows.unshift(all);
  }
  view.body.replaceChildren(...rows);
}

function modRow(m) {
  const row = el('div', m.enabled ? 'ct-row' : 'ct-row off');
  row.dataset.file = String(m.file);
  const icon = el('div', 'ct-icon');
  if (typeof m.icon === 'string' && m.icon.startsWith('data:image/')) {
    const img = el('img');
    img.src = m.icon;
    img.alt = '';
    icon.append(img);
  } else {
    icon.textContent = String(m.name || m.file).slice(0, 1).toUpperCase();
  }
  const text = el('div', 'ct-text');
  const name = el('div', 'ct-name', m.name || m.file);
  if (m.version) name.append(el('small', '', ' ' + m.version));
  text.append(name);
  const sub = el('div', 'ct-sub', m.description || m.file);
  sub.title = String(m.file);
  text.append(sub);
  const tags = el('div', 'ct-tags');
  if (m.loader) tags.append(el('span', 'tag loader-tag ' + String(m.loader).toLowerCase(), m.loader));
  if (m.otherLoader) tags.append(el('span', 'tag ct-warn', '非本版本加载器'));
  const upd = state.contentView.updates.get(String(m.file));
  if (upd) {
    const u = el('button', 'btn sm', '更新到 ' + (upd.version || upd.filename));
    u.addEventListener('click', () => updateMods([String(m.file)]));
    tags.append(u);
  }
  const sw = el('input', 'ct-switch');
  sw.type = 'checkbox';
  sw.checked = !!m.enabled;
  sw.title = m.enabled ? '已启用' : '已禁用';
  sw.addEventListener('change', () => setModEnabled(String(m.file), sw.checked));
  const del = el('button', 'btn sm danger', '删除');
  del.addEventListener('click', () => deleteContent('mods', String(m.file), m.name || m.file));
  row.append(icon, text, tags, sw, del);
  return row;
}

function packRow(kind, name) {
  const row = el('div', 'ct-row');
  row.dataset.file = name;
  const text = el('div', 'ct-text');
  text.append(el('div', 'ct-name', name));
  const del = el('button', 'btn sm danger', '删除');
  del.addEventListener('click', () => deleteContent(kind, name, name));
  row.append(el('div', 'ct-icon', kind === 'shaderpacks' ? '光' : '资'), text, del);
  return row;
}

function worldRow(w) {
  const row = el('div', 'ct-row world');
  const text = el('div', 'ct-text');
  text.append(el('div', 'ct-name', w.name || w.folder));
  const packs = Array.isArray(w.datapacks) ? w.datapacks : [];
  text.append(el('div', 'ct-sub', packs.length ? '数据包: ' + packs.length + ' 个' : '没有数据包'));
  for (const p of packs) {
    const line = el('div', 'ct-pack', String(p));
    const del = el('button', 'btn sm danger', '删除');
    del.addEventListener('click', () => deleteContent('datapacks', String(w.folder) + '/' + String(p), String(p)));
    line.append(del);
    text.append(line);
  }
  row.append(el('div', 'ct-icon', '存'), text);
  return row;
}

async function contentCall(name, ...args) {
  const fn = bound(name);
  if (!fn) return { error: '功能不可用' };
  try {
    const r = await fn(...args);
    return r === 'ok' ? null : (parseJSON(r) || { error: String(r) });
  } catch (e) { return { error: String(e && e.message || e) }; }
}

async function setModEnabled(file, enabled) {
  const view = state.contentView;
  const err = await contentCall('goSetModEnabled', view.versionId, file, enabled ? 1 : 0);
  if (err) notice({ ok: false, title: enabled ? '启用失败' : '禁用失败', message: firstLine(err.error) });
  view.updates.clear();
  loadContent(view.versionId);
}

async function deleteContent(kind, file, label) {
  const view = state.contentView;
  if (!confirm('确定删除 ' + label + '？此操作无法撤销。')) return;
  const err = await contentCall('goDeleteContent', view.versionId, kind, file);
  if (err) notice({ ok: false, title: '删除失败', message: firstLine(err.error) });
  loadContent(view.versionId);
}

function checkModUpdates(versionId, btn) {
  const job = 'modcheck-' + Date.now().toString(36) + '-' + (++state.jobCount);
  state.contentView.checkJob = job;
  btn.disabled = true;
  btn.textContent = '正在检查…';
  startCall('goCheckModUpdates', JSON.stringify({ job, version: versionId }), reason => {
    btn.disabled = false;
    btn.textContent = '检查更新';
    notice({ ok: false, title: '检查更新失败', message: reason });
  });
}

function onModUpdates(job, updates) {
  const view = state.contentView;
  if (!view || view.checkJob !== job) return;
  const btn = $('ctCheckUpdates');
  if (btn) { btn.disabled = false; btn.textContent = '检查更新'; }
  if (isErrorObject(updates)) { notice({ ok: false, title: '检查更新失败', message: firstLine(updates.error) }); return; }
  view.updates = new Map((Array.isArray(updates) ? updates : []).map(u => [String(u.file), u]));
  notice({ ok: true, title: '检查完成', message: view.updates.size ? view.updates.size + ' 个模组有新版本' : '所有模组都是最新的' });
  view.tab = 'mods';
  renderContent();
}

function updateMods(files) {
  const view = state.contentView;
  const job = 'modupdate-' + Date.now().toString(36) + '-' + (++state.jobCount);
  view.updateJob = job;
  for (const f of files) updateDownloadTask('更新 ' + f, 0, false, job);
  startCall('goUpdateMods', JSON.stringify({ job, version: view.versionId, files }), reason =>
    notice({ ok: false, title: '更新失败', message: reason }));
}

// After an update job: the listing again, without the updates it applied.
function contentJobDone(job) {
  const view = state.contentView;
  if (view && job && job === view.updateJob) {
    view.updates.clear();
    loadContent(view.versionId);
  }
}
