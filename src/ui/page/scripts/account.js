/* ===== account: dock, account dialog, sign-in and skins ===== */
const AVATAR_BASE = 'https://minotar.net/helm/';

function parseObject(text) {
  const v = parseJSON(text);
  return v && typeof v === 'object' && !Array.isArray(v) ? v : null;
}

async function loadAccountInfo() {
  const fn = bound('goGetAccountInfo');
  if (fn) {
    try {
      const info = parseObject(await fn());
      if (info && info.accountType) {
        state.accountType = String(info.accountType);
        state.playerName = info.playerName ? String(info.playerName) : 'Steve';
        state.playerUUID = info.uuid ? String(info.uuid) : '';
        state.accessToken = info.accessToken ? String(info.accessToken) : '';
      }
    } catch (e) { /* the page keeps its values */ }
  }
  updateAccountUI();
}

// The head image of `size` pixels, or the initial when there is none or it fails.
function avatarInto(box, size) {
  const initial = (state.playerName.charAt(0) || 'S').toUpperCase();
  if (state.accountType === 'msa' && state.playerUUID) {
    const img = document.createElement('img');
    img.alt = '';
    // an outside head image never holds the page's load (an offline player's start)
    img.loading = 'lazy';
    img.src = AVATAR_BASE + encodeURIComponent(state.playerUUID) + '/' + size + state.skinCacheBust;
    img.addEventListener('error', () => { box.textContent = initial; });
    box.replaceChildren(img);
  } else {
    box.textContent = initial;
  }
}

function updateAccountUI() {
  const msa = state.accountType === 'msa';
  const expired = msa && state.signInExpired;
  $('adName').textContent = state.playerName;
  $('adName').title = state.playerName;
  $('adType').textContent = expired ? '登录已过期 · 请重新登录' : msa ? '正版账号 · Microsoft' : '离线账号';
  $('adType').classList.toggle('expired', expired);
  $('accountDock').setAttribute('aria-label', '管理账号（当前：' + state.playerName + '，' + $('adType').textContent + '）');
  $('adAvatar').classList.toggle('expired', expired);
  avatarInto($('adAvatar'), 96);

  const entry = el('div', 'acc-entry active');
  const avatar = el('div', 'acc-avatar');
  avatarInto(avatar, 64);
  const text = el('div', 'acc-text');
  text.append(el('span', 'acc-name', state.playerName),
    el('span', expired ? 'acc-kind expired' : 'acc-kind', expired ? '登录已过期，请重新登录' : msa ? '微软账号' : '离线账号'));
  entry.append(avatar, text, el('span', msa ? 'tag msa' : 'tag', msa ? '正版' : '离线'));
  if (msa) {
    const out = el('button', 'btn ghost sm', '退出登录');
    out.id = 'logoutBtn';
    out.addEventListener('click', logoutMicrosoft);
    entry.append(out);
  }
  const actions = el('div', 'acc-actions');
  for (const [id, title, desc, fn] of [
    ['accMsLogin', '微软正版登录', '设备代码流授权', startMicrosoftLogin],
    ['accOffline', '离线账号', '本地用户名，无需联网', promptOfflineName],
    ['accSkin', '更换皮肤', '上传 PNG 到正版账号', openSkinModal],
  ]) {
    const b = el('button', 'acc-action');
    b.id = id;
    b.append(el('b', '', title), el('span', '', desc));
    b.addEventListener('click', fn);
    actions.append(b);
  }
  const list = el('div');
  list.id = 'accountList';
  list.append(entry);
  $('accountModalBody').replaceChildren(list, el('div', 'acc-section', '添加账号'), actions);
  renderAccountList();
}

function promptOfflineName() {
  const answer = prompt('请输入离线玩家名（最多 16 字符）', state.playerName);
  if (answer === null) return;
  const name = Array.from(String(answer).trim()).slice(0, 16).join('');
  if (!name) return;
  state.playerName = name;
  state.accountType = 'offline';
  state.playerUUID = '';
  state.accessToken = '';
  state.skinCacheBust = '';
  state.signInExpired = false;
  updateAccountUI();
  // A name the launcher refuses is told, and the dock shows the account again.
  accountCall('goSetOfflineAccount', name).then(ok => { if (!ok) loadAccountInfo(); });
}

function logoutMicrosoft() {
  state.accountType = 'offline';
  state.playerUUID = '';
  state.accessToken = '';
  state.skinCacheBust = '';
  state.signInExpired = false;
  updateAccountUI();
  const fn = bound('goMicrosoftLogout');
  if (fn) Promise.resolve(fn()).then(loadAccountInfo, () => {});
}

function startMicrosoftLogin() {
  state.signInCancelled = false;
  state.deviceURL = '';
  state.loginRefusal = '';
  $('deviceCodeText').textContent = '----';
  $('deviceUrlText').textContent = '请稍候...';
  $('deviceStatus').textContent = '正在请求设备代码...';
  openModal('deviceCodeModal');
  const fn = bound('goMicrosoftLogin');
  if (!fn) { $('deviceStatus').textContent = '功能不可用'; return; }
  Promise.resolve(fn()).then(r => {
    const v = parseObject(r);
    if (v && v.error) {
      state.loginRefusal = String(v.error);
      $('deviceStatus').textContent = state.loginRefusal;
    }
  }, e => { $('deviceStatus').textContent = '请求异常：' + (e && e.message ? e.message : String(e)); });
}

