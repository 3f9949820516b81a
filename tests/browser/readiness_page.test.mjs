// The readiness report page in Debian's headless Chromium: for each fixture project the folder is
// picked through the page's file chooser, the project read in the page's worker, and the report
// downloaded; the download must equal, byte for byte, what the same program built natively prints
// for the same folder, and a bad project's message must be the command line's. A screenshot of
// each is kept.
//
//   node readiness_page.test.mjs PAGE_DIR NATIVE_PROGRAM PROJECTS_DIR SHOTS_DIR [FIXTURE...]
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';

const [pageDir, native, projects, shots, ...named] = process.argv.slice(2);
if (!shots) {
  console.error('usage: node readiness_page.test.mjs PAGE_DIR NATIVE_PROGRAM PROJECTS_DIR SHOTS_DIR [FIXTURE...]');
  process.exit(2);
}
// Folders a browser can hand over as they are (no symbolic links, no names the page cannot hold).
const fixtures = named.length ? named : ['guarded', 'xml_project', 'encrypted_item', 'bad_xml', 'subfolders',
                                         'utf8_four_bytes', 'line_ends'];
mkdirSync(shots, { recursive: true });

// What the native program prints in PROJECTS_DIR for `name`, its standard error and exit status.
function nativeRun(project, name) {
  try {
    const out = execFileSync(resolve(native), [project, '--root', name], { cwd: projects, stdio: 'pipe' });
    return { out, err: '', status: 0 };
  } catch (e) {
    return { out: e.stdout, err: e.stderr.toString(), status: e.status };
  }
}

const browser = await chromium.launch({ executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
                                        args: ['--no-sandbox'] });
let failed = 0;
try {
  const context = await browser.newContext({ acceptDownloads: true, viewport: { width: 1280, height: 800 } });
  for (const name of fixtures) {
    const page = await context.newPage();
    const problems = [];
    page.on('pageerror', (e) => problems.push(String(e)));
    await page.goto(pathToFileURL(join(resolve(pageDir), 'index.html')).href);
    const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.click('#folder')]);
    await chooser.setFiles(resolve(projects, name));
    await page.waitForFunction(() => !document.getElementById('project').disabled);
    const project = await page.$eval('#project', (s) => s.value);
    await page.click('#run');
    await page.waitForFunction(() => !document.getElementById('download').disabled, null, { timeout: 30000 });
    const expected = nativeRun(project, name);
    const shown = await page.$eval('#status', (s) => s.textContent);
    // The module ran in the page's worker, never on its main thread.
    if (await page.evaluate(() => typeof ReadinessReport) !== 'undefined') problems.push('the module runs on the page');
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#download')]);
    const got = readFileSync(await download.path());
    await page.screenshot({ path: join(shots, `${name}.png`), fullPage: true });
    const wantStatus = expected.err ? expected.err.trimEnd() : `exit status ${expected.status}`;
    if (!got.equals(Buffer.from(expected.out))) problems.push(`the downloaded report differs from the native one`);
    if (shown !== wantStatus) problems.push(`the page shows "${shown}", the command line "${wantStatus}"`);
    if (problems.length) {
      failed++;
      console.error(`not ok: ${name} (${project}): ${problems.join('; ')}`);
    } else {
      console.log(`ok: ${name} (${project}): ${got.length} bytes, ${shown}`);
    }
    await page.close();
  }
} finally {
  await browser.close();
}
process.exit(failed ? 1 : 0);
