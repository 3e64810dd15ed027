// A small static file server on the loopback address, for the page and its test files.
//   node serve.mjs DIR [PORT]    serves DIR until stopped (README: opening the page locally)
import { createServer } from 'node:http';
import { readFile, stat } from 'node:fs/promises';
import { extname, join, normalize, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

const TYPES = {
    '.html': 'text/html; charset=utf-8',
    '.js': 'text/javascript; charset=utf-8',
    '.mjs': 'text/javascript; charset=utf-8',
    '.wasm': 'application/wasm',
    '.css': 'text/css; charset=utf-8',
};

// `mounts` maps URL prefixes ('/', '/fixtures/') to folders, or to { dir, headers } for a
// folder served with further headers (Access-Control-Allow-Origin, to be another site that
// allows it), or to { handle(request, response, rest) } for answers made in code. Resolves
// with the server, its base URL and the paths asked for, in order.
export function serve(mounts, port = 0) {
    const roots = Object.entries(mounts)
        .map(([prefix, m]) => [prefix, m.handle ? null : resolve(m.dir ?? m), m.headers ?? {}, m.handle])
        .sort((a, b) => b[0].length - a[0].length);
    const requests = [];
    const server = createServer(async (request, response) => {
        const url = new URL(request.url, 'http://localhost');
        let path = decodeURIComponent(url.pathname);
        requests.push(path);
        const mount = roots.find(([prefix]) => path.startsWith(prefix));
        if (!mount || request.method !== 'GET') {
            response.writeHead(404).end();
            return;
        }
        if (mount[3]) {
            mount[3](request, response, path.slice(mount[0].length));
            return;
        }
        if (path.endsWith('/')) path += 'index.html';
        const file = normalize(join(mount[1], path.slice(mount[0].length)));
        if (file !== mount[1] && !file.startsWith(mount[1] + sep)) {
            response.writeHead(403).end();
            return;
        }
        try {
            if (!(await stat(file)).isFile()) throw new Error('not a file');
            const body = await readFile(file);
            response.writeHead(200, {
                'Content-Type': TYPES[extname(file)] || 'application/octet-stream',
                'Cache-Control': 'no-store',
                ...mount[2],
            });
            response.end(body);
        } catch {
            response.writeHead(404).end();
        }
    });
    return new Promise((resolvePromise) => {
        server.listen(port, '127.0.0.1', () => {
            resolvePromise({ server, url: `http://127.0.0.1:${server.address().port}/`, requests });
        });
    });
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
    const dir = process.argv[2] || '.';
    const { url } = await serve({ '/': dir }, Number(process.argv[3] || 8000));
    console.log(`serving ${dir} at ${url}`);
}
