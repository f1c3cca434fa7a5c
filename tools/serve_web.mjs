#!/usr/bin/env node
// Serves a folder (the analysis page, web/) on this machine over HTTP:
//   node tools/serve_web.mjs [folder] [port] [--no-isolation]
// By default every answer carries the two headers that make the page cross-
// origin isolated (Cross-Origin-Opener-Policy: same-origin and
// Cross-Origin-Embedder-Policy: require-corp): only then does a browser give
// it SharedArrayBuffer, which the engine with threads needs.
// --no-isolation leaves them out, as a plain static server would.
import { createReadStream, statSync } from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const ContentTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.wasm': 'application/wasm',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
};

export const IsolationHeaders = {
  'Cross-Origin-Opener-Policy': 'same-origin',
  'Cross-Origin-Embedder-Policy': 'require-corp',
};

// The file a request names inside `root`, or null for one outside it.
function fileFor(root, url) {
  const pathname = decodeURIComponent(new URL(url, 'http://localhost').pathname);
  const file = path.resolve(root, '.' + (pathname.endsWith('/') ? pathname + 'index.html' : pathname));
  return file === root || file.startsWith(root + path.sep) ? file : null;
}

// Starts the server on 127.0.0.1 (port 0: any free port); resolves to it
// once it listens.
export function serve(folder, { port = 0, isolated = true } = {}) {
  const root = path.resolve(folder);
  const server = http.createServer((request, response) => {
    const headers = isolated ? { ...IsolationHeaders } : {};
    const file = request.method === 'GET' || request.method === 'HEAD' ? fileFor(root, request.url) : null;
    let size = -1;
    try {
      if (file && statSync(file).isFile())
        size = statSync(file).size;
    } catch {
      // Missing: answered below.
    }
    if (size < 0) {
      response.writeHead(404, { ...headers, 'Content-Type': 'text/plain' }).end('not found\n');
      return;
    }
    headers['Content-Type'] = ContentTypes[path.extname(file)] || 'application/octet-stream';
    headers['Content-Length'] = size;
    headers['Cache-Control'] = 'no-cache';
    response.writeHead(200, headers);
    if (request.method === 'HEAD')
      response.end();
    else
      createReadStream(file).pipe(response);
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => resolve(server));
  });
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const args = process.argv.slice(2).filter((arg) => arg !== '--no-isolation');
  const isolated = !process.argv.includes('--no-isolation');
  const server = await serve(args[0] || 'web', { port: Number(args[1] || 8000), isolated });
  const { port } = server.address();
  console.log(`Serving ${path.resolve(args[0] || 'web')} at http://127.0.0.1:${port}/` +
    (isolated ? ' (cross-origin isolated: the engine may use threads)' : ' (not isolated: one thread)'));
}
