// Prints, as JSON, what dotenv and dotenv-expand read from the .env file named first, against an
// empty environment.
const fs = require("fs");
const dotenv = require("dotenv");
const { expand } = require("dotenv-expand");

const parsed = dotenv.parse(fs.readFileSync(process.argv[2]));
const expanded = expand({ parsed: { ...parsed }, processEnv: {} }).parsed;
process.stdout.write(JSON.stringify({ dotenv: parsed, "dotenv-expand": expanded }));
