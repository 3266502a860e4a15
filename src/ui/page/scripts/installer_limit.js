/* ===== how long a Forge / NeoForge installer may run ===== */
// Kept in the page's storage (the settings file keeps its fixed keys) and
// sent with every start and install as `installerTimeout`, in seconds.
const INSTALLER_MINUTES_KEY = 'jev.installerMinutes';
const INSTALLER_MINUTES_DEFAULT = 20;

function installerMinutes() {
  const n = parseInt(storageGet(INSTALLER_MINUTES_KEY) || '', 10);
  return n >= 1 && n <= 240 ? n : INSTALLER_MINUTES_DEFAULT;
}
function installerTimeoutSeconds() { return installerMinutes() * 60; }

// The field saves itself on change; a value out of range is refused beside it.
function wireInstallerMinutes() {
  const input = $('setInstallerMinutes');
  const row = input.closest('.form-row');
  input.value = String(installerMinutes());
  input.addEventListener('change', () => {
    row.querySelectorAll('.fr-error').forEach(e => e.remove());
    const text = input.value.trim();
    const n = Number(text);
    const ok = text !== '' && Number.isInteger(n) && n >= 1 && n <= 240;
    row.classList.toggle('invalid', !ok);
    if (!ok) {
      input.setAttribute('aria-invalid', 'true');
      row.firstElementChild.append(el('div', 'fr-error', '请填写 1 到 240 之间的整数分钟数'));
      setStatus('安装器时间上限未保存');
      return;
    }
    input.removeAttribute('aria-invalid');
    storageSet(INSTALLER_MINUTES_KEY, String(n));
    setStatus('安装器时间上限已保存：' + n + ' 分钟');
  });
}

wireInstallerMinutes();
