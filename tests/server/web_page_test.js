#!/usr/bin/env node
// The operator's page in Debian's headless Chromium, driven over the DevTools protocol
// (puppeteer-core): log in, one marker per reporting device, a new report moves its marker
// within the live stream's reach, a day's track is drawn with its points, and the console stays
// free of errors. Waits for states, never for a time that happens to be enough.
//
//   web_page_test.js LORVANE_SERVER [SCREENSHOT.png]
'use strict';
const { execFileSync, spawn } = require('child_process');
const dgram = require('dgram');
const fs = require('fs');
const os = require('os');
const path = require('path');
const puppeteer = require('puppeteer-core');

const [program, screenshot] = process.argv.slice(2);
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'lorvane-web.'));
const store = 'sqlite:' + path.join(work, 'server.db');
const PASSWORD = 'correct horse battery';
let failures = 0;

function check(what, ok, detail) {
  console.log((ok ? 'ok: ' : 'FAILED: ') + what + (ok ? '' : ' ' + JSON.stringify(detail ?? '')));
  if (!ok) failures++;
}

// An own report as the module sends it: 152 bytes, degrees x 10^6.
function own(account, lat, lon) {
  const m = Buffer.alloc(152);
  m[0] = 'o'.charCodeAt(0);
  m.write(account, 8, 'latin1');
  m.writeInt32LE(lat, 24);
  m.writeInt32LE(lon, 28);
  m.writeUInt16LE(7, 32);
  m.writeUInt16LE(90, 34);
  m[36] = 'A'.charCodeAt(0);
  m[37] = 4;
  m.writeInt16LE(12, 40);
  return m;
}

function startServer() {
  return new Promise((resolve, reject) => {
    const child = spawn(program, ['serve', '--udp', '127.0.0.1:0', '--store', store,
                                  '--http', '127.0.0.1:0', '--log-every', '1',
                                  '--stale-seconds', '3'],
                        { stdio: ['ignore', 'pipe', fs.openSync(path.join(work, 'server.log'), 'a')] });
    let out = '';
    child.stdout.on('data', (d) => {
      out += d;
      const http = /http on 127\.0\.0\.1:(\d+)/.exec(out);
      const udp = /listening on 127\.0\.0\.1:(\d+)/.exec(out);
      if (http && udp) resolve({ child, http: +http[1], udp: +udp[1] });
    });
    child.on('exit', () => reject(new Error('the server ended: ' + out)));
  });
}

