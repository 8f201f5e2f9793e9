// Browser flows of the console's content pages: Debian's chromium driven by
// playwright-core under node's test runner, against the console test server
// (ctest passes its path) with a SQLite file and the upload folder
// "/quon_upload/". Each page visited is saved as a screenshot.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import * as harness from "./harness.mjs";

const { skip } = harness.requirements();

let browser, server, port;

before(async () => {
  if (skip) return;
  server = await harness.startServer({
    folderPrefix: "quon-content-",
    config: { UploadFolder: "/quon_upload/" },
    seed: (port) => harness.ADMIN_SEED + harness.siteRow("Site A", port, "a.test", "target-a.test") +
      "INSERT INTO SiteSetting (SiteId, Name, Charset, IsActive) VALUES (1, 'Default', 'utf-8', 1);\n",
  });
  ({ port } = server);
  browser = await harness.launchBrowser();
});

after(() => harness.closeAll(browser, server));

const siteA = () => `http://www.a.test:${port}`;

const newPage = (width = 1280, height = 900) => harness.newPage(browser, { width, height });
const shot = harness.screenshots();

// Opens `path`, logging in on the way.
const openLoggedIn = (page, path) => harness.openLoggedIn(page, server, path);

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

// One transparent pixel as a PNG file: IHDR 1x1, colour type 6.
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
