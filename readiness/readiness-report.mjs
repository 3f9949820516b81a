#!/usr/bin/env node
// node readiness-report.mjs PROJECT [--format text|json|sarif|gcc|github] [--baseline FILE] [--output FILE] ...:
// plugin-host audit --answers without a native build, the plugin's answers built in. Runs
// readiness-report.js (the WebAssembly module, beside this file) with these arguments; its output
// and exit status are the report's. Node 18 or later.
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
require('./readiness-report.js');  // reads process.argv and sets the exit status
