// The page's worker: runs the readiness report's module (defined before this text in the same
// worker) on the files the page hands over, as the command line runs it in the folder above the
// picked one (PROJECT --root FOLDER), once for the JSON report and once for the SARIF one, each in
// a fresh instance; hands back the reports' bytes, the messages and the exit status.
'use strict';

// One run: the files in the module's own file system, the report written with --output.
async function report(files, project, root, format) {
  const errors = [];
  const module = await ReadinessReport({ print: () => {}, printErr: (line) => errors.push(line) });
  const FS = module.FS;
  FS.mkdir('/work');
  for (const { path, bytes } of files) {
    let dir = '/work';
    for (const part of path.split('/').slice(0, -1)) {
      dir += '/' + part;
      if (!FS.analyzePath(dir).exists) FS.mkdir(dir);
    }
    FS.writeFile('/work/' + path, bytes);
  }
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
    const picked = files.map(({ path, bytes }) => ({ path, bytes: new Uint8Array(bytes) }));
    const json = await report(picked, project, root, 'json');
    const sarif = json.bytes ? await report(picked, project, root, 'sarif') : null;
    self.postMessage({ status: json.status, errors: json.errors, json: json.bytes, sarif: sarif && sarif.bytes });
  } catch (e) {
    self.postMessage({ status: -1, errors: ['plugin-host: ' + String(e && e.message ? e.message : e)], json: null,
                       sarif: null });
  }
};
