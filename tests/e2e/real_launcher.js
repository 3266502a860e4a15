// The real launcher binary, copied into a temp dir (so "beside the executable"
// is that dir) and run with the browser host against jev-fakes, which serves a
// world written by jev-world: the real manifest, a few real versions with
// synthetic files and the fake game as their client JAR.
'use strict';
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawn, execFileSync } = require('node:child_process');

const BUILD = path.resolve(__dirname, '../../build');
const LAUNCHER = process.env.JEV_LAUNCHER || path.join(BUILD, 'jev-launcher');
const FAKES = process.env.JEV_FAKES || path.join(BUILD, 'tests/jev-fakes');
const WORLD = process.env.JEV_WORLD || path.join(BUILD, 'tests/jev-world');

// Resolves with the first line of `child`'s standard output that matches `re`.
function firstLine(child, re, what) {
  return new Promise((resolve, reject) => {
    let buf = '';
    const timer = setTimeout(() => reject(new Error(what + ' did not start')), 30000);
    child.stdout.on('data', d => {
      buf += d;
      const m = re.exec(buf);
      if (m) { clearTimeout(timer); resolve(m); }
    });
    child.on('exit', code => { clearTimeout(timer); reject(new Error(what + ' exited with ' + code)); });
  });
}

async function waitFor(check, what, ms = 30000) {
  const end = Date.now() + ms;
  for (;;) {
    const v = check();
    if (v) return v;
    if (Date.now() > end) throw new Error('timed out waiting for ' + what);
    await new Promise(r => setTimeout(r, 100));
  }
}

function stopChild(child) {
  if (!child || child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
  return new Promise(resolve => {
    child.once('exit', resolve);
    child.kill('SIGTERM');
  });
}

// Starts the fakes on a fresh world and the launcher beside a settings file
// holding `settings` (when given). `community` adds the community services'
// fakes; `loaders` adds the mod loaders' services; `installed` lists versions
// whose real JSON is put into the game directory beforehand. With `clientID`
// the fakes also serve the sign-in services and the launcher gets that OAuth
// client identifier. stop() ends both and removes the temp dir.
async function startRealLauncher({ versions = ['1.20.1'], settings = null, community = false, installed = [], loaders = false, clientID = null } = {}) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'jev-e2e-'));
  const world = path.join(dir, 'world');
  execFileSync(WORLD, ['--out', world, ...versions], { stdio: ['ignore', 'ignore', 'inherit'] });

  const fakesArgs = ['--root', world, '--ca-out', path.join(dir, 'ca.pem')].concat(community ? ['--community'] : []);
  if (loaders) fakesArgs.push('--loaders', versions.join(','));
  if (clientID) fakesArgs.push('--auth-client-id', clientID);
  const fakes = spawn(FAKES, fakesArgs, { stdio: ['ignore', 'pipe', 'inherit'] });
  let launcher = null;
  const stop = async () => {
    await stopChild(launcher);
    await stopChild(fakes);
    fs.rmSync(dir, { recursive: true, force: true });
  };
  try {
    const [, fakesPort, connectTo] = await firstLine(fakes, /jev-fakes port=(\d+) JEV_CONNECT_TO=(\S+)\n/, 'jev-fakes');

    const app = path.join(dir, 'app');
    fs.mkdirSync(app);
    fs.mkdirSync(path.join(dir, 'tmp'));
    const exe = path.join(app, 'jev-launcher');
    fs.copyFileSync(LAUNCHER, exe);
    fs.chmodSync(exe, 0o755);
    const settingsFile = path.join(app, 'jev-launcher.json');
    if (settings) fs.writeFileSync(settingsFile, JSON.stringify(settings, null, 2));
    for (const id of installed) {
      const vdir = path.join(app, 'data/versions', id);
      fs.mkdirSync(vdir, { recursive: true });
      fs.copyFileSync(path.join(__dirname, '../data/mojang/versions', id + '.json'), path.join(vdir, id + '.json'));
    }
    if (clientID) fs.writeFileSync(path.join(app, 'jev-launcher-client-id.txt'), clientID + '\n');

    const env = Object.assign({}, process.env, {
      JEV_HOST: 'browser',
      JEV_CONNECT_TO: connectTo,
      JEV_CA_FILE: path.join(dir, 'ca.pem'),
      TMPDIR: path.join(dir, 'tmp'),
      XDG_DATA_HOME: path.join(dir, 'xdg'),
    });
    delete env.JEV_BROWSER_PORT;
    launcher = spawn(exe, [], { cwd: app, env, stdio: 'ignore' });
    const logFile = path.join(app, 'jev-launcher.log');
    const log = () => (fs.existsSync(logFile) ? fs.readFileSync(logFile, 'utf8') : '');
    const url = await waitFor(() => {
      if (launcher.exitCode !== null) throw new Error('the launcher exited: ' + log());
      const m = /\[JEV\] browser host: (http:\/\/127\.0\.0\.1:\d+\/\?token=[0-9a-f]+)\n/.exec(log());
      return m && m[1];
    }, 'the browser host');
    // The log holds the token: only this user may read it.
    const mode = fs.statSync(logFile).mode & 0o777;
    if (mode !== 0o600) throw new Error('the log file has mode ' + mode.toString(8));
    // stopServices ends the fakes alone: the launcher goes on without its services
    return { url, dir, app, settingsFile, log, stop, stopServices: () => stopChild(fakes), fakesPort: Number(fakesPort), caFile: path.join(dir, 'ca.pem') };
  } catch (e) {
    await stop();
    throw e;
  }
}

module.exports = { startRealLauncher, waitFor };