async function main() {
  execFileSync(program, ['operator', 'add', '--store', store, '--all', 'ops'],
               { input: PASSWORD + '\n' });
  const server = await startServer();
  const devices = ['D1', 'D2', 'D3'].map((id, i) => {
    const s = dgram.createSocket('udp4');
    return { id, s, lat: 52370000 + i * 2000, lon: 4890000 };
  });
  const send = (d) => new Promise((ok) => d.s.send(own(d.id, d.lat, d.lon), server.udp, '127.0.0.1', ok));
  // Each device drives three steps east.
  for (let step = 0; step < 3; step++) {
    for (const d of devices) {
      d.lon += 1000;
      await send(d);
    }
    await new Promise((ok) => setTimeout(ok, 20));
  }

  const browser = await puppeteer.launch({
    executablePath: '/usr/bin/chromium', headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage'],
  });
  const errors = [];
  try {
    const page = await browser.newPage();
    await page.setViewport({ width: 1100, height: 700 });
    page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
    page.on('pageerror', (e) => errors.push(String(e)));
    const base = 'http://127.0.0.1:' + server.http + '/';
    await page.goto(base);
    await page.waitForSelector('#login:not([hidden])');
    await page.type('#name', 'ops');
    await page.type('#password', 'wrong password');
    await page.click('#login button');
    await page.waitForFunction(() => document.getElementById('login-error').textContent !== '');
    check('a wrong password is said on the page',
          /wrong/.test(await page.$eval('#login-error', (e) => e.textContent)));
    // The failed login makes the next try of that name wait: the page says so, and a try after
    // the wait gets in.
    for (let tries = 0; tries < 100; tries++) {
      await page.$eval('#password', (e) => { e.value = ''; });
      await page.$eval('#login-error', (e) => { e.textContent = ''; });
      await page.type('#password', PASSWORD);
      await page.click('#login button');
      const outcome = await page.waitForFunction(() =>
        !document.getElementById('app').hidden ? 'in' :
          document.getElementById('login-error').textContent);
      if (await outcome.jsonValue() === 'in') break;
      await new Promise((ok) => setTimeout(ok, 200));
    }
    await page.waitForSelector('#app:not([hidden])');
    await page.waitForFunction(() => window.lorvaneView.markerCount() === 3, { timeout: 10000 });
    check('one marker per reporting device', await page.evaluate(() => window.lorvaneView.markerCount()) === 3);
    const listed = await page.$$eval('#accounts li', (lis) => lis.map((li) => li.children[1].textContent));
    check('each device listed by ID', JSON.stringify(listed) === '["D1","D2","D3"]', listed);
    const labels = await page.$$eval('.leaflet-tooltip', (ts) => ts.map((t) => t.textContent).sort());
    check('each marker labelled with its ID and the age of its report',
          labels.length === 3 && labels.every((t, i) => new RegExp('^D' + (i + 1) + ' · \\d+ s$').test(t)),
          labels);

    const d1 = devices[0];
    d1.lat += 5000;
    d1.lon += 5000;
    await send(d1);
    const want = { lat: d1.lat / 1e6, lon: d1.lon / 1e6 };
    const moved = await page.waitForFunction((w) => {
      const at = window.lorvaneView.markerAt('D1');
      return at && Math.abs(at.lat - w.lat) < 1e-9 && Math.abs(at.lng - w.lon) < 1e-9;
    }, { timeout: 10000 }, want).then(() => true, () => false);
    check('a new report moves its marker, live', moved);
    // Colours: a marker of a fresh report is green, and grey once it is older than
    // --stale-seconds (3).
    const fresh = await page.evaluate(() => window.lorvaneView.markerColour('D1'));
    const stale = await page.waitForFunction(() => window.lorvaneView.markerColour('D1') !== '#2e7d32',
                                             { timeout: 15000 }).then(() => true, () => false);
    check('a fresh marker is green, then grey once stale',
          fresh === '#2e7d32' && stale &&
          await page.evaluate(() => window.lorvaneView.markerColour('D1')) === '#9e9e9e');

    await page.type('#search', 'd1');
    await page.waitForFunction(() => document.querySelectorAll('#accounts li').length === 1);
    await page.click('#accounts li');
    await page.click('#show-track');
    const drawn = await page.waitForFunction(() => window.lorvaneView.trackPoints() === 4,
                                             { timeout: 10000 }).then(() => true, () => false);
    check("the day's track is drawn with its four points", drawn,
          await page.evaluate(() => window.lorvaneView.trackPoints()));
    const times = await page.$$eval('#track-times li', (lis) => lis.length);
    check("the track's times are listed", times === 4, times);
    if (screenshot) await page.screenshot({ path: screenshot });
  } finally {
    await browser.close();
    for (const d of devices) d.s.close();
    server.child.kill('SIGTERM');
  }
  // The wrong password's 401 and the 429s of the wait are answers the page expects.
  const unexpected = errors.filter((e) => !/status of (401|429)/.test(e));
  check('no errors in the console', unexpected.length === 0, unexpected);
  if (failures === 0) {
    fs.rmSync(work, { recursive: true, force: true });
    console.log('web page: passed');
  } else {
    console.log('web page: ' + failures + ' FAILED (work in ' + work + ')');
    process.exitCode = 1;
  }
}

main().catch((e) => { console.log('FAILED: ' + (e.stack || e)); process.exitCode = 1; });
