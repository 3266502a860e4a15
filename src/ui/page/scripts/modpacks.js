/* ===== modpacks: a pack read and shown, installed as a version of its own; a version exported ===== */
// What goReadModpack answered, shown before anything is installed: the
// player names the version and ticks the optional files.
async function openModpackDialog(source, sha1) {
  const body = $('modpackModalBody'), btn = $('modpackInstallBtn');
  body.replaceChildren(el('div', 'tip', '正在读取整合包...'));
  btn.textContent = '安装';
  btn.disabled = true;
  openModal('modpackModal');
  const fn = bound('goReadModpack');
  let reply;
  try { reply = fn ? await fn(String(source), sha1 ? String(sha1) : '') : undefined; } catch (e) { reply = JSON.stringify({ error: e && e.message ? e.message : String(e) }); }
  const pack = parseJSON(reply);
  if (!pack || typeof pack !== 'object' || isErrorObject(pack)) {
    body.replaceChildren(el('div', 'tip error', '无法读取整合包: ' + (isErrorObject(pack) ? String(pack.error) : '功能不可用')));
    return;
  }
  renderModpack(pack);
}

function modpackCell(k, v) {
  const c = el('div', 'vd-cell');
  c.append(el('div', 'vd-k', k), el('div', 'vd-v', v));
  c.title = String(v);
  return c;
}

// A ticked (or not) path of the dialog, read back by ticked().
function tickRow(path, label, on) {
  const row = el('label', 'mp-opt');
  const tick = el('input');
  tick.type = 'checkbox';
  tick.checked = on;
  tick.dataset.path = path;
  row.append(tick, el('span', '', label));
  return row;
}

function ticked(on) {
  return [...document.querySelectorAll('#modpackModalBody .mp-opt input')].filter(i => i.checked === on).map(i => i.dataset.path);
}

function renderModpack(pack) {
  const list = v => (Array.isArray(v) ? v.map(String) : []);
  const optional = list(pack.optional), withheld = list(pack.withheld);
  const grid = el('div', 'detail-grid');
  const skipped = Number(pack.unsupported) || 0;
  grid.append(
    modpackCell('整合包', String(pack.name || '') + (pack.version ? ' ' + pack.version : '')),
    modpackCell('游戏版本', String(pack.gameVersion || '')),
    modpackCell('加载器', pack.loader ? pack.loader + ' ' + (pack.loaderVersion || '') : '无'),
    modpackCell('文件', (Number(pack.files) || 0) + ' 个' + (skipped ? '，' + skipped + ' 个仅用于服务端' : '')));
  const name = el('input', 'input');
  name.id = 'modpackName';
  name.value = String(pack.versionName || '');
  const nameRow = el('label', 'mp-row');
  nameRow.append(el('span', 'mp-k', '版本名称'), name);
  const parts = [grid, nameRow];
  if (optional.length) {
    const box = el('div', 'mp-optional');
    box.append(el('div', 'mp-k', '可选文件（取消勾选则不安装）'));
    for (const path of optional) box.append(tickRow(path, path, true));
    parts.push(box);
  }
  if (withheld.length) {
    parts.push(el('div', 'tip error', withheld.length + ' 个文件的作者不允许第三方下载，需到项目页面手动下载：' + withheld.join('；')));
  }
  if (pack.filesError) parts.push(el('div', 'tip error', '文件信息获取失败: ' + pack.filesError));
  $('modpackModalBody').replaceChildren(...parts);
  const btn = $('modpackInstallBtn');
  btn.disabled = false;
  btn.onclick = () => installModpack(pack);
}

function installModpack(pack) {
  const leaveOut = ticked(false);
  const name = $('modpackName').value.trim();
  const config = {
    job: startJob('install'), source: String(pack.path || ''), name, optional: leaveOut,
    installerTimeout: installerTimeoutSeconds(),
  };
  closeModal('modpackModal');
  setStatus('正在安装整合包 ' + (name || pack.name));
  updateDownloadTask('整合包 ' + (name || pack.name), 0, false, config.job);
  startCall('goInstallModpack', JSON.stringify(config), why => setStatus('整合包安装失败: ' + why));
}

// The export of an installed version: what travels in the pack is ticked here.
const EXPORT_CHOICES = [['mods', '模组 mods', true], ['config', '配置 config', true], ['resourcepacks', '资源包 resourcepacks', true],
  ['shaderpacks', '光影 shaderpacks', false], ['options.txt', '游戏设置 options.txt', false], ['saves', '存档 saves', false]];

function openExportDialog(v) {
  const id = String(v.id);
  const box = el('div', 'mp-optional');
  box.append(el('div', 'mp-k', '要放入整合包的内容（Modrinth 上有的模组只记录下载地址）'));
  for (const [path, label, on] of EXPORT_CHOICES) box.append(tickRow(path, label, on));
  $('modpackModalBody').replaceChildren(el('div', 'tip', '版本 ' + id + ' 将导出为 .mrpack 文件，保存到游戏目录的 modpacks 文件夹。'), box);
  const btn = $('modpackInstallBtn');
  btn.textContent = '导出';
  btn.disabled = false;
  btn.onclick = () => {
    const include = ticked(true);
    closeModal('modpackModal');
    setStatus('正在导出 ' + id);
    startCall('goExportModpack', JSON.stringify({ job: startJob('export'), version: id, path: '', include }), why => setStatus('导出失败: ' + why));
  };
  openModal('modpackModal');
}

// How a modpack install or an export ended: the whole message, since it says
// what was installed, skipped or missing; an installed pack becomes the selected version.
function modpackOutcome(o) {
  const install = o.kind === 'modpack';
  const what = install ? '整合包安装' : '整合包导出';
  const message = String(o.message || '') || '未知错误';
  if (o.ok) notice({ ok: true, title: what + '成功', message });
  else failureNotice(o, what + '失败');
  if (install && o.ok && o.version) {
    state.selectedVersion = String(o.version);
    state.selectedLoader = 'Vanilla';
    storageSet('jev-last-version', String(o.version));
  }
}
