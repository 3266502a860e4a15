// Takes screenshots of the page in both themes for a person to look at:
//   node screenshots.js [OUTDIR]   (default: the temp dir's jev-page-shots)
'use strict';
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { launchBrowser } = require('./browser');
const { startLauncher, newPageContext } = require('./launcher');

// A game directory's listing as the launcher gives it: a game version with
// the loader versions installed over it, and an older game alone.
const INSTALLED = [
  { id: '1.20.1', type: 'release', releaseTime: '2023-06-12T13:25:51+00:00', loader: 'Vanilla', loaderVersion: '', gameVersion: '1.20.1' },
  { id: '1.20.1-forge-47.2.0', type: 'release', releaseTime: '2023-06-12T13:25:51+00:00', loader: 'Forge', loaderVersion: '47.2.0', gameVersion: '1.20.1' },
  { id: 'fabric-loader-0.15.11-1.20.1', type: 'release', releaseTime: '2023-06-12T13:25:51+00:00', loader: 'Fabric', loaderVersion: '0.15.11', gameVersion: '1.20.1' },
  { id: 'quilt-loader-0.26.0-1.20.1', type: 'release', releaseTime: '2023-06-12T13:25:51+00:00', loader: 'Quilt', loaderVersion: '0.26.0', gameVersion: '1.20.1' },
  { id: '1.12.2-forge1.12.2-14.23.5.2847', type: 'release', releaseTime: '2017-09-18T08:39:46+00:00', loader: 'Forge', loaderVersion: '14.23.5.2847', gameVersion: '1.12.2' },
  { id: '1.12.2', type: 'release', releaseTime: '2017-09-18T08:39:46+00:00', loader: 'Vanilla', loaderVersion: '', gameVersion: '1.12.2' },
];
const MANIFEST = [
  { id: '1.20.2', type: 'release', releaseTime: '2023-09-20T09:02:57+00:00' },
  { id: '1.20.1', type: 'release', releaseTime: '2023-06-12T13:25:51+00:00' },
  { id: '1.20', type: 'release', releaseTime: '2023-06-02T08:36:17+00:00' },
  { id: '1.12.2', type: 'release', releaseTime: '2017-09-18T08:39:46+00:00' },
];

// The versions screen, a version's detail and deletion dialogs, and the
// download page with 1.20.1 chosen. Without the launcher the page gets the
// listing above in place of the bound call's answer (given after the start-up).
async function versionScreens(page, out, theme) {
  await page.evaluate(async ([installed, manifest]) => {
    await state.startup;
    window.goListInstalledVersions = async () => JSON.stringify(installed);
    onVersions(manifest);
    await refreshInstalled();
  }, [INSTALLED, MANIFEST]);
  await page.click('.nav-item[data-page=versions]');
  await page.locator('#versionsList .ver-card').first().waitFor();
  await page.click('#versionsList .ver-card >> nth=1');
  await page.waitForTimeout(400);
  await page.screenshot({ path: path.join(out, theme + '-versions.png') });
  await page.dblclick('#versionsList .ver-card >> nth=1');
  await page.locator('#versionModal.open').waitFor();
  await page.waitForTimeout(400);
  await page.screenshot({ path: path.join(out, theme + '-version-detail.png') });
  await page.click('#deleteFromModal');
  await page.locator('#deleteModal.open').waitFor();
  await page.waitForTimeout(400);
  await page.screenshot({ path: path.join(out, theme + '-version-delete.png') });
  await page.keyboard.press('Escape');
  await page.dblclick('#versionsList .ver-card >> nth=0');
  await page.locator('#versionModal.open').waitFor();
  await page.click('#deleteFromModal');
  await page.locator('#deleteModal.open').waitFor();
  await page.waitForTimeout(400);
  await page.screenshot({ path: path.join(out, theme + '-version-delete-refused.png') });
  await page.keyboard.press('Escape');
  await page.click('.nav-item[data-page=download]');
  await page.click('.ver-section[data-type=release] .vs-head');
  await page.click('#listRelease .vrow[data-id="1.20.1"]');
  await page.waitForTimeout(600);
  await page.screenshot({ path: path.join(out, theme + '-download.png') });
  await page.click('.nav-item[data-page=home]');
  await page.waitForTimeout(300);
  await page.screenshot({ path: path.join(out, theme + '-home.png') });
}

async function main() {
  const out = path.resolve(process.argv[2] || path.join(os.tmpdir(), 'jev-page-shots'));
  fs.mkdirSync(out, { recursive: true });
  const launcher = await startLauncher();
  const browser = await launchBrowser();
  try {
    const size = { width: 1280, height: 800 };
    const boot = await newPageContext(browser, { viewport: size });
    const bp = await boot.newPage();
    await bp.goto(launcher.url);
    await bp.evaluate(() => localStorage.setItem('jev-custom', '{"bootAnim":true}'));
    await bp.reload();
    await bp.waitForTimeout(1900);
    await bp.screenshot({ path: path.join(out, 'boot-mid.png') });
    await boot.close();

    for (const theme of ['dark', 'light']) {
      const ctx = await newPageContext(browser, { viewport: size, reducedMotion: 'reduce' });
      const page = await ctx.newPage();
      await page.goto(launcher.url);
      if (theme === 'light') await page.click('#themeToggle');
      await page.evaluate(() => {
        for (let i = 0; i < 30; i++) onProgress(Math.round(i * 3.3), '资源 ' + i + '/120');
        onProgress(64, '1.20.1.jar');
        onProgress(100, 'sodium-fabric-0.5.8.jar');
      });
      await page.screenshot({ path: path.join(out, theme + '-shell.png') });
      await page.click('#dlIndicator');
      await page.waitForTimeout(400);
      await page.screenshot({ path: path.join(out, theme + '-tasks.png') });
      await page.click('#dlIndicator');
      await page.click('#customizeBtn');
      await page.waitForTimeout(400);
      await page.screenshot({ path: path.join(out, theme + '-customize.png') });
      await page.keyboard.press('Escape');
      await versionScreens(page, out, theme);
      await page.setViewportSize({ width: 720, height: 560 });
      await page.click('.nav-item[data-page=download]');
      await page.waitForTimeout(400);
      await page.screenshot({ path: path.join(out, theme + '-narrow.png') });
      await ctx.close();
    }
  } finally {
    await browser.close();
    await launcher.stop();
  }
  console.log('screenshots in ' + out);
}

main().catch(e => { console.error(e); process.exit(1); });
