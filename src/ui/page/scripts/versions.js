/* ===== installed versions: home and versions screens ===== */
const VERSION_GRIDS = ['homeVersions', 'versionsList'];

async function refreshInstalled() {
  let list = [];
  const fn = bound('goListInstalledVersions');
  if (fn) {
    try {
      const v = parseJSON(await fn());
      if (Array.isArray(v)) list = v.filter(x => x && typeof x === 'object');
    } catch (e) { list = []; }
  }
  state.installedVersions = list;
  renderInstalled();
  if (state.selectedVersion && !state.installedVersions.some(v => v.id === state.selectedVersion)) state.selectedVersion = '';
  if (!state.selectedVersion) {
    const last = state.installedVersions.find(v => v.id === storageGet('jev-last-version'));
    if (last) { state.selectedVersion = last.id; state.selectedLoader = loaderOf(last); }
  } else {
    state.selectedLoader = loaderOf(state.installedVersions.find(v => v.id === state.selectedVersion));
  }
  markSelectedCards();
  updateHero();
  markInstalledLoaders();
  markInstalledRows();
}

function loaderOf(v) { return v && v.loader ? String(v.loader) : 'Vanilla'; }
// The name the page shows for a loader: the game without one is 原版.
function loaderName(loader) { return loader === 'Vanilla' ? '原版' : loader; }
// What the page calls the kinds of game version the manifest names.
const VERSION_TYPES = { release: '正式版', snapshot: '快照', old_beta: '远古 Beta', old_alpha: '远古 Alpha' };
function versionTypeName(type) { return VERSION_TYPES[type || 'release'] || String(type); }
// The game version an installed version plays (its own id when the listing does not say).
function gameVersionOf(v) { return v && v.gameVersion ? String(v.gameVersion) : String(v ? v.id : ''); }
function loaderVersionOf(v) { return v && v.loaderVersion ? String(v.loaderVersion) : ''; }
// "Forge 47.2.0"; the loader's name alone when its version is unknown.
function loaderText(v) {
  const loader = loaderOf(v), lv = loaderVersionOf(v);
  return lv && loader !== 'Vanilla' ? loader + ' ' + lv : loaderName(loader);
}
// How the page names an installed version: "1.20.1 · Forge 47.2.0", or the id
// of a version without a loader.
function versionLabel(v) {
  return loaderOf(v) === 'Vanilla' ? String(v.id) : gameVersionOf(v) + ' · ' + loaderText(v);
}
// What a card shows under the name: the id when the name is not the id, else the date.
function versionSubline(v) { return String(v.id) !== versionLabel(v) ? String(v.id) : installedDate(v); }
// The large letters of a version's tile: its game version up to the first dot.
function versionMajor(v) { const g = gameVersionOf(v); return g.split('.')[0] || g; }

function versionCard(v) {
  const card = el('div', 'ver-card');
  card.dataset.id = String(v.id);
  const id = String(v.id), label = versionLabel(v);
  const major = versionMajor(v), loader = loaderOf(v);
  // a loader version's tile shows its loader; the game's, its major version
  const icon = loader === 'Vanilla' ? el('div', 'vc-ic', major.length > 3 ? major.slice(0, 2) : major)
                                    : el('div', 'vc-ic ' + loader.toLowerCase(), loader.slice(0, 1));
  const text = el('div', 'vc-text');
  text.append(el('div', 'vc-id', label), el('div', 'vc-date', versionSubline(v)));
  card.append(icon, text, el('span', 'tag loader-tag ' + loader.toLowerCase(), loaderName(loader)));
  card.title = id === label ? id : label + '\n' + id;
  card.tabIndex = 0;
  card.setAttribute('role', 'button');
  card.addEventListener('keydown', e => {
    if (e.key !== 'Enter' && e.key !== ' ') return;
    e.preventDefault();
    if (e.key === 'Enter' && state.selectedVersion === id) launchGame();
    else selectVersion(id, loader);
  });
  card.addEventListener('click', e => {
    if (e.detail > 1 || state.selectTimer) return;
    state.selectTimer = setTimeout(() => {
      state.selectTimer = null;
      selectVersion(id, loader);
    }, 220);
  });
  card.addEventListener('dblclick', () => {
    clearTimeout(state.selectTimer);
    state.selectTimer = null;
    openVersionDetail(v);
  });
  return card;
}

// The installed versions under the game version each plays, newest game first
// (by the manifest's date, else the game's own JSON's); the game itself leads
// its group, its loader versions follow in listing order.
function versionGroups(list) {
  const groups = new Map();
  for (const v of list) {
    const game = gameVersionOf(v);
    if (!groups.has(game)) groups.set(game, []);
    groups.get(game).push(v);
  }
  const dated = [...groups].map(([game, vs]) => {
    vs.sort((a, b) => (loaderOf(a) !== 'Vanilla') - (loaderOf(b) !== 'Vanilla'));
    const own = vs.find(v => String(v.id) === game) || vs[0];
    return { game, versions: vs, time: String(state.manifestTimes.get(game) || own.releaseTime || '') };
  });
  return dated.sort((a, b) => (a.time < b.time) - (a.time > b.time));
}

