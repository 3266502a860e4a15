/* ===== Java choice and extra JVM arguments: global, and a version's own ===== */
const JAVA_PATH_KEY = 'jev.javaPath';
const JVM_ARGS_KEY = 'jev.jvmArgs';

// What the start configuration carries from the settings screen.
function globalJavaPath() { return storageGet(JAVA_PATH_KEY) || ''; }
function globalJvmArgs() { return storageGet(JVM_ARGS_KEY) || ''; }

// The Javas found ({path, major, vendor, arch, source}), asked once a page load.
let javaListPromise = null;
function foundJavas() {
  if (!javaListPromise) {
    const fn = bound('goListJavas');
    javaListPromise = fn
      ? Promise.resolve(fn()).then(t => { const v = parseJSON(t); return Array.isArray(v) ? v : []; }, () => [])
      : Promise.resolve([]);
  }
  return javaListPromise;
}

const JAVA_SOURCES = { launcher: '启动器', JAVA_HOME: 'JAVA_HOME', PATH: 'PATH', system: '系统' };
function javaLabel(j) {
  return 'Java ' + j.major + (j.vendor ? ' · ' + j.vendor : '') + (j.arch ? ' · ' + j.arch : '') +
    ' （' + (JAVA_SOURCES[j.source] || j.source) + '）';
}

// A select of "automatic" and the Javas found, bound to the text field
// `input` holding the path (which also takes any other path). The Javas are
// looked for at once when `eager`, else when the select is first used.
function javaSelect(input, autoText, eager) {
  const select = el('select', 'input set-ctl java-select');
  const fill = list => {
    const options = [new Option(autoText, '')];
    for (const j of list) {
      const o = new Option(javaLabel(j), String(j.path));
      o.title = String(j.path);
      options.push(o);
    }
    if (input.value && !list.some(j => j.path === input.value)) options.push(new Option('其他：' + input.value, input.value));
    select.replaceChildren(...options);
    select.value = input.value;
  };
  fill([]);
  const load = () => foundJavas().then(fill);
  if (eager) load();
  else for (const type of ['focus', 'pointerdown']) select.addEventListener(type, load, { once: true });
  select.addEventListener('change', () => {
    input.value = select.value;
    input.dispatchEvent(new Event('change'));
  });
  return select;
}

function formRow(label, hint, ...controls) {
  const row = el('div', 'form-row');
  const text = el('div');
  text.append(el('div', 'fr-label', label), el('div', 'fr-hint', hint));
  const box = el('div', 'fr-controls');
  box.append(...controls);
  row.append(text, box);
  return row;
}

// The settings screen's Java card gains the Java and the extra JVM arguments.
function addGlobalJavaRows() {
  const card = $('setJavaDir').closest('.card');
  const path = el('input', 'input set-ctl wide');
  path.id = 'setJavaPath';
  path.type = 'text';
  path.spellcheck = false;
  path.placeholder = '自动（按版本选择）';
  path.value = globalJavaPath();
  path.addEventListener('change', () => { storageSet(JAVA_PATH_KEY, path.value.trim()); setStatus('Java 设置已保存'); });
  const select = javaSelect(path, '自动（按版本选择）');
  select.id = 'setJavaChoice';
  const args = el('textarea', 'input set-ctl wide jvm-args');
  args.id = 'setJvmArgs';
  args.rows = 2;
  args.spellcheck = false;
  args.placeholder = '例如 -XX:+UseG1GC -Dfile.encoding=UTF-8';
  args.value = globalJvmArgs();
  args.addEventListener('change', () => { storageSet(JVM_ARGS_KEY, args.value); setStatus('JVM 参数已保存'); });
  card.append(formRow('游戏 Java', '所有版本默认使用；版本可单独设置', select, path),
    formRow('额外 JVM 参数', '按空格分隔，可用引号；不能设置 -cp、主类、-Djava.library.path', args));
}

addGlobalJavaRows();
