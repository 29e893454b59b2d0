// Logs in on a served report site page in the system Chromium, once per
// account, each in a fresh profile; prints one JSON line per account and ends
// with 0 only when every login opened its report.
//   node tests/web/open_page.mjs URL USER PASSWORD [USER PASSWORD ...]
import { browser, login, loginOutcome } from "./harness.mjs";

const [url, ...pairs] = process.argv.slice(2);
if (!url || pairs.length === 0 || pairs.length % 2 !== 0) {
  console.error("usage: open_page.mjs URL USER PASSWORD [USER PASSWORD ...]");
  process.exit(2);
}
let failed = 0;
for (let i = 0; i < pairs.length; i += 2) {
  const b = await browser({ serviceWorkers: "block" });
  try {
    await b.page.goto(url);
    await login(b.page, pairs[i], pairs[i + 1]);
    const out = await loginOutcome(b.page);
    const title = out.opened ? await b.page.textContent("#title") : "";
    console.log(JSON.stringify({ user: pairs[i], opened: out.opened, error: out.error, title }));
    if (!out.opened) failed++;
  } catch (e) {
    console.log(JSON.stringify({ user: pairs[i], opened: false, error: String(e) }));
    failed++;
  } finally {
    await b.close();
  }
}
process.exit(failed ? 1 : 0);
