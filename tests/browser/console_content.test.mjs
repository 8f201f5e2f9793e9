// Browser flows of the console's content pages: Debian's chromium driven by
// playwright-core under node's test runner, against the console test server
// (ctest passes its path) with a SQLite file and the upload folder
// "/quon_upload/". Each page visited is saved as a screenshot.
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
  folder = mkdtempSync(join(tmpdir(), "quon-content-"));
  copyFileSync(logConfig, join(folder, "log.properties"));
  writeFileSync(join(folder, "quon.json"), JSON.stringify({
    ConnectionString: "sqlite:quon.db", DataFolder: ".", LogConfig: "log.properties", MemcachedServers: [],
    UploadFolder: "/quon_upload/", Listen: [{ Address: "127.0.0.1", Port: port, Scheme: "http" }],
  }));
  writeFileSync(join(folder, "seed.sql"),
    // The password "pw" in the older stored form (MD5).
    "INSERT INTO SiteUser (UserName, Password, UserType, IsActive) VALUES ('admin', '8fe4c11451281c094a6578e6ddbf5eed', 0, 1);\n" +
    "INSERT INTO Site (SiteName, SiteProtoco, SitePort, SiteChildDomain, SiteRootDomain, TargetSiteProtoco, TargetSitePort, " +
    `TargetSiteChildDomain, TargetSiteRootDomain, SiteStatus) VALUES ('Site A', 'http', ${port}, 'www', 'a.test', 'http', 80, 'www', 'target-a.test', 1);\n` +
    "INSERT INTO SiteSetting (SiteId, Name, Charset, IsActive) VALUES (1, 'Default', 'utf-8', 1);\n");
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

async function newPage(width = 1280, height = 900) {
  const context = await browser.newContext({ viewport: { width, height } });
  const page = await context.newPage();
  page.on("dialog", (dialog) => dialog.accept());
  return page;
}

async function shot(page, name) {
  await page.screenshot({ path: join(shots, `${name}.png`), fullPage: true });
}

// Opens `path`, logging in on the way.
async function openLoggedIn(page, path) {
  await page.goto(`${siteA()}${path}`);
  await page.waitForLoadState("load");
  await page.fill("#username", "admin");
  await page.fill("#password", "pw");
  await page.fill("#verificationCode", answer);
  await Promise.all([page.waitForNavigation(), page.click("#ImgBtnLogin")]);
  assert.equal(new URL(page.url()).pathname, path);
}

async function click(page, selector) {
  await Promise.all([page.waitForNavigation(), page.click(selector)]);
}

// The status and headers of a GET by the page itself (the browser resolves
// the test hosts).
function fetchFromPage(page, path) {
  return page.evaluate(async (address) => {
    const answer = await fetch(address, { cache: "no-store" });
    return {
      status: answer.status, type: answer.headers.get("content-type"),
      nosniff: answer.headers.get("x-content-type-options"), policy: answer.headers.get("content-security-policy"),
    };
  }, path);
}

// One transparent pixel (PNG specification: IHDR 1x1, colour type 6).
const pixel = Buffer.from(
  "89504e470d0a1a0a0000000d49484452000000010000000108060000001f15c4890000000d49444154789c63f80f00000101010018dd8db00000000049454e44ae426082",
  "hex");

