// Browser flows of the console's rule and setting-profile pages: Debian's
// chromium driven by playwright-core under node's test runner, against the
// console test server (ctest passes its path). Each page visited is saved
// as a screenshot.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import * as harness from "./harness.mjs";

const { skip } = harness.requirements();

let browser, server, port;

before(async () => {
  if (skip) return;
  server = await harness.startServer({
    folderPrefix: "quon-browser-rules-",
    seed: (port) => harness.ADMIN_SEED + harness.siteRow("Site A", port, "a.test", "target-a.test") +
      "INSERT INTO SiteSetting (SiteId, Name, Charset, IsActive, CacheExpireTime) VALUES (1, 'Default', 'utf-8', 1, 3600);\n" +
      "INSERT INTO TitleCategory (SiteId, CategoryName, IsDefault) VALUES (0, 'Shared words', 1);\n",
  });
  ({ port } = server);
  browser = await harness.launchBrowser();
});

after(() => harness.closeAll(browser, server));

const site = () => `http://www.a.test:${port}`;

// A new page of 1280x900 on `path`, logged in on the way.
async function loggedIn(path) {
  const page = await harness.newPage(browser, { width: 1280, height: 900 });
  await harness.openLoggedIn(page, server, path);
  return page;
}

const shot = harness.screenshots();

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
