// Browser flows of the cached-page editor: Debian's chromium driven by
// playwright-core under node's test runner, against the console test server
// (ctest passes its path) mirroring a fake GBK target on 127.0.0.1. One
// server uses scripts/test's memcached (QUON_TEST_MEMCACHED, never flushed
// or stopped); another one a private memcached that the test stops.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { createHash } from "node:crypto";
import { createServer as createHttpServer, get as httpGet } from "node:http";
import { connect } from "node:net";
import * as harness from "./harness.mjs";

const sharedMemcached = process.env.QUON_TEST_MEMCACHED || "";
const { skip, paths } = harness.requirements({ programs: ["memcached"], variables: ["QUON_TEST_MEMCACHED"] });
const memcachedPath = paths.memcached;

// GBK (code page 936): 旧 is BE C9, 中 D6 D0, 文 CE C4 (the GB 2312 table).
const JIU = Buffer.from("bec9", "hex");
const ZHONG_WEN = Buffer.from("d6d0cec4", "hex");
const HOSTILE = "</textarea><script>window.x=1</script>";
const EXPIRE = 3000;  // MemcachedExpireTime of both servers

// The fake target: one GBK page, counting its fetches.
let target, targetPort, fetches = 0;
function startTarget() {
  target = createHttpServer((request, response) => {
    if (request.url !== "/news/a.html") {
      response.writeHead(404, { "Content-Type": "text/plain" });
      response.end("none");
      return;
    }
    fetches += 1;
    response.writeHead(200, { "Content-Type": "text/html; charset=gbk" });
    response.end(Buffer.concat([Buffer.from("<html><head><title>T</title></head><body><p>"), JIU,
                                Buffer.from("</p>" + HOSTILE + "</body></html>")]));
  });
  return new Promise((resolve) => target.listen(0, "127.0.0.1", () => resolve(target.address().port)));
}

// One memcached meta get: the value, its remaining lifetime and CAS, or null.
function metaGet(address, key) {
  const [host, port] = address.split(":");
  return new Promise((resolve, reject) => {
    const socket = connect(Number(port), host);
    let data = Buffer.alloc(0);
    socket.on("error", reject);
    socket.on("data", (chunk) => {
      data = Buffer.concat([data, chunk]);
      const end = data.indexOf("\r\n");
      if (end < 0) return;
      const head = data.subarray(0, end).toString();
      if (head === "EN") {
        socket.end();
        resolve(null);
        return;
      }
      const found = /^VA (\d+) (.*)$/.exec(head);
      if (!found) {
        socket.end();
        reject(new Error("memcached answered " + head));
        return;
      }
      const size = Number(found[1]);
      if (data.length < end + 2 + size + 2) return;
      socket.end();
      const flags = Object.fromEntries(found[2].split(" ").map((flag) => [flag[0], flag.slice(1)]));
      resolve({ value: data.subarray(end + 2, end + 2 + size), ttl: Number(flags.t), cas: flags.c });
    });
    socket.write(`mg ${key} v t c\r\n`);
  });
}

// The raw bytes of a mirrored page.
function fetchBytes(url) {
  return new Promise((resolve, reject) => {
    const { host, pathname, search } = new URL(url);
    httpGet({ host: "127.0.0.1", port: Number(host.split(":")[1]), path: pathname + search, headers: { Host: host } }, (response) => {
      const chunks = [];
      response.on("data", (chunk) => chunks.push(chunk));
      response.on("end", () => resolve({ status: response.statusCode, body: Buffer.concat(chunks) }));
    }).on("error", reject);
  });
}

// A console test server in a folder of its own: site 1 is www.<label>.test
// on its port, mirroring www.target-<label>.test (the fake target).
function startServer(label, memcached) {
  const targetHost = `www.target-${label}.test:${targetPort}`;
  return harness.startServer({
    folderPrefix: "quon-tools-",
    host: `www.${label}.test`,
    config: {
      MemcachedServers: [memcached], MemcachedExpireTime: EXPIRE, ResolveOverrides: { [targetHost]: `127.0.0.1:${targetPort}` },
    },
    seed: (port) => harness.ADMIN_SEED + harness.siteRow(`Tools ${label}`, port, `${label}.test`, `target-${label}.test`, targetPort) +
      "INSERT INTO SiteSetting (SiteId, Name, Charset, WorkMode, CacheExpireTime, IsActive) VALUES (1, 'Default', 'gb2312', 2, 60, 1);\n",
  });
}

