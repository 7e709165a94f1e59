// A tiny static server: one folder on 127.0.0.1 at a free port.
//   node tests/web/serve.js DIR PORT_FILE   serves until killed (stop it by its PID) and
//                                           writes the port to PORT_FILE once it listens
//   require('./serve').serve(DIR)           the same in-process: a promise of {server, port}
//   require('./serve').serve(DIR, {isolated: true})
//                                           with the headers that make the page cross-origin
//                                           isolated, where performance.now() steps by 5 us
//                                           instead of 100 us
'use strict';
const fs = require('fs');
const http = require('http');
const path = require('path');

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.data': 'application/octet-stream',
};

function serve(root, {isolated = false} = {}) {
  const isolation = isolated
    ? {'Cross-Origin-Opener-Policy': 'same-origin', 'Cross-Origin-Embedder-Policy': 'require-corp'}
    : {};
  const base = path.resolve(root);
  const server = http.createServer((request, response) => {
    let name = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
    if (name.endsWith('/')) name += 'index.html';
    const file = path.join(base, path.normalize(name));
    if (!file.startsWith(base + path.sep)) {
      response.writeHead(403).end();
      return;
    }
    fs.readFile(file, (error, data) => {
      if (error) {
        response.writeHead(404).end();
        return;
      }
      response.writeHead(200, {'Content-Type': types[path.extname(file)] || 'application/octet-stream', ...isolation});
      response.end(data);
    });
  });
  return new Promise((resolve, reject) => {
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => resolve({server, port: server.address().port}));
  });
}

if (require.main === module) {
  const [root, portFile] = process.argv.slice(2);
  if (!root || !portFile) {
    console.error('usage: node serve.js DIR PORT_FILE');
    process.exit(2);
  }
  serve(root).then(({port}) => fs.writeFileSync(portFile, String(port)));
}

module.exports = {serve};
