// Browser flows of the management console: Debian's chromium driven by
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
  folder = mkdtempSync(join(tmpdir(), "quon-browser-"));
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
  await page.screenshot({ path: join(shots, `${name}.png`), fullPage: true });
}

async function logIn(page, code = answer) {
  await page.waitForLoadState("load");  // the picture has stored its answer
  await page.fill("#username", " admin ");
  await page.fill("#password", "pw");
  await page.fill("#verificationCode", code);
  await Promise.all([page.waitForNavigation(), page.click("#ImgBtnLogin")]);
}

test("a framed page asks for the login and returns to itself; logout ends it", { skip }, async () => {
  const page = await newPage();
  await page.goto(`${siteA()}/manage/proxies`);
  assert.match(page.url(), /\/manage\/login\?ReturnUrl=/);
  await shot(page, "01-login");
  await logIn(page, String(Number(answer) + 1));
  assert.match(await page.textContent("#FailureText"), /verification code is wrong/);
  await shot(page, "02-login-wrong-code");
  await logIn(page);
  assert.equal(new URL(page.url()).pathname, "/manage/proxies");
  await shot(page, "03-proxies");
  await Promise.all([page.waitForNavigation(), page.click("button.quit")]);
  assert.equal(new URL(page.url()).pathname, "/manage/login");
  await page.goto(`${siteA()}/manage/main`);
  assert.equal(new URL(page.url()).pathname, "/manage/login");
  await page.context().close();
});

test("single sign-on opens the other site's console; a newer login kills the link", { skip }, async () => {
  const page = await newPage();
  await page.goto(`${siteA()}/manage/login`);
  await logIn(page);
  assert.equal(new URL(page.url()).pathname, "/manage/main");
  await shot(page, "04-main");
  const link = await page.getAttribute("a.sign-on", "href");
  assert.ok(link.startsWith(`${siteB()}/manage/login?user=admin&token=`), link);
  await Promise.all([page.waitForNavigation(), page.click("a.sign-on")]);
  assert.equal(page.url(), `${siteB()}/manage/main`);
  await shot(page, "05-main-of-b");

  // The top bar's switcher on B lists A; choosing it opens A's console.
  await page.click(".switcher summary");
  await shot(page, "05-switcher");
  await Promise.all([page.waitForNavigation(), page.locator(".switcher-menu button", { hasText: "www.a.test" }).click()]);
  assert.equal(page.url(), `${siteA()}/manage/main`);

  const again = await newPage();
  await again.goto(`${siteA()}/manage/login`);
  await logIn(again);
  const stale = await newPage();
  await stale.goto(link);
  assert.match(await stale.textContent("#FailureText"), /sign-on link is not valid/);
  await shot(stale, "06-stale-link");
  for (const p of [page, again, stale]) await p.context().close();
});

test("proxies: add, a failed check keeps the text, edit hides the password, deleting the held row resets", { skip }, async () => {
  const page = await newPage();
  await page.goto(`${siteA()}/manage/proxies`);
  await logIn(page);
  await page.fill("#tbUserName", "fetcher");
  await Promise.all([page.waitForNavigation(), page.click("#lbSubmit")]);
  assert.match(await page.textContent(".message.error"), /address/);
  assert.equal(await page.inputValue("#tbUserName"), "fetcher");
  await shot(page, "07-proxy-check");
  await page.fill("#tbAddress", "http://proxy.a.test:3128");
  await page.fill("#tbPassword", "s3cret");
  await Promise.all([page.waitForNavigation(), page.click("#lbSubmit")]);
  assert.match(await page.textContent(".message.success"), /added/);
  assert.match(await page.textContent("table"), /proxy\.a\.test/);
  assert.doesNotMatch(await page.content(), /s3cret/);
  await Promise.all([page.waitForNavigation(), page.click("button[value^=lbEdit_Click]")]);
  assert.equal(await page.inputValue("#tbAddress"), "http://proxy.a.test:3128");
  assert.equal(await page.inputValue("#tbPassword"), "");
  assert.match(await page.textContent("#formHeading"), /Edit/);
  await shot(page, "08-proxy-edit");
  await Promise.all([page.waitForNavigation(), page.click("button[value^=lbDelete_Click]")]);
  assert.match(await page.textContent("#formHeading"), /Add/);
  assert.equal(await page.inputValue("#tbAddress"), "");
  assert.match(await page.textContent("table"), /Nothing in this list yet/);
  await shot(page, "09-proxy-deleted");
  await page.context().close();
});

test("pages not refreshed (site B): another domain refused; add, edit, delete; narrow screen", { skip }, async () => {
  const page = await newPage();
  await page.goto(`${siteB()}/manage/not-update-pages`);
  await logIn(page);
  await page.fill("#tbFilePath", "http://www.other.test/a.html");
  await Promise.all([page.waitForNavigation(), page.click("#lbSubmit")]);
  assert.match(await page.textContent(".message.error"), /target site/);
  await shot(page, "10-not-update-refused");
  await page.fill("#tbFilePath", "http://www.TARGET-B.test/a.html");
  await Promise.all([page.waitForNavigation(), page.click("#lbSubmit")]);
  assert.match(await page.textContent("table"), /TARGET-B\.test\/a\.html/);
  await Promise.all([page.waitForNavigation(), page.click("button[value^=lbEdit_Click]")]);
  await page.fill("#tbFilePath", "http://www.target-b.test/b.html");
  await Promise.all([page.waitForNavigation(), page.click("#lbSubmit")]);
  assert.match(await page.textContent("table"), /target-b\.test\/b\.html/);
  assert.doesNotMatch(await page.textContent("table"), /a\.html/);
  await shot(page, "11-not-update-edited");
  await Promise.all([page.waitForNavigation(), page.click("button[value^=lbDelete_Click]")]);
  assert.match(await page.textContent("table"), /Nothing in this list yet/);
  await page.setViewportSize({ width: 390, height: 844 });
  await shot(page, "12-narrow");
  await page.goto(`${siteB()}/manage/administrators`);
  await shot(page, "13-administrators");
  await page.context().close();
});