function renderInstalled() {
  const groups = versionGroups(state.installedVersions);
  for (const gid of VERSION_GRIDS) {
    const grid = $(gid);
    if (!state.installedVersions.length) {
      grid.replaceChildren(el('div', 'tip ver-empty', '还没有已安装的游戏版本'));
      continue;
    }
    const items = [];
    for (const g of groups) {
      const head = el('div', 'ver-group-head', g.game);
      head.dataset.game = g.game;
      head.append(el('small', '', g.versions.length + ' 个版本'));
      items.push(head, ...g.versions.map(versionCard));
    }
    grid.replaceChildren(...items);
  }
  $('homeCount').textContent = String(state.installedVersions.length);
}

function markSelectedCards() {
  for (const gid of VERSION_GRIDS) {
    $(gid).querySelectorAll('.ver-card').forEach(c => c.classList.toggle('selected', !!state.selectedVersion && c.dataset.id === state.selectedVersion));
  }
}

function selectVersion(id, loader) {
  state.selectedVersion = id;
  state.selectedLoader = loader || 'Vanilla';
  storageSet('jev-last-version', id);
  markSelectedCards();
  updateHero();
}

function updateHero() {
  const v = state.selectedVersion ? state.installedVersions.find(x => x.id === state.selectedVersion) : null;
  if (!state.selectedVersion) {
    $('heroName').textContent = '未选择版本';
    $('heroDesc').textContent = '请到「下载安装」页安装一个游戏版本';
  } else if (v) {
    $('heroName').textContent = versionLabel(v);
    $('heroDesc').textContent = ['已安装', String(v.id) !== versionLabel(v) ? String(v.id) : '', installedDate(v)].filter(Boolean).join(' · ');
  } else {
    $('heroName').textContent = state.selectedVersion + '（未安装）';
    $('heroDesc').textContent = '请先到「下载安装」页安装该版本';
  }
  $('heroName').title = $('heroName').textContent;
  const mem = memSetting('defaultMaxMem', 2048) + ' MB';
  $('launchMem').textContent = mem;
  $('memAlloc').textContent = mem;
  const dir = settingValue('gameDir');
  if (dir) {
    $('launchDir').textContent = String(dir);
    $('launchDir').title = String(dir);
  }
  maybe('renderRunning');
}

function openVersionDetail(v) {
  const id = String(v.id), loader = loaderOf(v), label = versionLabel(v);
  const head = el('div', 'vd-head');
  const info = el('div');
  info.style.minWidth = '0';
  const title = el('div', 'vd-title', label);
  title.title = label;
  info.append(title, el('div', 'vd-sub', id !== label ? '已安装 · ' + id : '已安装'));
  const major = versionMajor(v);
  head.append(el('div', major.length > 3 ? 'vd-tile long' : 'vd-tile', major), info);
  const grid = el('div', 'detail-grid');
  const cells = [['游戏版本', gameVersionOf(v)], ['加载器', loaderText(v)], ['发布时间', installedDate(v) || '未知'], ['类型', versionTypeName(v.type)]];
  for (const [k, val] of cells) {
    const c = el('div', 'vd-cell');
    c.append(el('div', 'vd-k', k), el('div', 'vd-v', val));
    grid.append(c);
  }
  $('versionModalBody').replaceChildren(head, grid, contentPanel(id));
  appendVersionSettings(id);
  const btn = $('launchFromModal');
  btn.hidden = false;
  btn.onclick = () => {
    selectVersion(id, loader);
    closeModal('versionModal');
    launchGame();
  };
  const folder = $('openFolderFromModal');
  folder.hidden = false;
  folder.onclick = () => openVersionFolder(id);
  const repair = $('repairFromModal');
  repair.hidden = false;
  repair.onclick = () => {
    closeModal('versionModal');
    maybe('repairVersion', id);
  };
  const exp = $('exportFromModal');
  exp.hidden = false;
  exp.onclick = () => {
    closeModal('versionModal');
    openExportDialog(v);
  };
  const del = $('deleteFromModal');
  del.hidden = false;
  del.onclick = () => {
    closeModal('versionModal');
    confirmDeleteVersion(v);
  };
  $('versionModalTitle').textContent = '版本详情';
  openModal('versionModal');
}

/* ===== a version's folder: opening and deleting it ===== */
function isolatedPlay() { return settingValue('defaultIsolate') !== false; }

// The installed versions that name `id` as the game version they play: its
// loader versions, which cannot start without it.
function heirsOf(id) { return state.installedVersions.filter(v => String(v.id) !== id && gameVersionOf(v) === id); }