test("an article with a thumbnail: the edit page shows the picture; an SVG is refused; no way out of the folder", { skip }, async () => {
  const page = await newPage();
  await openLoggedIn(page, "/manage/article-categories");
  await page.fill("#tbName", "News");
  await click(page, "#lbSubmit");
  assert.match(await page.textContent("#gvList"), /News/);
  await shot(page, "content-01-categories");

  await page.goto(`${siteA()}/manage/article`);
  await page.fill("#tbTitle", "First article");
  await page.fill("#tbContent", "<p>Hello</p>");
  await page.setInputFiles("#fileThumbnail", { name: "pixel.png", mimeType: "image/png", buffer: pixel });
  await shot(page, "content-02-article-add");
  await click(page, "#lbSubmit");
  assert.equal(new URL(page.url()).pathname, "/manage/article-list");
  assert.match(await page.textContent("#gvList"), /First article/);
  await shot(page, "content-03-article-list");

  await click(page, "#gvList a:has-text('First article')");
  const image = page.locator("#imgThumbnail");
  await image.waitFor();
  const src = await image.getAttribute("src");
  assert.match(src, /^\/quon_upload\/\d{8}\/\d+\.png$/);
  await page.waitForFunction(() => document.querySelector("#imgThumbnail").complete);
  assert.equal(await image.evaluate((img) => img.naturalWidth), 1);
  const picture = await fetchFromPage(page, src);
  assert.equal(picture.status, 200);
  assert.equal(picture.type, "image/png");
  assert.equal(picture.nosniff, "nosniff");
  assert.equal(picture.policy, "sandbox");
  assert.equal(await page.inputValue("#tbTitle"), "First article");
  await shot(page, "content-04-article-edit");

  await page.goto(`${siteA()}/manage/article`);
  await page.fill("#tbTitle", "Drawing");
  await page.fill("#tbContent", "<p>x</p>");
  await page.setInputFiles("#fileThumbnail", {
    name: "drawing.svg", mimeType: "image/svg+xml",
    buffer: Buffer.from('<svg xmlns="http://www.w3.org/2000/svg"><script>alert(1)</script></svg>'),
  });
  await click(page, "#lbSubmit");
  assert.match(await page.textContent("#laErrorInfo"), /thumbnail must be a picture/);
  assert.equal(await page.inputValue("#tbTitle"), "Drawing");
  await shot(page, "content-05-svg-refused");

  assert.equal((await fetchFromPage(page, "/quon_upload/..%2F..%2Fquon.db")).status, 404);
  await page.context().close();
});

test("vocabulary upload: a marked word file reports 3 and the category lists the three words", { skip }, async () => {
  const page = await newPage();
  await openLoggedIn(page, "/manage/title-vocabulary");
  await page.fill("#tbCatagory", "Words");
  await click(page, "#lbAddCategory");
  assert.match(await page.textContent("#laSuccessInfo"), /added/);
  // A UTF-8 mark, then "  词一  ", "", "词二", "   ", "词三" ended by CR LF, CR LF, CR, LF.
  const file = Buffer.concat([Buffer.from([0xef, 0xbb, 0xbf]), Buffer.from("  词一  \r\n\r\n词二\r   \n词三", "utf8")]);
  await page.setInputFiles("#fuVocabulary", { name: "words.txt", mimeType: "text/plain", buffer: file });
  await page.fill("#tbEncoding", "gb2312");
  await click(page, "#lbUploadVocabulary");
  assert.match(await page.textContent("#laSuccessInfo"), /: 3$/);
  await shot(page, "content-06-vocabulary-uploaded");
  await click(page, "#lbSelectCategory");
  const words = await page.locator("#gvOriginal td.word").allTextContents();
  assert.deepEqual(words, ["  词一  ", "词二", "词三"]);
  await shot(page, "content-07-vocabulary-listed");

  await page.goto(`${siteA()}/manage/billboards`);
  await page.fill("#tbName", "Hot words");
  await page.fill("#tbUrl", "http://kw.test/hot.xml");
  await click(page, "#lbSubmit");
  assert.ok(await page.locator("#panelRuleList").isVisible());
  await page.fill("#tbRuleName", "Links");
  await page.fill("#tbRule", "//item/title");
  await click(page, "#lbSubmitRule");
  assert.match(await page.textContent("#gvRuleList"), /item\/title/);
  await shot(page, "content-08-billboard");
  await page.setViewportSize({ width: 390, height: 844 });
  await shot(page, "content-09-billboard-narrow");
  await page.context().close();
});
