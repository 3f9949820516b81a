// The page's worker: runs the readiness report's module (defined before this text in the same
// worker) on the files the page hands over, as the command line runs it in the folder above the
// picked one, and hands back what it printed and its exit status.
'use strict';
self.onmessage = async (event) => {
  const { files, project, root } = event.data;
  const out = [], err = [];
  try {
    const module = await ReadinessReport({ print: (l) => out.push(l), printErr: (l) => err.push(l) });
    const FS = module.FS;
    FS.mkdir('/work');
    for (const { path, bytes } of files) {
      let dir = '/work';
      for (const part of path.split('/').slice(0, -1)) {
        dir += '/' + part;
        if (!FS.analyzePath(dir).exists) FS.mkdir(dir);
      }
      FS.writeFile('/work/' + path, new Uint8Array(bytes));
    }
    FS.chdir('/work');
    const status = module.callMain([project, '--root', root]);
    self.postMessage({ text: out.map((l) => l + '\n').join(''), errors: err, status });
  } catch (e) {
    self.postMessage({ text: '', errors: [String(e)], status: -1 });
  }
};
