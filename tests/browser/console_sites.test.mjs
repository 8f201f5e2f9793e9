// Browser flows of the console's site pages: Debian's chromium driven by
// playwright-core under node's test runner, against the console test server
// (ctest passes its path). Each page visited is saved as a screenshot.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import * as harness from "./harness.mjs";

const { skip } = harness.requirements();

let browser, server, port, answer;

before(async () => {
  if (skip) return;
  server = await harness.startServer({ folderPrefix: "quon-browser-sites-", seed: harness.twoSitesSeed });
  ({ port, answer } = server);
  browser = await harness.launchBrowser();
});

after(() => harness.closeAll(browser, server));

const siteA = () => `http://www.a.test:${port}`;

const newPage = (width = 1280, height = 800) => harness.newPage(browser, { width, height });
const shot = harness.screenshots("sites-");

// The rows of one SELECT on the server's database, through its test route.
async function query(sql) {
  const answer = await fetch(`http://127.0.0.1:${port}/test/query?sql=${encodeURIComponent(sql)}`);
  return (await answer.text()).split("\n").filter((line) => line !== "");
}

// The user name with blanks around it: the login trims it.
const logIn = (page, code = answer) => harness.logIn(page, code, " admin ");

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
