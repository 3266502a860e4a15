/* ===== account list: every account, switching, removing ===== */
// The accounts as goListAccounts gives them: {id, type, name, uuid, active, expiresAt}, never a token.
state.accounts = state.accounts || [];

async function loadAccountList() {
  const fn = bound('goListAccounts');
  if (!fn) return;
  try {
    const list = parseJSON(await fn());
    if (Array.isArray(list)) state.accounts = list;
  } catch (e) { /* the list stays as it was */ }
  renderAccountList();
}

// The account's head, or its initial when there is none or it fails.
function accountHead(box, acc, size) {
  const initial = (String(acc.name || '').charAt(0) || 'S').toUpperCase();
  box.textContent = initial;
  if (acc.type !== 'msa' || !acc.uuid) return;
  const img = document.createElement('img');
  img.alt = '';
  // an outside head image never holds the page's load (an offline player's start)
  img.loading = 'lazy';
  img.src = AVATAR_BASE + encodeURIComponent(String(acc.uuid)) + '/' + size;
  img.addEventListener('error', () => { box.textContent = initial; });
  box.replaceChildren(img);
}

// Whether `acc` is the account the dock shows.
function isShownAccount(acc) {
  if (acc.type !== state.accountType) return false;
  return acc.type === 'msa' ? acc.uuid === state.playerUUID : acc.name === state.playerName;
}

// Fills #accountList after the shown account's entry (drawn by
// updateAccountUI) with every other account: switched to in one click,
// removed after a confirmation.
function renderAccountList() {
  const list = $('accountList');
  if (!list) return;
  const shown = list.querySelector('.acc-entry.active');
  const others = (state.accounts || []).filter(acc => !isShownAccount(acc)).map(acc => {
    const msa = acc.type === 'msa';
    const row = el('div', 'acc-entry acc-row');
    row.dataset.id = String(acc.id);
    const head = el('div', 'acc-avatar');
    accountHead(head, acc, 64);
    const text = el('div', 'acc-text');
    text.append(el('span', 'acc-name', String(acc.name || '')), el('span', 'acc-kind', msa ? '微软账号' : '离线账号'));
    const use = el('button', 'btn sm acc-use', '切换');
    use.title = '切换到 ' + acc.name;
    use.addEventListener('click', () => switchAccount(acc));
    const remove = el('button', 'btn ghost sm acc-remove', '删除');
    remove.title = '删除账号 ' + acc.name;
    remove.addEventListener('click', () => removeAccount(acc));
    row.append(head, text, el('span', msa ? 'tag msa' : 'tag', msa ? '正版' : '离线'), use, remove);
    return row;
  });
  const current = (state.accounts || []).find(isShownAccount);
  if (shown && current && current.type !== 'msa' && others.length && !shown.querySelector('.acc-remove')) {
    const remove = el('button', 'btn ghost sm acc-remove', '删除');
    remove.title = '删除账号 ' + current.name;
    remove.addEventListener('click', () => removeAccount(current));
    shown.append(remove);
  }
  list.replaceChildren(...(shown ? [shown] : []), ...others);
}

// Answers "ok" or an error object; the error is shown, false returned.
async function accountCall(name, arg) {
  const fn = bound(name);
  if (!fn) { alert('功能不可用'); return false; }
  try {
    const v = parseJSON(await fn(arg));
    if (isErrorObject(v)) { alert(String(v.error)); return false; }
  } catch (e) {
    alert('请求异常：' + (e && e.message ? e.message : String(e)));
    return false;
  }
  return true;
}

async function switchAccount(acc) {
  if (await accountCall('goSwitchAccount', String(acc.id))) setStatus('已切换到账号 ' + acc.name);
}

async function removeAccount(acc) {
  if (!confirm('确定删除账号「' + acc.name + '」吗？' + (acc.type === 'msa' ? '再次使用需要重新登录微软账号。' : ''))) return;
  if (await accountCall('goRemoveAccount', String(acc.id))) {
    setStatus('已删除账号 ' + acc.name);
    loadAccountList();
  }
}

// The active account changed (switched, added, removed, signed in again).
function onAccountChanged(acc) {
  state.signInExpired = false;
  state.skinCacheBust = '';
  if (acc && typeof acc === 'object') {
    state.accountType = String(acc.type || 'offline');
    state.playerName = String(acc.name || 'Steve');
    state.playerUUID = String(acc.uuid || '');
    state.accessToken = '';
  }
  // The start configuration's token comes from the account info.
  loadAccountInfo();
  loadAccountList();
}

$('accountDock').addEventListener('click', loadAccountList);
loadAccountList();