async function openVersionFolder(id) {
  const fn = bound('goOpenVersionFolder');
  let reply;
  try { reply = fn ? await fn(id) : undefined; } catch (e) { reply = JSON.stringify({ error: e && e.message ? e.message : String(e) }); }
  if (reply === 'ok') { setStatus('已打开版本文件夹 ' + id); return; }
  const v = parseJSON(reply);
  notice({ ok: false, title: '打开文件夹失败', message: isErrorObject(v) ? String(v.error) : '功能不可用' });
}

// The confirmation names what goes; a running version, or one that loader
// versions inherit from, is refused here with the reason.
function confirmDeleteVersion(v) {
  const id = String(v.id), label = versionLabel(v);
  const name = el('b', '', id === label ? id : label + '（' + id + '）');
  const lead = el('div', 'del-lead');
  const list = el('ul', 'del-list');
  const parts = [lead];
  const btn = $('deleteConfirmBtn');
  const heirs = heirsOf(id);
  let refused = true;
  if (isRunning(id)) {
    lead.append('版本 ', name, ' 正在运行，请先关闭游戏再删除。');
  } else if (heirs.length) {
    lead.append('不能删除 ', name, '：以下版本继承自它，删除后它们将无法启动。请先删除这些版本：');
    for (const h of heirs) list.append(el('li', '', versionLabel(h) + '（' + h.id + '）'));
    parts.push(list);
  } else {
    refused = false;
    lead.append('确定要删除 ', name, ' 吗？以下内容将被永久删除：');
    const folder = el('li', '', '版本文件夹 ');
    folder.append(el('code', '', 'versions/' + id + '/'), '（游戏文件与版本设置）');
    list.append(folder);
    if (isolatedPlay()) {
      list.append(el('li', '', '该版本独立的存档（saves）中的所有世界'), el('li', '', '该版本独立的模组（mods）与配置（config）'));
    }
    parts.push(list, el('div', 'del-warn', isolatedPlay() ? '此操作无法撤销。' : '版本隔离未开启：公共游戏目录中的存档与模组不会被删除。此操作无法撤销。'));
  }
  btn.hidden = refused;
  btn.onclick = refused ? null : () => deleteVersion(v);
  $('deleteModalBody').replaceChildren(...parts);
  openModal('deleteModal');
}

async function deleteVersion(v) {
  const id = String(v.id), label = versionLabel(v);
  closeModal('deleteModal');
  clearNotices();
  const fn = bound('goDeleteVersion');
  let reply;
  try { reply = fn ? await fn(id) : undefined; } catch (e) { reply = JSON.stringify({ error: e && e.message ? e.message : String(e) }); }
  if (reply === 'ok') {
    notice({ ok: true, title: '删除成功', message: '已删除版本 ' + (id === label ? id : label + '（' + id + '）') });
    if (storageGet('jev-last-version') === id) storageRemove('jev-last-version');
    setStatus('已删除版本 ' + id);
  } else {
    const err = parseJSON(reply);
    const why = isErrorObject(err) ? String(err.error) : '功能不可用';
    notice({ ok: false, title: '删除失败', message: why });
    setStatus('删除失败');
  }
  await refreshInstalled();
}

// The start configuration shared by launching and installing.
function baseStartConfig(version, loader, installOnly) {
  return {
    version, loader,
    player: state.playerName,
    isolate: settingValue('defaultIsolate') !== false,
    maxMem: memSetting('defaultMaxMem', 2048),
    minMem: memSetting('defaultMinMem', 512),
    gameDir: settingValue('gameDir') || '',
    uuid: state.playerUUID,
    accessToken: state.accessToken,
    accountType: state.accountType,
    installOnly,
    installerTimeout: installerTimeoutSeconds(),
  };
}

// `again` (true only from the confirmation) starts a version that runs already.
function launchGame(again) {
  if (!state.selectedVersion) { alert('请先到「下载安装」页安装一个游戏版本'); return; }
  if (!state.installedVersions.some(v => v.id === state.selectedVersion)) { alert('版本 ' + state.selectedVersion + ' 尚未安装'); return; }
  again = again === true;
  if (!again && isRunning(state.selectedVersion)) { confirmSecondStart(state.selectedVersion); return; }
  const cfg = baseStartConfig(state.selectedVersion, state.selectedLoader, false);
  const config = {
    version: cfg.version, loader: cfg.loader, player: cfg.player, isolate: cfg.isolate,
    maxMem: cfg.maxMem, minMem: cfg.minMem, javaPath: globalJavaPath(), gameDir: cfg.gameDir, jvmArgs: globalJvmArgs(),
    uuid: cfg.uuid, accessToken: cfg.accessToken, accountType: cfg.accountType, installOnly: false,
    installerTimeout: cfg.installerTimeout, job: startJob('launch'),
  };
  if (again) config.again = true;
  state.launchJob = config.job;
  const btn = $('launchBtn');
  btn.disabled = true;
  setStatus('准备启动 ' + state.selectedVersion);
  startCall('goStartGame', JSON.stringify(config), why => {
    btn.disabled = false;
    setStatus('启动失败: ' + why);
  });
}

