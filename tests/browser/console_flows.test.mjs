// Browser flows of the management console: Debian's chromium driven by
// playwright-core under node's test runner, against the console test server
// (ctest passes its path). Each page visited is saved as a screenshot.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import * as harness from "./harness.mjs";

const { skip } = harness.requirements();

let browser, server, port, answer;

before(async () => {
  if (skip) return;
  server = await harness.startServer({ seed: harness.twoSitesSeed });
  ({ port, answer } = server);
  browser = await harness.launchBrowser();
});

after(() => harness.closeAll(browser, server));

const siteA = () => `http://www.a.test:${port}`;
const siteB = () => `http://www.b.test:${port}`;

const newPage = (width = 1280, height = 800) => harness.newPage(browser, { width, height });
const shot = harness.screenshots();

// The user name with blanks around it: the login trims it.
const logIn = (page, code = answer) => harness.logIn(page, code, " admin ");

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
  // The menu is folded behind its button there.
  assert.equal(await page.isVisible(".menu a[href='/manage/proxies']"), false);
  await page.click(".menu-toggle");
  assert.equal(await page.isVisible(".menu a[href='/manage/proxies']"), true);
  await shot(page, "12-narrow-menu");
  await page.goto(`${siteB()}/manage/administrators`);
  await shot(page, "13-administrators");
  await page.context().close();
});
