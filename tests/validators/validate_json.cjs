// Validates JSON files against a JSON Schema of draft 2020-12 with Ajv (the version the lock file
// pins), every error reported. Prints "FILE valid" or "FILE invalid" and the errors; exits 1 when
// any file is invalid.
//
//   node validate_json.cjs SCHEMA FILE...
"use strict";
const fs = require("fs");
const path = require("path");
const Ajv2020 = require(path.join(process.env.QVZ_VALIDATORS, "node_modules/ajv/dist/2020")).default;

const [schemaPath, ...files] = process.argv.slice(2);
// strictRequired and strictTypes would refuse "required" in an if without properties, and
// keywords of a type not named beside them; every other strict check stays on.
const ajv = new Ajv2020({ strict: true, strictRequired: false, strictTypes: false, allErrors: true });
const validate = ajv.compile(JSON.parse(fs.readFileSync(schemaPath, "utf8")));
let invalid = 0;
for (const file of files) {
  if (validate(JSON.parse(fs.readFileSync(file, "utf8")))) {
    console.log(`${file} valid`);
  } else {
    ++invalid;
    console.log(`${file} invalid`);
    console.log(JSON.stringify(validate.errors, null, 2));
  }
}
process.exit(invalid ? 1 : 0);
