/* ===== a version's own settings, in its detail dialog ===== */
function numberField(id, value, step) {
  const input = el('input', 'input set-ctl');
  input.id = id;
  input.type = 'number';
  input.min = '0';
  if (step) input.step = String(step);
  input.value = String(value || 0);
  return input;
}

// The leading whole number of a field, 0 when there is none.
function fieldInt(input) {
  const n = parseInt(String(input.value), 10);
  return Number.isFinite(n) && n > 0 ? n : 0;
}

// Appends the settings form of installed version `id` to the detail dialog.
async function appendVersionSettings(id) {
  const body = $('versionModalBody');
  const box = el('div', 'vs-panel');
  box.id = 'versionSettings';
  box.append(el('div', 'acc-section', '版本设置（留空或 0 表示使用全局设置）'));
  body.append(box);
  const fn = bound('goGetVersionSettings');
  let v = fn ? parseJSON(await fn(id)) : null;
  if (isErrorObject(v)) {
    box.append(el('div', 'fr-hint', '读取版本设置失败：' + v.error));
    v = null;
  }
  v = v && typeof v === 'object' ? v : {};
  if (!box.isConnected) return;
  const minMem = numberField('vsMinMem', v.minMem, 256), maxMem = numberField('vsMaxMem', v.maxMem, 512);
  const mem = el('div', 'unit-field vs-pair');
  mem.append(minMem, el('span', '', '–'), maxMem, el('span', '', 'MB'));
  const java = el('input', 'input set-ctl wide');
  java.id = 'vsJava';
  java.type = 'text';
  java.spellcheck = false;
  java.placeholder = '自动（按版本需要）';
  java.value = String(v.java || '');
  const javaChoice = javaSelect(java, '自动（按版本需要）', true);
  javaChoice.id = 'vsJavaChoice';
  const args = el('textarea', 'input set-ctl wide jvm-args');
  args.id = 'vsJvmArgs';
  args.rows = 2;
  args.spellcheck = false;
  args.value = String(v.jvmArgs || '');
  const width = numberField('vsWidth', v.width), height = numberField('vsHeight', v.height);
  const size = el('div', 'unit-field vs-pair');
  size.append(width, el('span', '', '×'), height);
  const full = el('input');
  full.id = 'vsFullscreen';
  full.type = 'checkbox';
  full.checked = !!v.fullscreen;
  const fullLabel = el('label', 'vs-check');
  fullLabel.append(full, el('span', '', '全屏'));
  size.append(fullLabel);
  const server = el('input', 'input set-ctl wide');
  server.id = 'vsServer';
  server.type = 'text';
  server.spellcheck = false;
  server.placeholder = '例如 mc.example.com:25565';
  server.value = String(v.server || '');
  const save = el('button', 'btn primary sm', '保存版本设置');
  save.id = 'vsSave';
  const status = el('span', 'fr-hint vs-status');
  status.id = 'vsStatus';
  save.addEventListener('click', async () => {
    const rec = {
      minMem: fieldInt(minMem), maxMem: fieldInt(maxMem), java: java.value.trim(), jvmArgs: args.value,
      width: fieldInt(width), height: fieldInt(height), fullscreen: full.checked, server: server.value.trim(),
    };
    const call = bound('goSaveVersionSettings');
    if (!call) { status.textContent = '功能不可用'; return; }
    let reply;
    try { reply = parseJSON(await call(id, JSON.stringify(rec))); } catch (e) { reply = { error: String(e && e.message ? e.message : e) }; }
    status.textContent = isErrorObject(reply) ? '保存失败：' + reply.error : '已保存';
    status.classList.toggle('bad', isErrorObject(reply));
    if (!isErrorObject(reply)) setStatus('版本 ' + id + ' 的设置已保存');
  });
  const foot = el('div', 'vs-foot');
  foot.append(status, save);
  box.append(formRow('内存', '最小 – 最大', mem), formRow('Java', '所选 Java 须能运行此版本', javaChoice, java),
    formRow('额外 JVM 参数', '按空格分隔，可用引号', args), formRow('窗口大小', '宽 × 高，0 为默认', size),
    formRow('进入服务器', '启动后直接加入，主机或 主机:端口', server), foot);
}
