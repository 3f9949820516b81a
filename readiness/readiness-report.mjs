#!/usr/bin/env node
// node readiness-report.mjs PROJECT [--root DIR]: the readiness report without a native build.
// Runs readiness-report.js (the WebAssembly build, beside this file) with these arguments; its
// output and exit status are the report's.
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
require('./readiness-report.js');  // reads process.argv and sets the exit status