let browser, shared, isolated, privateMemcached, privateAddress;

before(async () => {
  if (skip) return;
  targetPort = await startTarget();
  const memcachedPort = await harness.freePort();
  privateAddress = `127.0.0.1:${memcachedPort}`;
  const memcachedArguments = ["-l", "127.0.0.1", "-p", String(memcachedPort), "-U", "0", "-m", "16"];
  if (process.getuid && process.getuid() === 0) memcachedArguments.push("-u", "memcache");  // refused as root without -u
  privateMemcached = spawn(memcachedPath, memcachedArguments, { stdio: "ignore" });
  for (let i = 0; i < 100; i += 1) {
    try {
      await metaGet(privateAddress, "probe");
      break;
    } catch {
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
  }
  shared = await startServer(`tools${process.pid}`, sharedMemcached);
  isolated = await startServer(`cut${process.pid}`, privateAddress);
  browser = await harness.launchBrowser();
});

after(async () => {
  await harness.closeAll(browser, shared, isolated);
  if (privateMemcached && privateMemcached.exitCode === null) privateMemcached.kill("SIGTERM");
  if (target) target.close();
});

const newPage = () => harness.newPage(browser, { width: 1280, height: 900 });
const shot = harness.screenshots();
const logIn = harness.openLoggedIn;

// K of a page of site 1: "SiteContent_1_" and the MD5 of the address's text form.
function pageKey(address) {
  return "SiteContent_1_" + createHash("md5").update(address).digest("hex");
}

async function operate(page, address, action) {
  await page.fill("#tbUrl", address);
  await page.selectOption("#ddlOperationType", action);
  await Promise.all([page.waitForNavigation(), page.click("#lbOperate")]);
}

test("cached page edit: shown as text, saved in the page's charset, served next; delete makes the next visit fetch", { skip }, async () => {
  const address = `${shared.origin}/news/a.html`;
  const key = pageKey(address);
  const before = fetches;
  const visited = await fetchBytes(address);
  assert.equal(visited.status, 200);
  assert.ok(visited.body.includes(JIU), visited.body.toString("latin1"));
  assert.equal(fetches, before + 1);
  const body = await metaGet(sharedMemcached, key);
  assert.ok(body, "the visit cached the page");
  const suffixes = ["_ContentType", "_Charset", "_Expire"];
  const companions = await Promise.all(suffixes.map((suffix) => metaGet(sharedMemcached, key + suffix)));
  assert.ok(companions.every((entry) => entry !== null), "the three companions are kept");
  assert.match(companions[1].value.toString(), /^(gb2312|gbk)$/i);

  const page = await newPage();
  await logIn(page, shared, "/manage/file-manage");
  await shot(page, "tools-01-file-manage");
  await operate(page, address.replace("http://www.", "HTTP://WWW.").replace(".test", ".TEST"), "0");
  const frame = page.frameLocator("#editorFrame");
  const shown = await frame.locator("#tbContent").inputValue();
  assert.ok(shown.includes(HOSTILE), shown);
  assert.ok(shown.includes("<p>旧</p>"), shown);
  const frameHandle = page.frame({ url: /file-manage-real/ });
  assert.equal(await frameHandle.evaluate(() => typeof window.x), "undefined");
  assert.equal(await page.evaluate(() => typeof window.x), "undefined");
  await shot(page, "tools-02-editor-open");

  await frame.locator("#tbContent").fill(shown.replace("旧", "中文"));
  await Promise.all([page.waitForNavigation(), page.click("#lbSave")]);
  assert.match(await page.textContent("#errorInfo"), /Saved/);
  await shot(page, "tools-03-saved");

  const edited = await metaGet(sharedMemcached, key);
  const lf = (bytes) => bytes.toString("latin1").replaceAll("\r\n", "\n");
  const expected = Buffer.from(lf(body.value).replace(JIU.toString("latin1"), ZHONG_WEN.toString("latin1")), "latin1");
  assert.equal(lf(edited.value), expected.toString("latin1"));  // GBK bytes (line ends as the form posts them)
  assert.ok(edited.ttl > EXPIRE - 30 && edited.ttl <= EXPIRE, `lifetime ${edited.ttl}`);
  const after = await Promise.all(suffixes.map((suffix) => metaGet(sharedMemcached, key + suffix)));
  for (let i = 0; i < suffixes.length; i += 1) {
    assert.ok(after[i].value.equals(companions[i].value), suffixes[i]);
    assert.equal(after[i].cas, companions[i].cas, `${suffixes[i]} untouched`);
  }
  const next = await fetchBytes(address);
  assert.ok(next.body.includes(ZHONG_WEN), next.body.toString("latin1"));
  assert.equal(fetches, before + 1);

  await operate(page, address, "1");
  assert.match(await page.textContent("#errorInfo"), /deleted/);
  for (const suffix of ["", ...suffixes]) assert.equal(await metaGet(sharedMemcached, key + suffix), null, suffix);
  await shot(page, "tools-04-deleted");
  const fetched = await fetchBytes(address);
  assert.ok(fetched.body.includes(JIU));
  assert.equal(fetches, before + 2);
  await page.context().close();
});

test("tools page: another port refused, the bench ignores case only when checked", { skip }, async () => {
  const page = await newPage();
  await logIn(page, shared, "/manage/tools");
  await page.fill("#tbSiteUrl", `http://www.tools${process.pid}.test:1/news/a.html`);
  await Promise.all([page.waitForNavigation(), page.click("#lbConvert")]);
  assert.match(await page.textContent("#errorInfoUrl"), /not an address of this site/);
  await page.fill("#tbSiteUrl", `${shared.origin}/news/a.html`);
  await Promise.all([page.waitForNavigation(), page.click("#lbConvert")]);
  assert.equal(await page.inputValue("#tbRawUrl"), `http://www.target-tools${process.pid}.test:${targetPort}/news/a.html`);
  await page.fill("#tbRegex", "^a");
  await page.fill("#tbReplacement", "b");
  await page.fill("#tbContent", "a\nA");
  await page.check("#cbExactMatch");
  await Promise.all([page.waitForNavigation(), page.click("#lbReplace")]);
  assert.equal(await page.inputValue("#tbReplacedContent"), "b\nb");
  await shot(page, "tools-05-tools");
  await page.goto(`${shared.origin}/manage/system-codes`);
  assert.equal(await page.textContent("#lblRawUrl"), "[*RAW_URL*]");
  await shot(page, "tools-06-placeholders");
  await page.setViewportSize({ width: 390, height: 844 });
  await page.goto(`${shared.origin}/manage/tools`);
  await shot(page, "tools-07-tools-narrow");
  await page.context().close();
});

test("with memcached stopped, operate and save end on the error page", { skip }, async () => {
  const address = `${isolated.origin}/news/a.html`;
  assert.equal((await fetchBytes(address)).status, 200);
  assert.ok(await metaGet(privateAddress, pageKey(address)), "the visit cached the page");
  const page = await newPage();
  await logIn(page, isolated, "/manage/file-manage");
  await operate(page, address, "0");
  assert.ok((await page.frameLocator("#editorFrame").locator("#tbContent").inputValue()).includes("<p>旧</p>"));

  privateMemcached.kill("SIGTERM");
  await new Promise((resolve) => privateMemcached.once("exit", resolve));
  const [saved] = await Promise.all([page.waitForNavigation(), page.click("#lbSave")]);
  assert.equal(saved.status(), 500);
  assert.match(await page.textContent("p.error"), /could not be completed/);
  assert.doesNotMatch(await page.content(), /Saved/);
  await shot(page, "tools-08-save-without-memcached");

  await page.goto(`${isolated.origin}/manage/file-manage`);
  await page.fill("#tbUrl", address);
  const [operated] = await Promise.all([page.waitForNavigation(), page.click("#lbOperate")]);
  assert.equal(operated.status(), 500);
  assert.doesNotMatch(await page.content(), /not cached/);
  await page.context().close();
});
