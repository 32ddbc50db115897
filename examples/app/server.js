// A server app: "start" in package.json makes the service run it and keep it running.
const http = require("http");
const fs = require("fs");

const page = fs.readFileSync(__dirname + "/index.html");
http
  .createServer((req, res) => {
    console.log(`${req.method} ${req.url}`);
    res.writeHead(200, { "content-type": "text/html; charset=utf-8" });
    res.end(page);
  })
  .listen(process.env.PORT || 3000);
