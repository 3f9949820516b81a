// The page's worker: runs the readiness report's module (defined before this text in the same
// worker) on the files the page hands over, as the command line runs it in the folder above the
// picked one (PROJECT --root FOLDER), once for the JSON report and once for the SARIF one, each in
// a fresh instance; hands back the reports' bytes, the messages and the exit status. The files
// are mounted read-only as the browser gave them (WORKERFS): only what the audit opens is read.
'use strict';

// One run: the picked files under /work, the report written with --output to /report.
async function report(files, project, root, format) {
  const errors = [];
  const module = await ReadinessReport({ print: () => {}, printErr: (line) => errors.push(line) });
  const FS = module.FS;
  FS.mkdir('/work');
  FS.mount(FS.filesystems.WORKERFS, { blobs: files.map(({ path, file }) => ({ name: path, data: file })) }, '/work');
  FS.mkdir('/report');
  FS.chdir('/work');
  const out = '/report/report.' + format;
  const status = module.callMain([project, '--root', root, '--format', format, '--output', out]);
  const bytes = FS.analyzePath(out).exists ? FS.readFile(out) : null;
  return { status, errors, bytes };
}

self.onmessage = async (event) => {
  const { files, project, root } = event.data;
  try {
    const json = await report(files, project, root, 'json');
    const sarif = json.bytes ? await report(files, project, root, 'sarif') : null;
    self.postMessage({ status: json.status, errors: json.errors, json: json.bytes, sarif: sarif && sarif.bytes });
  } catch (e) {
    self.postMessage({ status: -1, errors: ['plugin-host: ' + String(e && e.message ? e.message : e)], json: null,
                       sarif: null });
  }
};
