// Browser flows of the console's rule and setting-profile pages: Debian's
// chromium driven by playwright-core under node's test runner, against the
// console test server (ctest passes its path). Each page visited is saved
// as a screenshot.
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
  folder = mkdtempSync(join(tmpdir(), "quon-browser-rules-"));
  copyFileSync(logConfig, join(folder, "log.properties"));
  writeFileSync(join(folder, "quon.json"), JSON.stringify({
    ConnectionString: "sqlite:quon.db", DataFolder: ".", LogConfig: "log.properties", MemcachedServers: [],
    Listen: [{ Address: "127.0.0.1", Port: port, Scheme: "http" }],
  }));
  writeFileSync(join(folder, "seed.sql"),
    // The password "pw" in the older stored form (MD5).
    "INSERT INTO SiteUser (UserName, Password, UserType, IsActive) VALUES ('admin', '8fe4c11451281c094a6578e6ddbf5eed', 0, 1);\n" +
    `INSERT INTO Site (SiteName, SiteProtoco, SitePort, SiteChildDomain, SiteRootDomain, TargetSiteProtoco, TargetSitePort, ` +
    `TargetSiteChildDomain, TargetSiteRootDomain, SiteStatus) VALUES ('Site A', 'http', ${port}, 'www', 'a.test', 'http', 80, 'www', 'target-a.test', 1);\n` +
    "INSERT INTO SiteSetting (SiteId, Name, Charset, IsActive, CacheExpireTime) VALUES (1, 'Default', 'utf-8', 1, 3600);\n" +
    "INSERT INTO TitleCategory (SiteId, CategoryName, IsDefault) VALUES (0, 'Shared words', 1);\n");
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

const site = () => `http://www.a.test:${port}`;

async function loggedIn(path) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 900 } });
  const page = await context.newPage();
  page.on("dialog", (dialog) => dialog.accept());
  await page.goto(`${site()}${path}`);
  await page.waitForLoadState("load");
  await page.fill("#username", "admin");
  await page.fill("#password", "pw");
  await page.fill("#verificationCode", answer);
  await Promise.all([page.waitForNavigation(), page.click("#ImgBtnLogin")]);
  assert.equal(new URL(page.url()).pathname, path.split("?")[0]);
  return page;
}

async function shot(page, name) {
  await page.screenshot({ path: join(shots, `${name}.png`), fullPage: true });
}

async function submit(page, selector = "#lbSubmit") {
  await Promise.all([page.waitForNavigation(), page.click(selector)]);
}

test("replace rules: site and global lists, edit, an emptied priority, delete", { skip }, async () => {
  const page = await loggedIn("/manage/replace-rules");
  await page.fill("#tbName", "site words");
  await page.fill("#tbOldValue", "site-old");
  await page.fill("#tbNewValue", "site-new");
  await submit(page);
  assert.match(await page.textContent("table"), /site-old/);
  await shot(page, "rules-01-replace-site");

  await page.goto(`${site()}/manage/replace-rules?global=TRUE`);
  assert.match(await page.textContent("h1"), /Global replace rules/);
  assert.doesNotMatch(await page.textContent("table"), /site-old/);
  assert.equal(await page.isChecked("#cbIsGlobal"), true);
  await page.fill("#tbName", "global words");
  await page.fill("#tbOldValue", "global-old");
  await submit(page);
  assert.match(await page.textContent("table"), /global-old/);
  assert.equal(new URL(page.url()).search, "?global=TRUE");
  assert.equal(await page.isChecked("#cbIsGlobal"), true);
  await shot(page, "rules-02-replace-global");

  await page.click("text=This site's rules");
  await page.waitForLoadState("load");
  assert.doesNotMatch(await page.textContent("table"), /global-old/);
  await Promise.all([page.waitForNavigation(), page.click("button[value^=lbEdit_Click]")]);
  assert.match(await page.textContent("#formHeading"), /Edit the replace rule/);
  assert.equal(await page.inputValue("#tbOldValue"), "site-old");
  assert.equal(await page.inputValue("#tbNewValue"), "site-new");
  assert.equal(await page.isChecked("#cbIsGlobal"), false);
  await shot(page, "rules-03-replace-edit");

  await page.fill("#tbPriority", "");
  await submit(page);
  assert.match(await page.textContent("body"), /priority must be a whole number/);
  await shot(page, "rules-04-replace-error-page");

  await page.goto(`${site()}/manage/replace-rules`);
  await Promise.all([page.waitForNavigation(), page.click("button[value^=lbEdit_Click]")]);
  await Promise.all([page.waitForNavigation(), page.click("button[value^=lbDelete_Click]")]);
  assert.match(await page.textContent("#formHeading"), /Add a replace rule/);
  assert.equal(await page.inputValue("#tbOldValue"), "");
  assert.equal(await page.inputValue("#tbPriority"), "1");
  assert.match(await page.textContent("table"), /Nothing in this list yet/);
  await page.context().close();
});

test("global node rules: with the node number and the priority wrong, only the node-number message", { skip }, async () => {
  const page = await loggedIn("/manage/node-rules/global");
  assert.match(await page.textContent("h1"), /Global node rules/);
  await page.fill("#tbName", "banner");
  await page.fill("#tbExpression", "//div[@class='banner']");
  await page.fill("#tbOperationIndex", "first");
  await page.fill("#tbPriority", "high");
  await submit(page);
  const errors = await page.locator(".message.error").allTextContents();
  assert.deepEqual(errors, ["The node number must be a whole number."]);
  assert.equal(await page.inputValue("#tbExpression"), "//div[@class='banner']");
  await shot(page, "rules-05-node-global-check");
  await page.fill("#tbOperationIndex", "0");
  await page.fill("#tbPriority", "1");
  await page.selectOption("#ddlOperationType", "1");
  await submit(page);
  assert.match(await page.textContent(".message.success"), /global node rule was added/);
  assert.match(await page.textContent("table"), /banner/);
  await shot(page, "rules-06-node-global-added");
  await page.context().close();
});

test("the other rule pages and the setting profiles render", { skip }, async () => {
  const page = await loggedIn("/manage/site-settings");
  assert.match(await page.textContent("#formHeading"), /Edit the setting profile/);
  assert.equal(await page.isDisabled("input[name=IsActive][value='0']"), true);
  await shot(page, "rules-07-site-settings");
  for (const [path, name] of [["/manage/delete-rules", "delete"], ["/manage/translate-rules", "translate"],
                              ["/manage/content-extraction-rules", "extraction"], ["/manage/title-original-rules", "title"],
                              ["/manage/internal-site-search", "search"], ["/manage/url-encoding-rules", "url-encoding"],
                              ["/manage/redirect-rules", "redirect"]]) {
    await page.goto(`${site()}${path}`);
    assert.equal(await page.locator(".message.error").count(), 0, path);
    if (name === "title") assert.match(await page.textContent("#ddlCategory"), /Shared words/);
    await shot(page, `rules-08-${name}`);
  }
  await page.context().close();
});
