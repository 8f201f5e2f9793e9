// Browser flows of the console's site pages: Debian's chromium driven by
// playwright-core under node's test runner, against the console test server
// (ctest passes its path). Each page visited is saved as a screenshot.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn, execFileSync } from "node:child_process";
import { mkdtempSync, writeFileSync, mkdirSync, copyFileSync, rmSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";

const server = process.env.QUON_CONSOLE_SERVER;
const shots = process.env.QUON_SCREENSHOT_DIR || join(process.cwd(), "screenshots");
const logConfig = process.env.QUON_LOG_CONFIG;

function findChromium() {
  for (const name of ["chromium", "chromium-browser"]) {
    try {
      return execFileSync("sh", ["-c", `command -v ${name}`]).toString().trim();
    } catch {}
  }
  return "";
}

let playwright;
try {
  playwright = await import("playwright-core");
} catch {}
const chromiumPath = findChromium();
const missing = !playwright ? "playwright-core is not installed (npm ci in tests/browser)" : !chromiumPath ? "no chromium on PATH" : "";
if (missing && process.env.CI === "true") throw new Error(missing);
const skip = missing || !server ? missing || "QUON_CONSOLE_SERVER is not set" : false;

let browser, child, port, answer, folder;
const output = [];

function freePort() {
  return new Promise((resolve) => {
    const probe = createServer();
    probe.listen(0, "127.0.0.1", () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

before(async () => {
  if (skip) return;
  port = await freePort();
  folder = mkdtempSync(join(tmpdir(), "quon-browser-sites-"));
  copyFileSync(logConfig, join(folder, "log.properties"));
  writeFileSync(join(folder, "quon.json"), JSON.stringify({
    ConnectionString: "sqlite:quon.db", DataFolder: ".", LogConfig: "log.properties", MemcachedServers: [],
    Listen: [{ Address: "127.0.0.1", Port: port, Scheme: "http" }],
  }));
  const site = (name, root, target) =>
    `INSERT INTO Site (SiteName, SiteProtoco, SitePort, SiteChildDomain, SiteRootDomain, TargetSiteProtoco, TargetSitePort, ` +
    `TargetSiteChildDomain, TargetSiteRootDomain, SiteStatus) VALUES ('${name}', 'http', ${port}, 'www', '${root}', 'http', 80, 'www', '${target}', 1);\n`;
  writeFileSync(join(folder, "seed.sql"),
    // The password "pw" in the older stored form (MD5); the first login stores a new hash.
    "INSERT INTO SiteUser (UserName, Password, UserType, IsActive) VALUES ('admin', '8fe4c11451281c094a6578e6ddbf5eed', 0, 1);\n" +
    site("Site A", "a.test", "target-a.test") + site("Site B", "b.test", "target-b.test") +
    "INSERT INTO SiteSetting (SiteId, Name, Charset, IsActive) VALUES (1, 'Default', 'utf-8', 1);\n" +
    "INSERT INTO SiteSetting (SiteId, Name, Charset, IsActive) VALUES (2, 'Default', 'utf-8', 1);\n");
  child = spawn(server, ["--config", join(folder, "quon.json")], {
    cwd: folder, env: { ...process.env, QUON_TEST_SEED_SQL: join(folder, "seed.sql") }, stdio: ["ignore", "pipe", "pipe"],
  });
  child.stderr.on("data", (chunk) => output.push(chunk.toString()));
  await new Promise((resolve, reject) => {
    let text = "";
    const timer = setTimeout(() => reject(new Error("the server did not start: " + output.join(""))), 30000);
    child.stdout.on("data", (chunk) => {
      text += chunk.toString();
      const found = /verification answer: (\d+)/.exec(text);
      if (found) answer = found[1];
      if (text.includes("listening on")) {
        clearTimeout(timer);
        resolve();
      }
    });
    child.on("exit", (code) => reject(new Error(`the server exited with ${code}: ` + output.join(""))));
  });
  mkdirSync(shots, { recursive: true });
  browser = await playwright.chromium.launch({
    executablePath: chromiumPath,
    args: ["--disable-background-networking", "--disable-component-update", "--no-first-run",
           "--host-resolver-rules=MAP *.test 127.0.0.1"],
  });
});

after(async () => {
  if (browser) await browser.close();
  if (child) {
    child.kill("SIGTERM");
    await new Promise((resolve) => child.once("exit", resolve));
  }
  if (folder) rmSync(folder, { recursive: true, force: true });
});

const siteA = () => `http://www.a.test:${port}`;
const siteB = () => `http://www.b.test:${port}`;

async function newPage(width = 1280, height = 800) {
  const context = await browser.newContext({ viewport: { width, height } });
  const page = await context.newPage();
  page.on("dialog", (dialog) => dialog.accept());
  return page;
}

async function shot(page, name) {
  await page.screenshot({ path: join(shots, `sites-${name}.png`), fullPage: true });
}

// The rows of one SELECT on the server's database, through its test route.
async function query(sql) {
  const answer = await fetch(`http://127.0.0.1:${port}/test/query?sql=${encodeURIComponent(sql)}`);
  return (await answer.text()).split("\n").filter((line) => line !== "");
}

async function logIn(page, code = answer) {
  await page.waitForLoadState("load");  // the picture has stored its answer
  await page.fill("#username", " admin ");
  await page.fill("#password", "pw");
  await page.fill("#verificationCode", code);
  await Promise.all([page.waitForNavigation(), page.click("#ImgBtnLogin")]);
}

test("a super administrator adds www.c.test and opens its console from the site list", { skip }, async () => {
  const page = await newPage();
  await page.goto(`${siteA()}/manage/site-info?mode=1`);
  await logIn(page);
  assert.equal(new URL(page.url()).pathname + new URL(page.url()).search, "/manage/site-info?mode=1");
  await shot(page, "01-add-form");
  await page.fill("#siteNameBox", "Site C");
  await page.fill("#selfChildDomain", "www");
  await page.fill("#selfRootDomain", "c.test");
  await page.fill("#selfSitePort", String(port));
  await page.fill("#targetChildDomain", "www");
  await page.fill("#targetRootDomain", "target-c.test");
  await page.fill("#targetPort", "80");
  await Promise.all([page.waitForNavigation(), page.click("#Submit")]);
  assert.equal(new URL(page.url()).pathname, "/manage/main");
  const siteC = `http://www.c.test:${port}`;
  assert.match(await page.textContent("#SiteList"), new RegExp(`www\\.c\\.test:${port}`));
  await shot(page, "02-main-lists-c");

  const [id] = await query("SELECT SiteId FROM Site WHERE SiteName = 'Site C'");
  assert.ok(id, "the site row");
  assert.deepEqual(await query(`SELECT Name, IsActive, Charset FROM SiteSetting WHERE SiteId = ${id}`), ["Default|1|utf-8"]);

  const link = page.locator("a.sign-on", { hasText: `www.c.test:${port}` });
  await Promise.all([page.waitForNavigation(), link.click()]);
  assert.equal(page.url(), `${siteC}/manage/main`);
  await shot(page, "03-main-of-c");
  await page.goto(`${siteC}/manage/site-info`);
  assert.equal(await page.inputValue("#siteNameBox"), "Site C");
  assert.equal(await page.inputValue("#selfRootDomain"), "c.test");
  await page.fill("#CNZZCredentials", "12|s3cret");
  await Promise.all([page.waitForNavigation(), page.click("#Submit")]);
  assert.match(await page.textContent("#successInfo"), /saved/);
  assert.equal(await page.inputValue("#CNZZCredentials"), "12|********");
  assert.doesNotMatch(await page.content(), /s3cret/);
  await shot(page, "04-site-of-c-saved");
  await page.goto(`${siteC}/manage/statistics`);
  await shot(page, "05-statistics-none");
  await page.context().close();
});
