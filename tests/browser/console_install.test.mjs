// The installer in a browser: the console test server started in a fresh
// folder without a configuration file (install mode, no pauses), its
// connectivity check pointed at a loopback page holding the marker. Each
// step is saved as a screenshot ("install-*.png").
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn, execFileSync } from "node:child_process";
import { mkdtempSync, mkdirSync, copyFileSync, rmSync, readFileSync, statSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { launchBrowser, requirements, screenshots } from "./harness.mjs";

const server = process.env.QUON_CONSOLE_SERVER;
const logConfig = process.env.QUON_LOG_CONFIG;
const marker = "quon-connectivity-marker-7f3a";

const { skip } = requirements({ programs: ["sqlite3"] });
const shot = screenshots("install-");

let browser, folder, markerServer, markerPort;
const children = [];

// Starts the server on `config`; resolves with its port, its verification
// answer and whether it printed the installer's address.
function start(config, env = {}) {
  const child = spawn(server, ["--config", config], {
    cwd: folder, env: { ...process.env, ...env }, stdio: ["ignore", "pipe", "pipe"],
  });
  children.push(child);
  const errors = [];
  child.stderr.on("data", (chunk) => errors.push(chunk.toString()));
  return new Promise((resolve, reject) => {
    let text = "";
    const timer = setTimeout(() => reject(new Error("the server did not start: " + errors.join(""))), 30000);
    child.stdout.on("data", (chunk) => {
      text += chunk.toString();
      const listening = /listening on http:\/\/127\.0\.0\.1:(\d+)\n/.exec(text);
      const answer = /verification answer: (\d+)/.exec(text);
      if (listening && (text.includes("/install/ to install") || !env.QUON_TEST_INSTALL_CHECK_ADDRESS)) {
        clearTimeout(timer);
        // The installer's line follows the listening line at once.
        setTimeout(() => resolve({ child, port: Number(listening[1]), answer: answer && answer[1], installer: text.includes("/install/ to install"), text }), 100);
      }
    });
    child.on("exit", (code) => reject(new Error(`the server exited with ${code}: ` + errors.join(""))));
  });
}

async function stop(child) {
  if (child.exitCode !== null) return;
  child.kill("SIGTERM");
  await new Promise((resolve) => child.once("exit", resolve));
}

before(async () => {
  if (skip) return;
  folder = mkdtempSync(join(tmpdir(), "quon-install-"));
  mkdirSync(join(folder, "etc"));
  copyFileSync(logConfig, join(folder, "etc", "log.properties"));
  markerServer = createServer((request, response) => {
    response.writeHead(200, { "Content-Type": "text/html; charset=utf-8" });
    response.end(`<html><body>${marker}</body></html>`);
  });
  await new Promise((resolve) => markerServer.listen(0, "127.0.0.1", resolve));
  markerPort = markerServer.address().port;
  browser = await launchBrowser();
});

after(async () => {
  if (browser) await browser.close();
  for (const child of children) await stop(child);
  if (markerServer) markerServer.close();
  if (folder) rmSync(folder, { recursive: true, force: true });
});

function sql(database, query) {
  return execFileSync("sqlite3", [database, query]).toString().trim();
}

test("the wizard installs a site and the same process serves its console; the installer is gone for good", { skip }, async () => {
  const config = join(folder, "etc", "quon.json");
  const first = await start(config, {
    QUON_TEST_INSTALL_CHECK_ADDRESS: `http://127.0.0.1:${markerPort}/`, QUON_TEST_INSTALL_CHECK_MARKER: marker,
  });
  assert.ok(first.installer, first.text);
  const port = first.port;
  const installer = `http://127.0.0.1:${port}/install/`;
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  const page = await context.newPage();

  await page.goto(installer);
  assert.match(await page.textContent("#panelAgreement h1"), /Welcome/);
  await shot(page, "1-agreement");

  await Promise.all([page.waitForNavigation(), page.click("#agree")]);
  for (const id of ["#checkInternet", "#checkWrite", "#checkRead"]) assert.equal((await page.textContent(id)).trim(), "OK", id);
  await shot(page, "2-check");

  await Promise.all([page.waitForNavigation(), page.click("#checkNext")]);
  assert.equal(await page.inputValue("#ServerNameBox"), join(folder, "var"));
  assert.equal(await page.isVisible("#pwdBox"), false);  // SQLite: no login
  await page.fill("#siteNameBox", "Mirror");
  await page.fill("#selfRootDomain", "mirror.test");
  await page.fill("#selfSitePort", String(port));
  await page.fill("#targetRootDomain", "target.test");
  await page.fill("#targetPort", String(markerPort));
  await page.fill("#AdminUser", "admin");
  await page.fill("#AdminPass", "pw-install-1");
  await shot(page, "3-database");
  await Promise.all([page.waitForNavigation(), page.click("#TestDB")]);
  assert.match(await page.textContent("#laDBInfo"), /will be created/);
  assert.equal(await page.inputValue("#selfRootDomain"), "mirror.test");
  await shot(page, "4-database-tested");

  await page.fill("#AdminPass", "pw-install-1");  // passwords are never sent back
  await Promise.all([page.waitForNavigation(), page.click("#ibNext")]);
  assert.match(page.url(), /\?step=process$/);
  await page.waitForSelector("body[data-install]", { timeout: 30000 });
  assert.equal(await page.getAttribute("body", "data-install"), "success", await page.textContent("body"));
  assert.equal(await page.locator("li.action.done").count(), 7);
  await shot(page, "5-success");

  // The configuration and the database.
  assert.equal(statSync(config).mode & 0o777, 0o600);
  const written = JSON.parse(readFileSync(config, "utf8"));
  assert.match(written.ConnectionString, /^sqlite:/);
  assert.equal(written.Version, "1.1");
  assert.match(written.InstallationSecret, /^[0-9a-f]{64}$/);
  const database = join(folder, "var", "quon.db");
  assert.equal(sql(database, `SELECT COUNT(*) FROM Site WHERE SiteRootDomain = 'mirror.test' AND SitePort = ${port} AND TargetSitePort = ${markerPort}`), "1");
  assert.equal(sql(database, "SELECT COUNT(*) FROM SiteSetting WHERE IsActive = 1 AND SiteId = (SELECT SiteId FROM Site)"), "1");
  assert.equal(sql(database, "SELECT COUNT(*) FROM SiteUser WHERE UserName = 'admin' AND UserType = 0 AND Password LIKE '$y$%'"), "1");

  // Without a restart: the console of the new site admits the administrator.
  const login = page.locator("#consoleLogin");
  assert.equal(await login.getAttribute("href"), `http://www.mirror.test:${port}/manage/login`);
  await Promise.all([page.waitForNavigation(), login.click()]);
  await page.waitForLoadState("load");
  await page.fill("#username", "admin");
  await page.fill("#password", "pw-install-1");
  await page.fill("#verificationCode", first.answer);
  await Promise.all([page.waitForNavigation(), page.click("#ImgBtnLogin")]);
  assert.equal(new URL(page.url()).pathname, "/manage/main");
  await shot(page, "6-console");
  await page.goto(`http://www.mirror.test:${port}/manage/upgrade`);
  assert.equal(await page.isDisabled("#btnUpgrade"), true);  // 1.1 is installed
  await shot(page, "7-upgrade");

  await page.goto(installer);
  assert.doesNotMatch(await page.content(), /panelAgreement|Welcome to/);
  await stop(first.child);

  const second = await start(config);
  assert.equal(second.installer, false);
  assert.equal(second.port, port);  // the installer's port was written
  await page.goto(installer);
  assert.doesNotMatch(await page.content(), /panelAgreement|Welcome to/);
  await shot(page, "8-after-restart");
  await context.close();
  await stop(second.child);
});
