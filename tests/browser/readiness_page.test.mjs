// The readiness report page in Debian's headless Chromium, as a person uses it: for each fixture
// folder the folder is picked through the page's file chooser, its project chosen and read (in the
// page's worker), and the JSON and SARIF reports downloaded; each must equal, byte for byte, what
// plugin-host audit --answers writes for the same folder, and a bad project's message must be the
// command line's, shown on the page. Then, from the keyboard alone, the level filter is reached
// with Tab and changed, and the uses shown must be that level's. Screenshots at 800 and 1280 px
// wide of a few fixtures are kept in SHOTS_DIR.
//
//   node readiness_page.test.mjs PAGE_DIR PLUGIN_HOST ANSWERS PROJECTS_DIR SHOTS_DIR [FIXTURE...]
import { execFileSync } from 'node:child_process';
import { copyFileSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, truncateSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';

const [pageDir, pluginHost, answers, projects, shots, ...named] = process.argv.slice(2);
if (!shots) {
  console.error('usage: node readiness_page.test.mjs PAGE_DIR PLUGIN_HOST ANSWERS PROJECTS_DIR SHOTS_DIR [FIXTURE...]');
  process.exit(2);
}
const kProject = /\.(xojo_project|rbvcp|xojo_xml_project|xojo_binary_project|rbp)$/;
// A fixture's project as tests/audit/run_audit.cmake finds it: NAME.EXT in its folder or one below.
function projectOf(name, base = projects) {
  const found = [];
  for (const sub of ['', ...readdirSync(join(base, name)).filter((d) => statSync(join(base, name, d)).isDirectory())]) {
    const dir = join(base, name, sub);
    for (const f of readdirSync(dir)) {
      if (f.startsWith(name + '.') && kProject.test(f)) found.push([name, sub, f].filter(Boolean).join('/'));
    }
  }
  return found.sort()[0];
}
const fixtures = named.length ? named : readdirSync(projects).filter((n) => statSync(join(projects, n)).isDirectory() && projectOf(n));
// Kept as pictures: a report with every level, an XML project, an incomplete one, a bad one.
const pictured = new Set(['declarations', 'undecided_levels', 'xml_project', 'encrypted_item', 'bad_xml', 'sarif_places']);
mkdirSync(shots, { recursive: true });

// What plugin-host audit --answers writes in BASE (PROJECTS_DIR) for `project`, in `format`.
function nativeRun(project, name, format, base = projects) {
  try {
    const out = execFileSync(resolve(pluginHost), ['audit', '--answers', resolve(answers), project, '--root', name,
                                                   '--format', format], { cwd: base, stdio: 'pipe' });
    return { out, err: '', status: 0 };
  } catch (e) {
    return { out: e.stdout, err: e.stderr.toString(), status: e.status };
  }
}

const args = process.getuid?.() === 0 ? ['--no-sandbox'] : [];
const browser = await chromium.launch({ executablePath: process.env.CHROMIUM || '/usr/bin/chromium', args });
const pageUrl = pathToFileURL(join(resolve(pageDir), 'index.html')).href;
let failed = 0;
const fail = (what) => { failed++; console.error('not ok: ' + what); };

// Opens the page, picks the fixture's folder and project, reads it; the page's state after.
async function readFixture(context, name, project, base = projects) {
  const page = await context.newPage();
  const problems = [];
  page.on('pageerror', (e) => problems.push(String(e)));
  await page.goto(pageUrl);
  const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.click('#folder')]);
  await chooser.setFiles(resolve(base, name));
  await page.waitForFunction(() => !document.getElementById('project').disabled);
  await page.selectOption('#project', project);
  await page.click('#run');
  await page.waitForFunction(() => document.getElementById('stop').hidden && !document.getElementById('run').disabled,
                             null, { timeout: 30000 });
  return { page, problems };
}