function onDeviceCode(data) {
  const d = data || {};
  $('deviceCodeText').textContent = String(d.code || '----');
  state.deviceURL = String(d.url || '');
  $('deviceUrlText').textContent = state.deviceURL || '请稍候...';
  $('deviceStatus').textContent = state.loginRefusal || '等待用户在浏览器中完成登录...';
}

// The player gives up on the sign-in: the launcher stops asking the server.
function cancelSignIn() {
  state.signInCancelled = true;
  closeModal('deviceCodeModal');
  fire('goCancelSignIn');
}

function openDeviceURL(e) {
  if (e) e.preventDefault();
  if (state.deviceURL) fire('goOpenURL', state.deviceURL);
}

function copyDeviceCode() {
  const code = $('deviceCodeText').textContent;
  if (code === '----' || !navigator.clipboard) return;
  navigator.clipboard.writeText(code).then(() => alert('已复制: ' + code), () => {});
}

async function onLoginDone(data) {
  const d = data || {};
  state.loginRefusal = '';
  closeModal('deviceCodeModal');
  if (!d.success) {
    // A sign-in the player cancelled needs no message.
    if (state.signInCancelled) { state.signInCancelled = false; setStatus('已取消登录'); return; }
    alert('登录失败: ' + (d.error || '未知错误'));
    return;
  }
  state.accountType = 'msa';
  state.playerName = String(d.playerName || state.playerName);
  state.skinCacheBust = '?t=' + Date.now();
  state.signInExpired = false;
  const fn = bound('goGetAccountInfo');
  if (fn) {
    try {
      const info = parseObject(await fn());
      if (info && info.accountType) {
        state.accountType = String(info.accountType);
        if (info.playerName) state.playerName = String(info.playerName);
        state.playerUUID = info.uuid ? String(info.uuid) : '';
        if (info.accessToken) state.accessToken = String(info.accessToken);
      }
    } catch (e) { /* shown with what the event said */ }
  }
  updateAccountUI();
  alert('登录成功！欢迎 ' + d.playerName);
}

// A launch found the stored sign-in ended and could not renew it.
function onSignInExpired(message) {
  state.signInExpired = true;
  updateAccountUI();
  setStatus(String(message || '微软账号登录已过期，请重新登录'));
}

function openSkinModal() {
  if (state.accountType !== 'msa') { alert('只有正版账号才能更换皮肤，请先登录微软账号'); return; }
  state.pendingSkin = '';
  $('skinFileInput').value = '';
  const box = $('skinPreviewBox');
  box.style.backgroundImage = '';
  box.classList.remove('has-image');
  $('skinStatusText').textContent = '';
  const btn = $('skinUploadBtn');
  btn.disabled = true;
  btn.textContent = '上传皮肤';
  openModal('skinModal');
}

function onSkinFileChange() {
  const file = $('skinFileInput').files[0];
  if (!file) return;
  const status = $('skinStatusText');
  if (!/\.png$/i.test(file.name)) { status.textContent = '必须是 PNG 文件'; return; }
  if (file.size > 1048576) { status.textContent = '文件过大（建议 64 KB 以内）'; return; }
  const reader = new FileReader();
  reader.onload = () => {
    state.pendingSkin = String(reader.result);
    const box = $('skinPreviewBox');
    box.style.backgroundImage = 'url("' + state.pendingSkin + '")';
    box.classList.add('has-image');
    status.textContent = '文件已选，点击「上传皮肤」生效';
    $('skinUploadBtn').disabled = false;
  };
  reader.onerror = () => { status.textContent = '读取文件失败'; };
  reader.readAsDataURL(file);
}

async function doUploadSkin() {
  if (!state.pendingSkin) { alert('请先选择皮肤文件'); return; }
  const btn = $('skinUploadBtn'), status = $('skinStatusText');
  btn.disabled = true;
  btn.textContent = '上传中...';
  status.textContent = '正在上传到 Mojang，请稍候...';
  const again = () => { btn.disabled = false; btn.textContent = '上传皮肤'; };
  const fn = bound('goUploadSkin');
  try {
    if (!fn) throw new Error('功能不可用');
    const v = parseObject(await fn(state.pendingSkin, $('skinVariant').value));
    if (v && v.error) {
      status.textContent = '上传失败：' + v.error;
      again();
      return;
    }
  } catch (e) {
    status.textContent = '请求异常：' + (e && e.message ? e.message : String(e));
    again();
    return;
  }
  status.textContent = '上传成功！稍等几秒皮肤会在游戏里生效';
  btn.textContent = '已完成';
  setTimeout(() => closeModal('skinModal'), 2500);
  setTimeout(() => { state.skinCacheBust = '?t=' + Date.now(); updateAccountUI(); }, 3000);
}

$('deviceUrlText').addEventListener('click', openDeviceURL);
$('openBrowserBtn').addEventListener('click', openDeviceURL);
$('copyCodeBtn').addEventListener('click', copyDeviceCode);
$('cancelSignInBtn').addEventListener('click', cancelSignIn);
$('skinPickBtn').addEventListener('click', () => $('skinFileInput').click());
$('skinFileInput').addEventListener('change', onSkinFileChange);
$('skinUploadBtn').addEventListener('click', doUploadSkin);
updateAccountUI();

