// Takes screenshots of the page in both themes for a person to look at:
//   node screenshots.js [OUTDIR]   (default: the temp dir's jev-page-shots)
'use strict';
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { launchBrowser } = require('./browser');
const { startLauncher } = require('./launcher');

async function main() {
  const out = path.resolve(process.argv[2] || path.join(os.tmpdir(), 'jev-page-shots'));
  fs.mkdirSync(out, { recursive: true });
  const launcher = await startLauncher();
  const browser = await launchBrowser();
  try {
    const size = { width: 1280, height: 800 };
    const boot = await browser.newContext({ viewport: size });
    const bp = await boot.newPage();
    await bp.goto(launcher.url);
    await bp.waitForTimeout(1900);
    await bp.screenshot({ path: path.join(out, 'boot-mid.png') });
    await boot.close();

    for (const theme of ['dark', 'light']) {
      const ctx = await browser.newContext({ viewport: size, reducedMotion: 'reduce' });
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
