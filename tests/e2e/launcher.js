// Where the page under test comes from. With JEV_LAUNCHER set (CTest sets it to the
// built program) the real launcher runs from a copy in a temporary directory, so that
// everything it writes beside itself lands there, and serves its page and bound
// functions to the browser. Without it the tests open the page file itself, where the
// bound functions are absent and the page must cope.
'use strict';
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawn } = require('node:child_process');
const { pathToFileURL } = require('node:url');

const PAGE = process.env.JEV_PAGE || path.resolve(__dirname, '../../build/generated/index.html');
const HOST_LINE = /\[JEV\] browser host: (http:\/\/127\.0\.0\.1:\d+\/\?token=[0-9a-f]+)/;
const START_TIMEOUT_MS = 20000;

async function startLauncher() {
  const program = process.env.JEV_LAUNCHER;
  if (!program) return { url: pathToFileURL(PAGE).href, stop: async () => {} };

  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'jev-page-'));
  const exe = path.join(dir, 'jev-launcher');
  fs.copyFileSync(program, exe);
  fs.chmodSync(exe, 0o755);
  const env = { ...process.env, JEV_HOST: 'browser' };
  delete env.JEV_BROWSER_PORT;
  const child = spawn(exe, [], { cwd: dir, env, stdio: 'ignore' });
  const exited = new Promise(resolve => child.once('exit', (code, signal) => resolve(signal || code)));
  const log = path.join(dir, 'jev-launcher.log');
  const readLog = () => { try { return fs.readFileSync(log, 'utf8'); } catch { return ''; } };

  async function stop() {
    if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
    await exited;
    fs.rmSync(dir, { recursive: true, force: true });
  }

  const deadline = Date.now() + START_TIMEOUT_MS;
  for (;;) {
    const m = HOST_LINE.exec(readLog());
    if (m) return { url: m[1], dir, stop };
    if (child.exitCode !== null || child.signalCode !== null || Date.now() > deadline) {
      const text = readLog();
      await stop();
      throw new Error('the launcher did not start its browser host:\n' + text);
    }
    await new Promise(r => setTimeout(r, 50));
  }
}

// A browser context that never reaches past this machine: the page's avatars and
// icons point at outside services, and a request left hanging on a machine without
// a network holds the page's load event (and with it page.goto and page.reload).
// Tests that want such a request answered route it themselves; later routes win.
async function newPageContext(browser, options) {
  const context = await browser.newContext(options);
  await context.route(url => !isLocal(url), route => route.abort('internetdisconnected'));
  return context;
}

function isLocal(url) {
  return url.protocol === 'file:' || url.protocol === 'data:' || url.protocol === 'blob:' ||
    url.hostname === '127.0.0.1' || url.hostname === 'localhost';
}

module.exports = { startLauncher, newPageContext };
