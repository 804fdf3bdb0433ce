#!/usr/bin/env node
// A screenshot of the server's web view: logs in through the page in Debian's headless Chromium,
// waits for the markers, shows an account's track of today when one is named, and writes a PNG.
//
//   page_screenshot.js URL OPERATOR OUT.png [ACCOUNT]   (the password on standard input)
'use strict';
const fs = require('fs');
const puppeteer = require('puppeteer-core');

async function main() {
  const [url, name, out, account] = process.argv.slice(2);
  const password = fs.readFileSync(0, 'utf8').split('\n')[0];
  const browser = await puppeteer.launch({
    executablePath: '/usr/bin/chromium', headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage'],
  });
  try {
    const page = await browser.newPage();
    await page.setViewport({ width: 1200, height: 760 });
    await page.goto(url);
    await page.waitForSelector('#login:not([hidden])');
    await page.type('#name', name);
    await page.type('#password', password);
    await page.click('#login button');
    await page.waitForSelector('#app:not([hidden])');
    await page.waitForFunction(() => window.lorvaneView.markerCount() > 0, { timeout: 20000 });
    if (account) {
      await page.evaluate((id) => window.lorvaneView.select(id), account);
      await page.click('#show-track');
      await page.waitForFunction(() => window.lorvaneView.trackPoints() > 0, { timeout: 20000 });
    }
    await page.screenshot({ path: out });
  } finally {
    await browser.close();
  }
}

main().catch((e) => { console.error('page_screenshot: ' + (e.stack || e)); process.exitCode = 1; });