const started = Date.now();
try {
  const context = await browser.newContext({ acceptDownloads: true, viewport: { width: 1280, height: 800 } });
  // Besides the fixtures, two folders with a file of 5 GB (sparse): one the project does not name,
  // which the page must not read, and one it names as its code item, refused as too large.
  const large = mkdtempSync(join(tmpdir(), 'readiness-page-'));
  process.on('exit', () => rmSync(large, { recursive: true, force: true }));
  for (const [name, file] of [['large_unnamed', 'Movie.mov'], ['large_item', 'Checks.xojo_code']]) {
    mkdirSync(join(large, name));
    copyFileSync(join(projects, 'guarded', 'guarded.xojo_project'), join(large, name, `${name}.xojo_project`));
    copyFileSync(join(projects, 'guarded', 'Checks.xojo_code'), join(large, name, 'Checks.xojo_code'));
    writeFileSync(join(large, name, file), '');
    truncateSync(join(large, name, file), 5 * 2 ** 30);
  }
  const runs = [...fixtures.map((name) => [name, projects]), ['large_unnamed', large], ['large_item', large]];
  for (const [name, base] of runs) {
    const project = projectOf(name, base);
    const { page, problems } = await readFixture(context, name, project, base);
    const json = nativeRun(project, name, 'json', base);
    const sarif = nativeRun(project, name, 'sarif', base);
    // The module ran in the page's worker, never on its main thread.
    if (await page.evaluate(() => typeof ReadinessReport) !== 'undefined') problems.push('the module runs on the page');
    const message = await page.$eval('#message', (m) => (m.hidden ? '' : m.textContent));
    if (message !== json.err.trimEnd()) problems.push(`the page says "${message}", the command line "${json.err.trimEnd()}"`);
    const reportShown = await page.$eval('#report', (r) => !r.hidden);
    const status = await page.$eval('#status', (s) => s.textContent);
    if (!status.includes(`exit status ${json.status}`)) problems.push(`the page says "${status}", exit status ${json.status}`);
    if (json.out.length === 0) {
      if (reportShown) problems.push('a report is shown for a project the command line refuses');
    } else if (!reportShown) {
      problems.push('no report shown');
    } else {
      for (const [button, want, what] of [['#download-json', json.out, 'JSON'], ['#download-sarif', sarif.out, 'SARIF']]) {
        const [download] = await Promise.all([page.waitForEvent('download'), page.click(button)]);
        const got = readFileSync(await download.path());
        if (!got.equals(Buffer.from(want))) problems.push(`the downloaded ${what} differs from plugin-host's`);
      }
    }
    if (pictured.has(name)) {
      for (const width of [1280, 800]) {
        await page.setViewportSize({ width, height: 800 });
        await page.screenshot({ path: join(shots, `${name}-${width}.png`), fullPage: true });
        await page.screenshot({ path: join(shots, `${name}-${width}-top.png`) });
      }
    }
    if (problems.length) fail(`${name} (${project}): ${problems.join('; ')}`);
    else console.log(`ok: ${name}: exit status ${json.status}, ${json.out.length ? 'JSON and SARIF the same' : message}`);
    await page.close();
  }

  // The keyboard: Tab to the level filter, change it with the arrow keys; only that level shows.
  {
    const name = 'declarations';
    const { page } = await readFixture(context, name, projectOf(name));
    await page.evaluate(() => document.activeElement && document.activeElement.blur());
    let reached = false;
    for (let i = 0; i < 40 && !reached; i++) {
      await page.keyboard.press('Tab');
      reached = await page.evaluate(() => document.activeElement && document.activeElement.id === 'filter-level');
    }
    const report = JSON.parse(nativeRun(projectOf(name), name, 'json').out);
    const levels = new Set(report.items.flatMap((i) => i.uses.map((u) => u.severity)));
    if (!reached) {
      fail('keyboard: Tab never reaches the level filter');
    } else {
      await page.keyboard.press('ArrowDown');  // every level -> errors
      const value = await page.$eval('#filter-level', (s) => s.value);
      const shown = await page.$$eval('#items li.use', (l) => l.map((e) => e.className));
      const want = report.items.flatMap((i) => i.uses).filter((u) => u.severity === value && u.compiled !== 'guarded' &&
                                                                     !u.accepted && !u.leftOut).length;
      if (value !== 'error' || !levels.has('error')) fail(`keyboard: the level filter is "${value}" (levels ${[...levels]})`);
      else if (shown.length !== want || !shown.every((c) => c === 'use lv-error'))
        fail(`keyboard: ${shown.length} uses shown (${[...new Set(shown)]}), ${want} errors reported`);
      else console.log(`ok: keyboard: Tab to the level filter, ArrowDown: ${shown.length} errors shown`);
      await page.screenshot({ path: join(shots, `${name}-errors-1280.png`), fullPage: true });
      // The rule id opens that rule's section of the Help page beside the page's folder.
      const rule = await page.$eval('#items li.use a', (a) => a.textContent);
      await Promise.all([page.waitForNavigation(), page.click('#items li.use a')]);
      const section = await page.evaluate(() => {
        const target = document.getElementById(location.hash.slice(1));
        return target ? target.textContent : null;
      });
      if (!section || !section.includes(rule)) fail(`the link of ${rule} opens ${page.url()}, no section of it`);
      else console.log(`ok: the link of ${rule} opens its section of the Help page: ${section.trim().slice(0, 60)}`);
    }
    await page.close();
  }
} finally {
  await browser.close();
}
console.log(`readiness page: ${fixtures.length} fixture folders in ${((Date.now() - started) / 1000).toFixed(1)} s, ` +
            `${failed} failed; screenshots in ${shots}`);
process.exit(failed ? 1 : 0);
