// What the console's browser flows share: finding Debian's chromium and
// playwright-core (skipping the flows without them, failing under CI=true),
// starting the console test server (ctest passes its path) in a folder of
// its own, launching chromium, opening pages, screenshots and logging in.
import assert from "node:assert/strict";
import { spawn, execFileSync } from "node:child_process";
import { mkdtempSync, writeFileSync, mkdirSync, copyFileSync, rmSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";

const serverBinary = process.env.QUON_CONSOLE_SERVER;
const shots = process.env.QUON_SCREENSHOT_DIR || join(process.cwd(), "screenshots");
const logConfig = process.env.QUON_LOG_CONFIG;

// The seed row of the super administrator "admin": the password "pw" in the
// older stored form (MD5); the first login stores a new hash.
export const ADMIN_SEED =
  "INSERT INTO SiteUser (UserName, Password, UserType, IsActive) VALUES ('admin', '8fe4c11451281c094a6578e6ddbf5eed', 0, 1);\n";

// The seed row of a site `name` at www.<root> on `port`, mirroring
// www.<target> on `targetPort`, switched on.
export function siteRow(name, port, root, target, targetPort = 80) {
  return "INSERT INTO Site (SiteName, SiteProtoco, SitePort, SiteChildDomain, SiteRootDomain, TargetSiteProtoco, TargetSitePort, " +
    `TargetSiteChildDomain, TargetSiteRootDomain, SiteStatus) VALUES ('${name}', 'http', ${port}, 'www', '${root}', 'http', ${targetPort}, ` +
    `'www', '${target}', 1);\n`;
}

// Sites A (www.a.test) and B (www.b.test) on `port`, mirroring
// www.target-a.test and www.target-b.test, each with an active "Default"
// setting profile in utf-8; and the super administrator.
export function twoSitesSeed(port) {
  return ADMIN_SEED + siteRow("Site A", port, "a.test", "target-a.test") + siteRow("Site B", port, "b.test", "target-b.test") +
    "INSERT INTO SiteSetting (SiteId, Name, Charset, IsActive) VALUES (1, 'Default', 'utf-8', 1);\n" +
    "INSERT INTO SiteSetting (SiteId, Name, Charset, IsActive) VALUES (2, 'Default', 'utf-8', 1);\n";
}

function findProgram(names) {
  for (const name of names) {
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
const chromiumPath = findProgram(["chromium", "chromium-browser"]);

// Whether the flows can run here. `programs` are further programs looked up
// on PATH, `variables` environment variables the flows need. Returns `skip`
// (false, or why the flows are skipped) and the paths of `programs`; what is
// missing fails the run under CI=true.
export function requirements({ programs = [], variables = [] } = {}) {
  let missing = !playwright ? "playwright-core is not installed (npm ci in tests/browser)"
    : !chromiumPath ? "no chromium on PATH"
    : "";
  const paths = {};
  for (const name of programs) {
    paths[name] = findProgram([name]);
    if (!missing && !paths[name]) missing = `no ${name} on PATH`;
  }
  for (const variable of variables) {
    if (!missing && !process.env[variable]) missing = `${variable} is not set`;
  }
  if (missing && process.env.CI === "true") throw new Error(missing);
  const skip = missing || !serverBinary ? missing || "QUON_CONSOLE_SERVER is not set" : false;
  return { skip, paths };
}

export function freePort() {
  return new Promise((resolve) => {
    const probe = createServer();
    probe.listen(0, "127.0.0.1", () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

// A console test server on a free port in a new temporary folder (named
// from `folderPrefix`) with a SQLite file. `config` adds members to (or
// replaces members of) quon.json; `seed(port)` gives the SQL the server runs
// on its new database. The answer is `origin` (http://<host>:<port>), the
// port, the login's verification answer, the process and the folder.
export async function startServer({ folderPrefix = "quon-browser-", host = "www.a.test", config = {}, seed }) {
  const port = await freePort();
  const folder = mkdtempSync(join(tmpdir(), folderPrefix));
  copyFileSync(logConfig, join(folder, "log.properties"));
  writeFileSync(join(folder, "quon.json"), JSON.stringify({
    ConnectionString: "sqlite:quon.db", DataFolder: ".", LogConfig: "log.properties", MemcachedServers: [],
    ...config, Listen: [{ Address: "127.0.0.1", Port: port, Scheme: "http" }],
  }));
  writeFileSync(join(folder, "seed.sql"), seed(port));
  const child = spawn(serverBinary, ["--config", join(folder, "quon.json")], {
    cwd: folder, env: { ...process.env, QUON_TEST_SEED_SQL: join(folder, "seed.sql") }, stdio: ["ignore", "pipe", "pipe"],
  });
  const server = { child, folder, port, answer: undefined, origin: `http://${host}:${port}` };
  const output = [];
  child.stderr.on("data", (chunk) => output.push(chunk.toString()));
  try {
    await new Promise((resolve, reject) => {
      let text = "";
      const timer = setTimeout(() => reject(new Error("the server did not start: " + output.join(""))), 30000);
      child.stdout.on("data", (chunk) => {
        text += chunk.toString();
        const found = /verification answer: (\d+)/.exec(text);
        if (found) server.answer = found[1];
        if (text.includes("listening on")) {
          clearTimeout(timer);
          resolve();
        }
      });
      child.on("exit", (code) => reject(new Error(`the server exited with ${code}: ` + output.join(""))));
    });
  } catch (error) {
    await stopServer(server);
    throw error;
  }
  return server;
}

export async function stopServer(server) {
  if (!server) return;
  if (server.child.exitCode === null && server.child.signalCode === null) {
    server.child.kill("SIGTERM");
    await new Promise((resolve) => server.child.once("exit", resolve));
  }
  rmSync(server.folder, { recursive: true, force: true });
}

// Closes the browser and stops the servers (each of them may be absent).
export async function closeAll(browser, ...servers) {
  if (browser) await browser.close();
  for (const server of servers) await stopServer(server);
}

// Chromium with the test hosts (*.test) resolved to 127.0.0.1; the
// screenshot folder is made on the way.
export async function launchBrowser() {
  mkdirSync(shots, { recursive: true });
  return playwright.chromium.launch({
    executablePath: chromiumPath,
    args: ["--disable-background-networking", "--disable-component-update", "--no-first-run",
           "--host-resolver-rules=MAP *.test 127.0.0.1"],
  });
}

// A page in a context of its own that accepts every dialog.
export async function newPage(browser, { width = 1280, height = 800 } = {}) {
  const context = await browser.newContext({ viewport: { width, height } });
  const page = await context.newPage();
  page.on("dialog", (dialog) => dialog.accept());
  return page;
}

// The screenshot function of one flow file: `<prefix><name>.png` in the
// screenshot folder, the whole page.
export function screenshots(prefix = "") {
  return async (page, name) => {
    await page.screenshot({ path: join(shots, `${prefix}${name}.png`), fullPage: true });
  };
}

// Fills the login form on the page and sends it.
export async function logIn(page, code, user = "admin") {
  await page.waitForLoadState("load");  // the picture has stored its answer
  await page.fill("#username", user);
  await page.fill("#password", "pw");
  await page.fill("#verificationCode", code);
  await Promise.all([page.waitForNavigation(), page.click("#ImgBtnLogin")]);
}

// Opens `path` on `server`, logging in on the way, and checks that the
// login returned to it.
export async function openLoggedIn(page, server, path) {
  await page.goto(`${server.origin}${path}`);
  await logIn(page, server.answer);
  assert.equal(new URL(page.url()).pathname, path.split("?")[0]);
}
