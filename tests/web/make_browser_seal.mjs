// Seals a package with Chromium's Web Crypto in the program's own package form
// ({salt, nonce, data, rounds}: 16-byte salt, 12-byte nonce, AES-256-GCM
// ciphertext followed by its 16-byte tag, all standard Base64 with padding;
// key by PBKDF2-HMAC-SHA-256 over the UTF-8 password), for the C++ side to open.
//
// Run as a script it writes the checked-in fixture that services_tests opens
// (Seal.OpensAPackageSealedByChromium):
//
//     node tests/web/make_browser_seal.mjs [out.json]
//
// default out: tests/data/portal/browser_seal.json. The browser test run
// (site.test.mjs) also seals a fresh one on every run and hands it to the same test.
import fs from "node:fs";
import path from "node:path";
import { pathToFileURL } from "node:url";
import { ROOT, TEST_DATA, browser, serve, tempDir } from "./harness.mjs";

// What services_tests expects inside: the compact UTF-8 JSON the program itself
// would seal for its sample payload, under this password.
export const SEAL_PLAINTEXT = '{"kind":"customer","title":"شرکت \\"آلفا\\" <b>","rows":[["1403/01/02",12500.0,7]],'
  + '"company":{"name":"باربری نمونه"}}';
export const SEAL_PASSWORD = "رمز-پنهان-۱۲";
export const SEAL_ROUNDS = 250000;
export const SERVICES_TESTS = process.env.VELCURIN_SERVICES_TESTS || path.join(ROOT, "build/tests/services_tests");

// Seals `text` inside the page (which must be a secure context, e.g. served on
// 127.0.0.1); answers the package with its members in the program's order.
export function sealInPage(page, text, password, rounds) {
  return page.evaluate(async ({ text, password, rounds }) => {
    const enc = new TextEncoder();
    const salt = crypto.getRandomValues(new Uint8Array(16));
    const iv = crypto.getRandomValues(new Uint8Array(12));
    const base = await crypto.subtle.importKey("raw", enc.encode(password), "PBKDF2", false, ["deriveKey"]);
    const key = await crypto.subtle.deriveKey({ name: "PBKDF2", hash: "SHA-256", salt, iterations: rounds },
      base, { name: "AES-GCM", length: 256 }, false, ["encrypt"]);
    const data = new Uint8Array(await crypto.subtle.encrypt({ name: "AES-GCM", iv, tagLength: 128 }, key,
      enc.encode(text)));
    const b64 = (bytes) => { let s = ""; for (const b of bytes) s += String.fromCharCode(b); return btoa(s); };
    return { salt: b64(salt), nonce: b64(iv), data: b64(data), rounds };
  }, { text, password, rounds });
}

async function main() {
  const out = process.argv[2] || path.join(TEST_DATA, "portal/browser_seal.json");
  const empty = tempDir("seal-page");
  const server = await serve(empty);
  const b = await browser();
  try {
    await b.page.goto(server.url);
    const pkg = await sealInPage(b.page, SEAL_PLAINTEXT, SEAL_PASSWORD, SEAL_ROUNDS);
    fs.writeFileSync(out, JSON.stringify(pkg, null, 4) + "\n");
    console.log(`sealed by Chromium ${b.context.browser()?.version() ?? ""} into ${out}`);
  } finally {
    await b.close();
    await server.stop();
    fs.rmSync(empty, { recursive: true, force: true });
  }
}

if (process.argv[1] && import.meta.url === pathToFileURL(path.resolve(process.argv[1])).href) await main();
