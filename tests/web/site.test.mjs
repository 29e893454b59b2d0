// The report site page in Chromium, on a site written by the program's own build
// and served on loopback: logins, the unsealing faults, markup kept as text,
// the spreadsheet, the offline reload and the visit count.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { HERE, MSG, TEST_DATA, browser, buildSite, login, loginOutcome, serve, tempDir } from "./harness.mjs";
import { SEAL_PASSWORD, SEAL_PLAINTEXT, SEAL_ROUNDS, SERVICES_TESTS, sealInPage } from "./make_browser_seal.mjs";

let site, server;
const reader = (kind, n = 0) => site.readers.filter((r) => r.kind === kind)[n];

before(async () => {
  site = buildSite();
  server = await serve(site.dir);
});
after(async () => {
  if (server) await server.stop();
  if (site) fs.rmSync(site.dir, { recursive: true, force: true });
});

async function withPage(fn, options) {
  const b = await browser(options);
  try { return await fn(b.page, b.context); } finally { await b.close(); }
}

// Opens the site and waits until its service worker controls the page.
async function underWorker(page, url) {
  await page.goto(url);
  await page.evaluate(() => navigator.serviceWorker.ready.then(() => true));
  await page.waitForFunction(() => !!navigator.serviceWorker.controller);
}

// Logs in as the manager and gives the menu's report entries.
async function openManager(page) {
  const boss = reader("manager");
  await page.goto(server.url);
  await login(page, boss.user, boss.password);
  const out = await loginOutcome(page);
  assert.equal(out.opened, true, out.error);
  return page.locator("#menu button");
}

function visitsOf(page) {
  const seen = [];
  page.on("request", (r) => { if (r.url().includes("bazdid.php")) seen.push(r.url()); });
  return seen;
}

test("a customer logs in with the name typed loosely and sees only text", () => withPage(async (page) => {
  const ali = reader("customer");
  const visits = visitsOf(page);
  await page.goto(server.url);
  // Capitals, doubled inner blank and blanks around: the same account.
  await login(page, "  " + ali.user.toUpperCase().replace(" ", "  \t") + " ", ali.password);
  const out = await loginOutcome(page);
  assert.equal(out.opened, true, out.error);
  assert.equal(await page.textContent("#title"), ali.title);
  assert.equal(await page.locator("#tbl tbody tr").count(), ali.rows);
  assert.equal(await page.textContent("#tiles .tile .val"), "۴۰");
  // Markup in the title, the company name and the cells shows as text and runs nothing.
  const body = await page.textContent("body");
  assert.ok(body.includes('<img src=x onerror="window.__pwned=1">'));
  assert.ok((await page.title()).includes("<img src=x"));
  assert.equal(await page.locator("img").count(), 0);
  assert.equal(await page.evaluate(() => window.__pwned), undefined);
  // The destination list holds the markup as an option's text.
  assert.ok((await page.locator("#fd option").allTextContents()).some((t) => t.startsWith("<img")));
  // One visit request under the customer's page name.
  await page.waitForTimeout(400);
  assert.equal(visits.length, 1);
  assert.match(visits[0], /\/bazdid\.php\?p=[0-9a-f]{24}$/);
  // Search waits for the pause after the last key, then filters.
  await page.type("#fq", "500003", { delay: 20 });
  await page.waitForFunction(() => document.querySelectorAll("#tbl tbody tr").length === 1);
  assert.equal(await page.textContent("#tiles .tile .tn"), "از ۴۰ بارنامه");
}));

test("every login reports one visit, a manager's none, and fetches its own package alone", () => withPage(async (page) => {
  const ali = reader("customer");
  const visits = visitsOf(page);
  const packages = [];
  page.on("request", (r) => { const m = r.url().match(/\/d\/([^/?]+)\.json/); if (m) packages.push(m[1]); });
  for (let i = 1; i <= 2; i++) {
    await page.goto(server.url);
    await login(page, ali.user, ali.password);
    assert.equal((await loginOutcome(page)).opened, true);
    await page.waitForTimeout(300);
    assert.equal(visits.length, i);
  }
  assert.deepEqual(packages, [ali.key, ali.key]);
  await page.goto(server.url);
  const boss = reader("manager");
  await login(page, boss.user, boss.password);
  assert.equal((await loginOutcome(page)).opened, true);
  await page.waitForTimeout(300);
  assert.equal(visits.length, 2);
  assert.deepEqual(packages, [ali.key, ali.key, boss.key]);
}));

