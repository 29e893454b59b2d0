// Shared pieces of the report-site browser tests and benchmark: the fixture site
// written by the program's own build (services_tests, PageSite.WritesTheFixtureSite),
// a loopback web server over it and the system Chromium with a fresh profile.
import { spawn, spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

export const HERE = path.dirname(fileURLToPath(import.meta.url));
export const ROOT = path.resolve(HERE, "../..");
export const TEST_DATA = process.env.VELCURIN_TEST_DATA || path.join(ROOT, "tests/data");
export const CHROMIUM = process.env.VELCURIN_CHROMIUM || "/usr/bin/chromium";
const FLAGS = ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
  "--disable-background-networking", "--disable-component-update", "--disable-sync"];

export const MSG = {
  empty: "نام کاربری و رمز را وارد کنید.",
  wrong: "نام کاربری یا رمز درست نیست.",
  cut: "گزارش کامل دریافت نشد؛ دوباره وارد شوید.",
  noCrypto: "این مرورگر گزارش رمزگذاری‌شده را باز نمی‌کند؛ صفحه را با https در مرورگری به‌روز باز کنید.",
  cutPage: "صفحه کامل بارگیری نشد؛ دوباره بازش کنید.",
};

export function tempDir(tag) { return fs.mkdtempSync(path.join(os.tmpdir(), `vc-${tag}-`)); }

// Builds the fixture company's site into a new folder; answers the folder and
// the fixture's readers.
export function buildSite(rows) {
  const program = process.env.VELCURIN_SERVICES_TESTS || path.join(ROOT, "build/tests/services_tests");
  const out = tempDir("site");
  const env = { ...process.env, VELCURIN_PORTAL_SITE_OUT: out, VELCURIN_TEST_DATA: TEST_DATA,
    QT_QPA_PLATFORM: "offscreen", TZ: "Asia/Tehran", VELCURIN_NO_DIALOG: "1" };
  if (rows) env.VELCURIN_PORTAL_SITE_ROWS = String(rows);
  const run = spawnSync(program, ["--gtest_filter=PageSite.WritesTheFixtureSite", "--gtest_brief=1"],
    { env, encoding: "utf8", maxBuffer: 1 << 26 });
  if (run.status !== 0 || !fs.existsSync(path.join(out, "fixture.json")))
    throw new Error(`site build failed (${program}):\n${run.stdout}\n${run.stderr}`);
  const fixture = JSON.parse(fs.readFileSync(path.join(out, "fixture.json"), "utf8"));
  return { dir: out, readers: fixture.readers };
}

// python3 -m http.server on 127.0.0.1 and a free port of the system's choice.
export async function serve(dir) {
  const proc = spawn("/usr/bin/python3", ["-u", "-m", "http.server", "--bind", "127.0.0.1", "0"],
    { cwd: dir, stdio: ["ignore", "pipe", "pipe"] });
  const port = await new Promise((resolve, reject) => {
    let seen = "";
    const timer = setTimeout(() => reject(new Error("web server did not start: " + seen)), 10000);
    proc.stdout.on("data", (chunk) => {
      seen += chunk;
      const m = /port (\d+)/.exec(seen);
      if (m) { clearTimeout(timer); resolve(Number(m[1])); }
    });
    proc.on("exit", (code) => reject(new Error("web server ended: " + code)));
  });
  // The server's log line of each request ("GET /path?query"), as it arrived.
  const requests = [];
  let pending = "";
  proc.stderr.on("data", (chunk) => {
    pending += chunk;
    const lines = pending.split("\n");
    pending = lines.pop();
    for (const line of lines) {
      const m = /"(GET|HEAD|POST) (\S+) HTTP/.exec(line);
      if (m) requests.push(`${m[1]} ${m[2]}`);
    }
  });
  return {
    url: `http://127.0.0.1:${port}/`,
    requests: () => requests.slice(),
    stop: () => new Promise((resolve) => {
      if (proc.exitCode !== null || proc.signalCode !== null) return resolve();
      proc.once("exit", resolve);
      proc.kill("SIGTERM");
    }),
  };
}

// A fresh profile in a folder of its own, removed by close(). The browser's own
// temporary files (its sockets, its helper scripts' files) go to a folder of
// their own, removed with it: under /tmp, as a socket's path has to be short
// and the run's temporary folder may be deep.
export async function browser(options = {}) {
  const profile = tempDir("profile");
  const scratch = fs.mkdtempSync("/tmp/vc-chromium-");
  const gone = () => {
    fs.rmSync(profile, { recursive: true, force: true });
    fs.rmSync(scratch, { recursive: true, force: true });
  };
  let context;
  try {
    context = await chromium.launchPersistentContext(profile, {
      executablePath: CHROMIUM, headless: true, args: FLAGS, acceptDownloads: true,
      env: { ...process.env, TMPDIR: scratch },
      viewport: { width: options.width || 1280, height: options.height || 900 },
      colorScheme: options.colorScheme || "light", serviceWorkers: options.serviceWorkers || "allow",
    });
  } catch (e) {
    gone();
    throw e;
  }
  const page = context.pages()[0] || await context.newPage();
  return {
    context, page,
    close: async () => { await context.close(); gone(); },
  };
}

export async function login(page, user, password) {
  await page.fill("#u", user);
  await page.fill("#p", password);
  await page.click("#go");
}

// Waits for the login to end one way or the other: the report or a message.
export async function loginOutcome(page) {
  await page.waitForFunction(() => !document.getElementById("app").classList.contains("hide")
    || (document.getElementById("err").textContent !== "" && !document.getElementById("go").disabled), null,
  { timeout: 30000 });
  return page.evaluate(() => ({
    opened: !document.getElementById("app").classList.contains("hide"),
    error: document.getElementById("err").textContent,
    button: document.getElementById("go").textContent,
    disabled: document.getElementById("go").disabled,
  }));
}
