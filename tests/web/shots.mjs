// Screenshots of the report site page at a phone's width (390 px): the login,
// the customer view and the manager view, each in the light and the dark look.
//   node tests/web/shots.mjs OUT_DIR
import fs from "node:fs";
import path from "node:path";
import { browser, buildSite, login, loginOutcome, serve } from "./harness.mjs";

const out = path.resolve(process.argv[2] || "portal-shots");
fs.mkdirSync(out, { recursive: true });
const site = buildSite();
const server = await serve(site.dir);
try {
  for (const scheme of ["light", "dark"]) {
    for (const who of ["login", "customer", "manager"]) {
      const b = await browser({ width: 390, height: 844, colorScheme: scheme, serviceWorkers: "block" });
      try {
        const { page } = b;
        await page.goto(server.url);
        if (who !== "login") {
          const r = site.readers.find((x) => x.kind === who);
          await login(page, r.user, r.password);
          const o = await loginOutcome(page);
          if (!o.opened) throw new Error(o.error);
          await page.waitForTimeout(500);
        }
        const file = path.join(out, `portal_${who}_${scheme}.png`);
        await page.screenshot({ path: file, fullPage: who !== "customer" ? true : false });
        console.log(file);
      } finally { await b.close(); }
    }
  }
} finally { await server.stop(); }