test("a manager logs in and walks the reports", () => withPage(async (page) => {
  const boss = reader("manager");
  await page.goto(server.url);
  await login(page, boss.user, boss.password);
  const out = await loginOutcome(page);
  assert.equal(out.opened, true, out.error);
  assert.equal(await page.textContent("#title"), boss.title);
  const entries = page.locator("#menu button");
  const n = await entries.count();
  assert.ok(n >= 3, `menu of ${n}`);
  for (let i = 0; i < n; i++) {
    await entries.nth(i).click();
    assert.equal(await page.locator("#menu button.on").count(), 1);
    assert.ok((await page.textContent("#doc h1")).length > 0);
  }
  assert.equal(await page.locator("img").count(), 0);
  assert.equal(await page.evaluate(() => window.__pwned), undefined);
  // Colours reach the page only in the checked form.
  const styles = await page.evaluate(() => Array.from(document.querySelectorAll("#doc [style]"), (e) => e.getAttribute("style")));
  for (const s of styles) assert.doesNotMatch(s, /url\(|expression|javascript/i);
}));

test("the manifest's two icons and the touch icon load as pictures of their sizes", () => withPage(async (page) => {
  await page.goto(server.url);
  const seen = await page.evaluate(async () => {
    const href = document.querySelector('link[rel="manifest"]').href;
    const manifest = await (await fetch(href)).json();
    const icons = [];
    for (const icon of manifest.icons || []) {
      const img = new Image();
      img.src = new URL(icon.src, href).href;
      await img.decode();
      icons.push({ sizes: icon.sizes, type: icon.type, drawn: `${img.naturalWidth}x${img.naturalHeight}` });
    }
    const touch = await fetch(document.querySelector('link[rel="apple-touch-icon"]').href);
    return { icons, touch: touch.status, touchType: touch.headers.get("content-type") };
  });
  assert.deepEqual(seen.icons.map((i) => i.sizes), ["192x192", "512x512"]);
  for (const icon of seen.icons) {
    assert.equal(icon.drawn, icon.sizes);
    assert.equal(icon.type, "image/png");
  }
  assert.equal(seen.touch, 200);
  assert.equal(seen.touchType, "image/png");
}));

test("a manager's figure tile holds a long amount inside its border at 1280 px", () => withPage(async (page) => {
  const boss = reader("manager");
  await page.goto(server.url);
  await login(page, boss.user, boss.password);
  assert.equal((await loginOutcome(page)).opened, true);
  const entries = page.locator("#menu button");
  let checked = 0;
  for (let i = 0; i < await entries.count(); i++) {
    await entries.nth(i).click();
    checked += await page.evaluate(() => {
      let n = 0;
      for (const val of document.querySelectorAll("#doc .tile .val")) {
        val.textContent = "۱,۳۷۴,۶۰۲,۳۹۰";
        const tile = val.closest(".tile").getBoundingClientRect();
        const box = val.getBoundingClientRect();
        if (box.left < tile.left - 0.5 || box.right > tile.right + 0.5 || val.scrollWidth > val.clientWidth + 1)
          throw new Error(`value ${box.left}-${box.right} past its tile ${tile.left}-${tile.right}`);
        n++;
      }
      return n;
    });
  }
  assert.ok(checked > 0, "no figure tile in the manager's reports");
}, { width: 1280 }));

test("an unknown name, a wrong password and a tampered package get one message", () => withPage(async (page, context) => {
  const ali = reader("customer");
  await page.goto(server.url);
  await login(page, "", "");
  assert.equal(await page.textContent("#err"), MSG.empty);
  const cases = [["nobody-here", ali.password], [ali.user, ali.password + "x"], [ali.user, " " + ali.password]];
  for (const [u, p] of cases) {
    await login(page, u, p);
    const out = await loginOutcome(page);
    assert.deepEqual(out, { opened: false, error: MSG.wrong, button: "ورود", disabled: false }, `${u} / ${p}`);
    assert.equal(await page.inputValue("#u"), u);
  }
  // One byte changed inside the sealed data: the same message.
  await context.route(`**/d/${ali.key}.json`, async (route) => {
    const res = await route.fetch();
    const pkg = JSON.parse(await res.text());
    const at = 40;
    pkg.data = pkg.data.slice(0, at) + (pkg.data[at] === "A" ? "B" : "A") + pkg.data.slice(at + 1);
    await route.fulfill({ response: res, body: JSON.stringify(pkg) });
  });
  await login(page, ali.user, ali.password);
  assert.deepEqual(await loginOutcome(page), { opened: false, error: MSG.wrong, button: "ورود", disabled: false });
}));

test("a package cut short in transit asks for another login", () => withPage(async (page, context) => {
  const ali = reader("customer");
  await context.route(`**/d/${ali.key}.json`, async (route) => {
    const res = await route.fetch();
    const text = await res.text();
    await route.fulfill({ status: 200, contentType: "application/json", body: text.slice(0, Math.floor(text.length / 2)) });
  });
  await page.goto(server.url);
  await login(page, ali.user, ali.password);
  assert.deepEqual(await loginOutcome(page), { opened: false, error: MSG.cut, button: "ورود", disabled: false });
}));

test("a page cut short shows the notice instead of the login", () => withPage(async (page, context) => {
  const full = fs.readFileSync(path.join(site.dir, "index.html"));
  for (const share of [0.3, 0.6, 0.97]) {
    await context.route("**/", (route) => route.fulfill({ status: 200, contentType: "text/html; charset=utf-8",
      body: full.subarray(0, Math.floor(full.length * share)) }));
    await page.goto(server.url);
    await page.waitForSelector("#cutPage", { timeout: 5000 });
    assert.equal(await page.textContent("#cutPage"), MSG.cutPage);
    await context.unroute("**/");
  }
  // The whole page shows no notice.
  await page.goto(server.url);
  await page.waitForLoadState("load");
  assert.equal(await page.locator("#cutPage").count(), 0);
  assert.equal(await page.isVisible("#gate"), true);
}, { serviceWorkers: "block" }));

test("without Web Crypto the button comes back with the reason", () => withPage(async (page, context) => {
  await context.addInitScript(() => { Object.defineProperty(Crypto.prototype, "subtle", { get: () => undefined }); });
  const ali = reader("customer");
  await page.goto(server.url);
  await login(page, ali.user, ali.password);
  assert.deepEqual(await loginOutcome(page), { opened: false, error: MSG.noCrypto, button: "ورود", disabled: false });
}));

function checkWorkbook(file, expect) {
  const run = spawnSync("/usr/bin/python3", [path.join(HERE, "check_xlsx.py"), file, JSON.stringify(expect)], { encoding: "utf8" });
  assert.equal(run.status, 0, run.stdout + run.stderr);
  return JSON.parse(run.stdout);
}

test("the spreadsheet opens in openpyxl, right to left, every CRC sound", () => withPage(async (page) => {
  const ali = reader("customer");
  await page.goto(server.url);
  await login(page, ali.user, ali.password);
  assert.equal((await loginOutcome(page)).opened, true);
  const [download] = await Promise.all([page.waitForEvent("download"), page.click("#xls")]);
  assert.equal(download.suggestedFilename(), ali.title.replace(/[\\/:*?"<>|]/g, "-") + ".xlsx");
  const dir = tempDir("xlsx");
  const file = path.join(dir, "customer.xlsx");
  await download.saveAs(file);
  const headers = await page.locator("#tbl thead th").allTextContents();
  const sheet = checkWorkbook(file, { rows: ali.rows + 1 });
  assert.deepEqual(sheet.first, headers.slice(1));
  // 28 values reach AB; characters XML cannot hold are dropped, markup stays text.
  const row = Array.from({ length: 28 }, (_, i) => `v${i}`);
  row[3] = "a\u0001b\u000bc\uFFFEd\u001fe";
  row[4] = "<img src=x onerror=alert(1)> & 'q' \"d\"";
  const bytes = await page.evaluate(async (r) => Array.from(new Uint8Array(await xlsxBytes([r, [], [null, 7]]).arrayBuffer())), row);
  const wide = path.join(dir, "wide.xlsx");
  fs.writeFileSync(wide, Buffer.from(bytes));
  const w = checkWorkbook(wide, { rows: 3 });
  assert.equal(w.last_column, "AB");
  assert.equal(w.first[3], "abcde");
  assert.equal(w.first[4], row[4]);
  assert.deepEqual(w.third, ["", "7"]);
  fs.rmSync(dir, { recursive: true, force: true });
}));

test("four logins in one browser reach the counter four times, and no package or count is kept", async () => {
  // A counter that answers 200, as the host's script does.
  const counter = path.join(site.dir, "bazdid.php");
  fs.writeFileSync(counter, '{"ok":true,"count":1}');
  const own = await serve(site.dir);
  const b = await browser();
  try {
    const { page } = b;
    const ali = reader("customer");
    await underWorker(page, own.url);
    for (let i = 1; i <= 4; i++) {
      await page.goto(own.url);
      await login(page, ali.user, ali.password);
      assert.equal((await loginOutcome(page)).opened, true);
      await page.waitForFunction(() => performance.getEntriesByType("resource")
        .some((e) => e.name.includes("bazdid.php")), null, { timeout: 10000 });
    }
    await page.waitForTimeout(500);
    const counted = own.requests().filter((r) => r.startsWith("GET /bazdid.php?p="));
    assert.equal(counted.length, 4, counted.join("\n"));
    const kept = await page.evaluate(async () => {
      const out = [];
      for (const name of await caches.keys()) {
        const cache = await caches.open(name);
        for (const r of await cache.keys()) out.push(new URL(r.url).pathname);
      }
      return out;
    });
    assert.ok(!kept.some((u) => u.includes("/d/") || u.includes("bazdid")), kept.join(", "));
  } finally {
    await b.close();
    await own.stop();
    fs.rmSync(counter, { force: true });
  }
});

test("the installed page reloads offline, and its package is not kept", async () => {
  const own = await serve(site.dir);
  const b = await browser();
  try {
    const { page } = b;
    const ali = reader("customer");
    await underWorker(page, own.url);
    await page.reload();
    await login(page, ali.user, ali.password);
    assert.equal((await loginOutcome(page)).opened, true);
    await own.stop();
    await page.reload();
    await login(page, ali.user, ali.password);
    const out = await loginOutcome(page);
    // The page comes from the cache; the package is never stored, so without
    // a connection the login says the report did not arrive.
    assert.equal(out.opened, false);
    assert.equal(out.error, MSG.cut);
  } finally {
    await b.close();
    await own.stop();
  }
});

test("the page's user names and calendar follow the shared tables", () => withPage(async (page) => {
  await page.goto(server.url);
  const names = JSON.parse(fs.readFileSync(path.join(TEST_DATA, "portal/norm_user.json"), "utf8"));
  const got = await page.evaluate((cases) => cases.map((c) => normUser(c.in)), names);
  names.forEach((c, i) => assert.equal(got[i], c.out, c.note));
  const days = JSON.parse(fs.readFileSync(path.join(TEST_DATA, "portal/j2g.json"), "utf8"));
  const conv = await page.evaluate((cases) => cases.map((c) => {
    const [y, m, d] = c.j.split("/").map(Number);
    return { g: j2g(y, m, d).toISOString().slice(0, 10), w: jWeekday(y, m, d), len: jdim(y, 12) };
  }), days);
  days.forEach((c, i) => {
    assert.equal(conv[i].g, c.g, c.j);
    assert.equal(conv[i].w, c.weekday, c.j);
    assert.equal(conv[i].len, c.leap ? 30 : 29, c.j);
  });
}));

test("the theme button switches, remembers and labels the other look", () => withPage(async (page) => {
  await page.goto(server.url);
  const boss = reader("manager");
  await login(page, boss.user, boss.password);
  assert.equal((await loginOutcome(page)).opened, true);
  assert.equal(await page.textContent("#theme"), "روز");
  await page.click("#theme");
  assert.equal(await page.getAttribute("html", "data-theme"), "light");
  assert.equal(await page.textContent("#theme"), "شب");
  await page.click("#out");
  await page.waitForSelector("#gate:not(.hide)");
  assert.equal(await page.getAttribute("html", "data-theme"), "light");
  const stored = await page.evaluate(() => Object.keys(localStorage));
  assert.deepEqual(stored, ["vc_theme"]);
}, { colorScheme: "dark" }));

test("a long report draws 1,000 rows at a time, while its figures and printing cover every row", async () => {
  const big = buildSite(2500);
  const bigServer = await serve(big.dir);
  try {
    await withPage(async (page) => {
      const ali = big.readers.find((r) => r.kind === "customer");
      assert.equal(ali.rows, 2500);
      await page.goto(bigServer.url);
      await login(page, ali.user, ali.password);
      const out = await loginOutcome(page);
      assert.equal(out.opened, true, out.error);
      const rows = () => page.locator("#tbl tbody tr").count();
      await page.waitForFunction(() => document.querySelectorAll("#tbl tbody tr").length === 1000);
      assert.equal(await page.textContent("#more"), "نمایش بیشتر");
      // The tiles and the table's foot count all the bills, not the drawn ones.
      assert.equal(await page.textContent("#tiles .tile .val"), "۲,۵۰۰");
      assert.ok((await page.textContent("#tbl tfoot")).includes("جمع: ۲,۵۰۰"));
      await page.click("#more");
      await page.waitForFunction(() => document.querySelectorAll("#tbl tbody tr").length === 2000);
      // Printing draws every row first, at once.
      await page.evaluate(() => { window.print = () => { window.__printed = document.querySelectorAll("#tbl tbody tr").length; }; });
      await page.click("#prn");
      assert.equal(await page.evaluate(() => window.__printed), 2500);
      assert.equal(await rows(), 2500);
      assert.equal(await page.locator("#more").count(), 0);
    });
  } finally {
    await bigServer.stop();
    fs.rmSync(big.dir, { recursive: true, force: true });
  }
});

test("the program opens a package that Chromium's Web Crypto sealed on the page", () => withPage(async (page) => {
  await page.goto(server.url);
  const pkg = await sealInPage(page, SEAL_PLAINTEXT, SEAL_PASSWORD, SEAL_ROUNDS);
  // The page's own reader takes it as one of the program's packages.
  assert.deepEqual(await page.evaluate(({ pkg, pw }) => unseal(pkg, pw), { pkg, pw: SEAL_PASSWORD }),
    JSON.parse(SEAL_PLAINTEXT));
  const dir = tempDir("seal");
  try {
    const gtest = "Seal.OpensAPackageSealedByChromium";
    const open = (name, blob) => {
      const file = path.join(dir, name);
      fs.writeFileSync(file, JSON.stringify(blob));
      return spawnSync(SERVICES_TESTS, [`--gtest_filter=${gtest}`], {
        env: { ...process.env, VELCURIN_BROWSER_SEAL: file, VELCURIN_TEST_DATA: TEST_DATA,
          QT_QPA_PLATFORM: "offscreen", TZ: "Asia/Tehran", VELCURIN_NO_DIALOG: "1" },
        encoding: "utf8", maxBuffer: 1 << 24 });
    };
    const run = open("package.json", pkg);
    assert.equal(run.status, 0, `${SERVICES_TESTS}:\n${run.stdout}\n${run.stderr}`);
    assert.ok(run.stdout.includes(`[       OK ] ${gtest}`), run.stdout);
    assert.match(run.stdout, /\[  PASSED  \] 1 test\./);
    // The same package with one ciphertext bit flipped is refused: the test
    // read the file it was handed, not the one checked in.
    const raw = Buffer.from(pkg.data, "base64");
    raw[raw.length >> 1] ^= 0x01;
    const bad = open("altered.json", { ...pkg, data: raw.toString("base64") });
    assert.notEqual(bad.status, 0, bad.stdout);
    assert.ok(bad.stdout.includes(`[  FAILED  ] ${gtest}`), bad.stdout);
  } finally { fs.rmSync(dir, { recursive: true, force: true }); }
}));

test("on a 390 px phone a manager's wide table says it scrolls sideways", () => withPage(async (page) => {
  const entries = await openManager(page);
  const n = await entries.count();
  let wide = 0;
  for (let i = 0; i < n; i++) {
    await entries.nth(i).click();
    const tables = await page.evaluate(() => Array.from(document.querySelectorAll("#doc table.dt"), (t) => {
      const box = t.closest(".tbox");
      const hint = box && box.parentElement ? box.parentElement.querySelector(".swipe") : null;
      return { cut: box.scrollWidth > box.clientWidth + 1, hint: !!hint && hint.offsetParent !== null && hint.textContent.length > 0 };
    }));
    for (const t of tables) {
      assert.equal(t.hint, t.cut, `report ${i}: a table ${t.cut ? "cut without a hint" : "with a needless hint"}`);
      if (t.cut) wide++;
    }
  }
  assert.ok(wide > 0, "no manager table was wider than the phone");
}, { width: 390, height: 844 }));

test("a manager's headings, column titles and percentages read in Persian digits", () => withPage(async (page) => {
  const entries = await openManager(page);
  const n = await entries.count();
  let percents = 0;
  for (let i = 0; i < n; i++) {
    await entries.nth(i).click();
    const seen = await page.evaluate(() => ({
      titles: Array.from(document.querySelectorAll("#doc h1, #doc h2, #doc th, #menu button"), (e) => e.textContent),
      percents: Array.from(document.querySelectorAll("#doc td, #doc .val, #doc .v"), (e) => e.textContent).filter((t) => /٪\s*$/.test(t)),
    }));
    for (const t of seen.titles) assert.doesNotMatch(t, /[0-9]/, `report ${i}: «${t}»`);
    for (const t of seen.percents) assert.doesNotMatch(t, /[0-9]/, `report ${i}: «${t}»`);
    percents += seen.percents.length;
  }
  assert.ok(percents > 0, "no percentage shown");
}));

// Everything a reader reads on the report pages is in Persian digits: on the
// manager's the tiles' captions and notes («▼ ۷۸.۰٪», «حاشیه سود ۱۰۰.۰٪»),
// the key-value keys, the section notes and the chart names as much as the
// body. The company's telephone, which is dialled back, keeps its Latin digits
// in a left-to-right isolate of its own.
async function latinRuns(page, root) {
  return page.evaluate((root) => {
    const out = [];
    const walker = document.createTreeWalker(document.querySelector(root), NodeFilter.SHOW_TEXT);
    for (let t = walker.nextNode(); t; t = walker.nextNode())
      if (/[0-9]/.test(t.data) && !t.parentElement.closest(".hide")) out.push(t.data);
    return out;
  }, root);
}
async function phoneIsolate(page) {
  return page.evaluate(() => Array.from(document.querySelectorAll("#app .head bdi"), (b) => ({
    text: b.textContent, dir: b.dir, bidi: getComputedStyle(b).unicodeBidi, wrap: getComputedStyle(b).whiteSpace })));
}
const PHONE = [{ text: "021-66554433", dir: "ltr", bidi: "isolate", wrap: "nowrap" }];

test("every figure of the manager page reads in Persian digits, the telephone in its own isolate", () => withPage(async (page) => {
  const entries = await openManager(page);
  const n = await entries.count();
  let notes = 0;
  for (let i = 0; i < n; i++) {
    await entries.nth(i).click();
    for (const root of ["#doc", "#menu"])
      assert.deepEqual(await latinRuns(page, root), [], `report ${i}: Latin digits in ${root}`);
    notes += await page.locator("#doc .tile .tn").count();
  }
  assert.ok(notes > 0, "no tile note in the manager's reports");
  assert.deepEqual(await phoneIsolate(page), PHONE);
}));

test("every figure of the customer page reads in Persian digits, the telephone in its own isolate", () => withPage(async (page) => {
  const ali = reader("customer");
  await page.goto(server.url);
  await login(page, ali.user, ali.password);
  assert.equal((await loginOutcome(page)).opened, true);
  assert.deepEqual(await latinRuns(page, "#body"), []);
  assert.deepEqual(await phoneIsolate(page), PHONE);
}));

// At a phone's width a table of a few columns is laid out to the screen, its
// amounts in view without scrolling sideways, even amounts in the billions.
test("on a 390 px phone a manager's table of up to four columns shows its amounts", () => withPage(async (page) => {
  const entries = await openManager(page);
  const n = await entries.count();
  let checked = 0;
  for (let i = 0; i < n; i++) {
    await entries.nth(i).click();
    const tables = await page.evaluate(() => Array.from(document.querySelectorAll("#doc table.dt"), (t) => {
      const columns = t.querySelectorAll("thead th").length;
      const amounts = Array.from(t.querySelectorAll("td.l"));
      for (const td of amounts) (td.querySelector("bdi") || td).textContent = "۱,۳۷۴,۶۰۲,۳۹۰";
      const box = t.closest(".tbox");
      const W = document.documentElement.clientWidth;
      const outside = amounts.filter((td) => { const r = td.getBoundingClientRect(); return r.left < 0 || r.right > W; }).length;
      return { columns, amounts: amounts.length, cut: box.scrollWidth > box.clientWidth + 1, outside };
    }));
    for (const t of tables.filter((x) => x.columns <= 4 && x.amounts > 0)) {
      assert.equal(t.cut, false, `report ${i}: a table of ${t.columns} columns scrolls sideways`);
      assert.equal(t.outside, 0, `report ${i}: ${t.outside} amounts off the screen`);
      checked++;
    }
  }
  assert.ok(checked > 0, "no table of up to four columns with amounts");
}, { width: 390, height: 844 }));
