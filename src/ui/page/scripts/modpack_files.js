/* ===== modpacks from files: picked in the system's dialog, dropped on the window, or saved earlier in modpacks/ ===== */
const PACK_FILTER = JSON.stringify({ label: '整合包 (.mrpack, .zip)', extensions: ['mrpack', 'zip'] });
// Pieces of a dropped pack: well under the browser host's request limit once in Base64.
const PACK_PIECE = 3 * 1024 * 1024;

function isPackName(name) { return /\.(mrpack|zip)$/i.test(String(name || '')); }

async function pickModpackFile() {
  const fn = bound('goPickFile');
  if (!fn) { setStatus('功能不可用'); return; }
  let path = '';
  try { path = String(await fn(PACK_FILTER) || ''); } catch (e) { setStatus('无法打开文件选择框'); return; }
  if (path) openModpackDialog(path);
}

// The packs saved in modpacks/ (downloaded or dropped earlier), each with its install button.
async function refreshSavedModpacks() {
  const box = $('savedModpacks');
  const fn = bound('goListSavedModpacks');
  let packs = [];
  try { packs = fn ? parseJSON(await fn()) : []; } catch (e) { packs = []; }
  const list = Array.isArray(packs) ? packs.filter(p => p && typeof p === 'object' && p.path) : [];
  box.replaceChildren();
  if (!list.length) return;
  box.append(el('div', 'mp-k', '已下载的整合包'));
  for (const p of list) {
    const row = el('div', 'mp-saved-row');
    const btn = el('button', 'btn primary sm', '安装');
    btn.addEventListener('click', () => openModpackDialog(String(p.path)));
    row.append(el('span', 'mp-saved-name', String(p.file)), el('span', 'mp-saved-size', sizeText(p.size)), btn);
    box.append(row);
  }
}

function toBase64(bytes) {
  let s = '';
  for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
  return btoa(s);
}

// A dropped file has no path the page may learn: its bytes go to modpacks/ in
// pieces, and the saved pack is read and installed as a picked one would be.
async function receiveDroppedPack(file) {
  const fn = bound('goSaveModpackPiece');
  if (!fn) { setStatus('功能不可用'); return; }
  setStatus('正在读取 ' + file.name);
  try {
    let path = '';
    for (let offset = 0; ; offset += PACK_PIECE) {
      const piece = new Uint8Array(await file.slice(offset, offset + PACK_PIECE).arrayBuffer());
      const last = offset + PACK_PIECE >= file.size;
      const reply = String(await fn(file.name, offset, toBase64(piece), last ? 1 : 0));
      const answer = parseJSON(reply);
      if (isErrorObject(answer)) throw new Error(String(answer.error));
      if (last) { path = reply; break; }
    }
    setStatus('就绪');
    openModpackDialog(path);
    if (state.currentDlTab === 'modpack') refreshSavedModpacks();
  } catch (e) {
    setStatus('整合包读取失败');
    notice({ ok: false, title: '整合包读取失败', message: e && e.message ? e.message : String(e) });
  }
}

const carriesFiles = e => !!e.dataTransfer && [...e.dataTransfer.types].includes('Files');
// A file dragged anywhere over the window is the page's: the web view would otherwise open it.
window.addEventListener('dragover', e => { if (carriesFiles(e)) e.preventDefault(); });
window.addEventListener('drop', e => {
  if (!carriesFiles(e)) return;
  e.preventDefault();
  const file = [...e.dataTransfer.files].find(f => isPackName(f.name));
  if (!file) { notice({ ok: false, title: '无法安装', message: '只能拖入 .mrpack 或 .zip 整合包文件' }); return; }
  receiveDroppedPack(file);
});
$('btnPackFromFile').addEventListener('click', pickModpackFile);
