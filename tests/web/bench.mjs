// Benchmark of the report site page in Chromium on a customer of 20,000 bills:
// the key derivation, login to first paint beside a bare fetch + derive +
// decrypt + parse in the same page, and one keystroke of the search.
//   node tests/web/bench.mjs   (VELCURIN_SERVICES_TESTS names the program that writes the site)
import fs from "node:fs";

import { browser, buildSite, login, loginOutcome, serve } from "./harness.mjs";

const ROWS = Number(process.env.VELCURIN_PORTAL_BENCH_ROWS || 20000);
const RUNS = 5;
const median = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };
const ms = (x) => `${x.toFixed(1)} ms`;

const site = buildSite(ROWS);
const server = await serve(site.dir);
const b = await browser({ serviceWorkers: "block" });
try {
  const { page } = b;
  const ali = site.readers.find((r) => r.kind === "customer");
  await page.goto(server.url);

  const bare = await page.evaluate(async ({ key, password, runs }) => {
    const derive = [], whole = [];
    for (let i = 0; i < runs; i++) {
      const t0 = performance.now();
      const pkg = await (await fetch("d/" + key + ".json", { cache: "no-cache" })).json();
      const raw = (s) => Uint8Array.from(atob(s), (c) => c.charCodeAt(0));
      const t1 = performance.now();
      const base = await crypto.subtle.importKey("raw", new TextEncoder().encode(password), "PBKDF2", false, ["deriveKey"]);
      const k = await crypto.subtle.deriveKey({ name: "PBKDF2", hash: "SHA-256", salt: raw(pkg.salt), iterations: pkg.rounds },
        base, { name: "AES-GCM", length: 256 }, false, ["decrypt"]);
      const t2 = performance.now();
      const plain = await crypto.subtle.decrypt({ name: "AES-GCM", iv: raw(pkg.nonce) }, k, raw(pkg.data));
      JSON.parse(new TextDecoder().decode(plain));
      const t3 = performance.now();
      derive.push(t2 - t1);
      whole.push(t3 - t0);
    }
    return { derive, whole };
  }, { key: ali.key, password: ali.password, runs: RUNS });

  const logins = [];
  for (let i = 0; i < RUNS; i++) {
    await page.goto(server.url);
    await page.fill("#u", ali.user);
    await page.fill("#p", ali.password);
    logins.push(await page.evaluate(() => new Promise((resolve) => {
      const t0 = performance.now();
      document.getElementById("go").click();
      const app = document.getElementById("app");
      (function wait() {
        if (app.classList.contains("hide") || !document.querySelector("#tbl tbody tr")) return setTimeout(wait, 0);
        requestAnimationFrame(() => setTimeout(() => resolve(performance.now() - t0), 0));
      })();
    })));
  }
  const out = await loginOutcome(page);
  if (!out.opened) throw new Error(out.error);

  // One keystroke: the time from the key to the repainted table, less the
  // pause the search waits for after the last key.
  const keys = [];
  for (const q of ["5", "50", "501", "5012", "50123", ""]) {
    keys.push(await page.evaluate((text) => new Promise((resolve) => {
      const fq = document.getElementById("fq");
      const before = document.querySelector("#tiles .tile .val").textContent;
      const t0 = performance.now();
      fq.value = text;
      fq.dispatchEvent(new Event("input"));
      const handler = performance.now() - t0;
      const tbl = document.getElementById("tbl");
      const seen = new MutationObserver(() => {
        seen.disconnect();
        requestAnimationFrame(() => setTimeout(() => resolve({ handler, total: performance.now() - t0, before }), 0));
      });
      seen.observe(tbl, { childList: true, subtree: true });
    }), q));
  }
  const keystroke = median(keys.map((k) => k.total - 150));

  const derive = median(bare.derive), whole = median(bare.whole), first = median(logins);
  console.log(`report site page, Chromium, ${ROWS} rows, ${RUNS} runs (median)`);
  console.log(`  key derivation (PBKDF2 250,000 rounds)      ${ms(derive)}   target < 200 ms`);
  console.log(`  bare fetch+derive+decrypt+parse (reference)  ${ms(whole)}`);
  console.log(`  login to first paint                         ${ms(first)}   ratio ${(first / whole).toFixed(2)}x (target <= 1.5x)`);
  console.log(`  phone 5x slower, login to first paint        ${ms(first * 5)}`);
  console.log(`  keystroke (search repaint after the pause)   ${ms(keystroke)}   target < 100 ms; input handler ${ms(median(keys.map((k) => k.handler)))}`);
  // One target a figure, in the lines the benchmark table reads.
  const verdict = (name, figure, target, unit) =>
    console.log(`verdict: ${name} ${figure.toFixed(2)} ${target} ${unit} ${figure <= target ? "met" : "missed"}`);
  verdict("key_derivation", derive, 200, "ms");
  verdict("login_to_first_paint", first / whole, 1.5, "x bare fetch+derive+decrypt+parse");
  verdict("keystroke", keystroke, 100, "ms");
} finally {
  await b.close();
  await server.stop();
  fs.rmSync(site.dir, { recursive: true, force: true });
}
