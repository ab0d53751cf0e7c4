// Validates a CycloneDX 1.6 JSON document against the CycloneDX
// strict schema, offline, with @cyclonedx/cyclonedx-library (installed by
// scripts/bootstrap). Prints nothing and exits 0 when valid; prints the
// schema's complaints and exits 1 otherwise.
'use strict';
const fs = require('fs');
const CDX = require('@cyclonedx/cyclonedx-library');

const validator = new CDX.Validation.JsonStrictValidator(CDX.Spec.Version.v1dot6);
validator.validate(fs.readFileSync(process.argv[2], 'utf8')).then((errors) => {
  if (errors !== null) {
    console.log(JSON.stringify(errors, null, 2));
    process.exit(1);
  }
}, (error) => {
  console.error(String(error));
  process.exit(2);
});
