// What <karvelo-player> costs a page beside a GIF <img> and a VP9 <video> of the same
// animation, measured in the same run, in headless chromium and headless Firefox: navigation
// to the first picture, a large file on a slow link, the memory of players of one large file
// and after they are removed, twelve players in view, and lazy players below the fold.
// Used by bench/web.mjs (part "cost"); prints "label: value" lines, a miss ending in MISS.
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { Browser } from '../tests/web/cdp.mjs';
import { Firefox, findFirefox } from '../tests/web/marionette.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const median = (v) => [...v].sort((a, b) => a - b)[v.length >> 1];
const MB = 1e6;
const TICKS = 100; // clock ticks a second in /proc/PID/stat
const BIG_FRAMES = 1140;

// A large speed-0 file: a COLOR chunk, then BIG_FRAMES COPY frames of a moving pattern, about
// 73 MB.
export function makeBigFile(path) {
    if (existsSync(path)) return;
    const frame = 16 + 6 + 64000;
    const colour = 6 + 2 + 2 + 768;
    const size = 128 + colour + 16 + BIG_FRAMES * frame;
    const b = Buffer.alloc(size);
    b.writeUInt32LE(size, 0);
    b.writeUInt16LE(0xAF11, 4);
    b.writeUInt16LE(BIG_FRAMES, 6);
    b.writeUInt16LE(320, 8);
    b.writeUInt16LE(200, 10);
    b.writeUInt16LE(8, 12);
    b.writeUInt16LE(0, 16); // speed 0
    let at = 128;
    for (let f = 0; f < BIG_FRAMES; ++f) {
        const first = f === 0;
        const length = frame + (first ? colour : 0);
        b.writeUInt32LE(length, at);
        b.writeUInt16LE(0xF1FA, at + 4);
        b.writeUInt16LE(first ? 2 : 1, at + 6);
        at += 16;
        if (first) {
            b.writeUInt32LE(colour, at);
            b.writeUInt16LE(11, at + 4);
            b.writeUInt16LE(1, at + 6);
            b[at + 8] = 0;
            b[at + 9] = 0; // 256 colours
            for (let i = 0; i < 256; ++i) {
                b[at + 10 + 3 * i] = (i * 3) & 63;
                b[at + 11 + 3 * i] = (i * 7) & 63;
                b[at + 12 + 3 * i] = (63 - i) & 63;
            }
            at += colour;
        }
        b.writeUInt32LE(64006, at);
        b.writeUInt16LE(16, at + 4);
        at += 6;
        for (let y = 0; y < 200; ++y) {
            for (let x = 0; x < 320; ++x) b[at + y * 320 + x] = (x + 2 * y + 3 * f) & 255;
        }
        at += 64000;
    }
    // The file's size field counts what was written.
    b.writeUInt32LE(at, 0);
    writeFileSync(path, b.subarray(0, at));
}

// The peers of a file: a GIF and a VP9 video (of its first `frames` frames, when given).
export function makePeers(fli, base, frames = 0) {
    const limit = frames ? ['-frames:v', String(frames)] : [];
    if (!existsSync(`${base}.gif`)) {
        execFileSync('ffmpeg', ['-y', '-loglevel', 'error', '-i', fli, ...limit, '-loop', '0', `${base}.gif`]);
    }
    if (!existsSync(`${base}.webm`)) {
        execFileSync('ffmpeg', ['-y', '-loglevel', 'error', '-i', fli, ...limit, '-c:v', 'libvpx-vp9',
            '-crf', '20', '-b:v', '0', '-row-mt', '1', '-pix_fmt', 'yuv420p', `${base}.webm`]);
    }
}

// A file sent at `rate` bytes a second: the throttled link (for /slow/NAME).
export function throttled(folder, rate) {
    return (request, response, rest) => {
        let bytes;
        try {
            bytes = readFileSync(join(folder, rest));
        } catch {
            response.writeHead(404).end();
            return;
        }
        const types = { '.gif': 'image/gif', '.webm': 'video/webm' };
        const type = types[rest.slice(rest.lastIndexOf('.'))] || 'application/octet-stream';
        response.writeHead(200, { 'Content-Type': type, 'Content-Length': bytes.length, 'Cache-Control': 'no-store' });
        const start = performance.now();
        let sent = 0;
        const timer = setInterval(() => {
            const due = Math.min(bytes.length, Math.floor(((performance.now() - start) / 1000) * rate) + 65536);
            if (due > sent) {
                response.write(bytes.subarray(sent, due));
                sent = due;
            }
            if (sent === bytes.length) {
                clearInterval(timer);
                response.end();
            }
        }, 5);
        response.on('close', () => clearInterval(timer));
    };
}

function processes() {
    const all = [];
    for (const name of readdirSync('/proc')) {
        if (!/^\d+$/.test(name)) continue;
        try {
            const stat = readFileSync(`/proc/${name}/stat`, 'latin1');
            const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
            const status = readFileSync(`/proc/${name}/status`, 'latin1');
            // Its own memory: anonymous pages resident (not files, not memory shared with others).
            const rss = Number(/RssAnon:\s*(\d+)/.exec(status)?.[1] ?? 0) * 1024;
            all.push({ pid: Number(name), ppid: Number(fields[1]), cpu: (Number(fields[11]) + Number(fields[12])) / TICKS,
                rss, cmd: readFileSync(`/proc/${name}/cmdline`, 'latin1') });
        } catch {
            // gone
        }
    }
    return all;
}

// The browser's processes: the one started and all below it.
function tree(root) {
    const all = processes();
    const inside = new Set([root]);
    for (let grew = true; grew;) {
        grew = false;
        for (const p of all) {
            if (!inside.has(p.pid) && inside.has(p.ppid)) {
                inside.add(p.pid);
                grew = true;
            }
        }
    }
    return all.filter((p) => inside.has(p.pid));
}

// Whole browser CPU in seconds, and the page's process's own memory (the content process, or
// renderer, that holds the most).
function usage(root) {
    const t = tree(root);
    const pages = t.filter((p) => /--type=renderer|-contentproc/.test(p.cmd) && !/extension/.test(p.cmd));
    return { cpu: t.reduce((s, p) => s + p.cpu, 0), memory: Math.max(0, ...pages.map((p) => p.rss)),
        each: new Map(pages.map((p) => [p.pid, p.rss])) };
}

// The page's process between two moments: the one that grew the most.
function grown(before, after) {
    let best = null;
    for (const [pid, rss] of after.each) {
        const grew = rss - (before.each.get(pid) ?? 0);
        if (!best || grew > best.grew) best = { pid, grew };
    }
    return best;
}

// Both browsers behind one interface: a fresh browser, a page opened in it, evaluate, close.
const BROWSERS = {
    chromium: async (width, height) => {
        const browser = await Browser.launch();
        const page = await browser.newPage({ width, height });
        return {
            pid: browser.child.pid,
            goto: (url) => page.goto(url),
            evaluate: (e) => page.evaluate(e),
            waitFor: (e, t) => page.waitFor(e, t),
            close: () => browser.close(),
        };
    },
    Firefox: async (width, height) => {
        const browser = await Firefox.launch({ width, height });
        return {
            pid: browser.child.pid,
            goto: (url) => browser.goto(url),
            evaluate: (e) => browser.evaluate(e),
            waitFor: (e, t) => browser.waitFor(e, t),
            close: () => browser.close(),
        };
    },
};

function judge(met, target) {
    if (!met) process.exitCode = 1;
    return ` (target: ${target})${met ? '' : ' MISS'}`;
}

const FIRST = {
    player: `window.firstPicture = () => [...document.querySelectorAll('karvelo-player')].every((p) => p.plays[0]?.painted) &&
        Math.max(...[...document.querySelectorAll('karvelo-player')].map((p) => p.plays[0].painted));`,
    gif: `document.querySelector('img').decode().then(() =>
        requestAnimationFrame(() => { window.painted = performance.now(); }));
        window.firstPicture = () => window.painted;`,
    video: `document.querySelector('video').addEventListener('loadeddata', () =>
        requestAnimationFrame(() => { window.painted = performance.now(); }));
        window.firstPicture = () => window.painted;`,
};
const STYLE = '<style>body { margin: 0; background: #000; } .a { width: 640px; height: 480px; display: inline-block; }' +
    ' .s { width: 320px; height: 240px; display: block; float: left; }</style>';
const ELEMENT = '<script type="module" src="/karvelo-player.js"></script>';

function item(kind, file, cls = 'a', extra = '') {
    if (kind === 'player') return `<karvelo-player class="${cls}" src="${file}.fli"${extra}></karvelo-player>`;
    if (kind === 'gif') return `<img class="${cls}" src="${file}.gif"${extra}>`;
    return `<video class="${cls}" src="${file}.webm" autoplay loop muted playsinline></video>`;
}

function page(dir, name, body) {
    writeFileSync(join(dir, name), `<!doctype html><meta charset="utf-8">${STYLE}${body}`);
    return name;
}

// Navigation to the first picture painted, each load in a new browser with an empty profile.
async function firstPicture(open, url, loads) {
    const times = [];
    for (let i = 0; i < loads; ++i) {
        const b = await open(1280, 720);
        try {
            await b.goto(url);
            times.push(await b.waitFor('window.firstPicture()', 30000));
        } finally {
            await b.close();
        }
    }
    return times;
}

export async function costFigures({ site, peers, fixtures, seconds, loads = 7, which = null }) {
    const wanted = (name) => !which || which.includes(name);
    const names = Object.keys(BROWSERS).filter((n) => n !== 'Firefox' || findFirefox());
    const base = `${site.url}peers/`;
    // The pages, each with its first-picture hook.
    for (const kind of ['player', 'gif', 'video']) {
        const demo = item(kind, kind === 'player' ? '/demo' : '/peers/demo');
        page(peers, `first-${kind}.html`, `${kind === 'player' ? ELEMENT : ''}${demo}<script>${FIRST[kind]}</script>`);
    }
    page(peers, 'slow-player.html', `${ELEMENT}${item('player', '/slow/big')}<script>${FIRST.player}</script>`);
    page(peers, 'slow-gif.html', `${item('gif', '/slow/big-first')}<script>${FIRST.gif}</script>`);
    const speed5 = existsSync(join(fixtures, 'speed5.fli')) ? '/fixtures/speed5' : '/demo';
    const speed5Peer = existsSync(join(fixtures, 'speed5.fli')) ? '/fixtures/speed5' : '/peers/demo';
    for (const kind of ['player', 'gif', 'video']) {
        const files = kind === 'player' ? [speed5, '/demo', '/fixtures/big'] : [speed5Peer, '/peers/demo', '/fixtures/big-first'];
        const body = files.map((f) => item(kind, f, 's').repeat(4)).join('');
        page(peers, `twelve-${kind}.html`, `${kind === 'player' ? ELEMENT : ''}${body}`);
        // The same players, each picture scaled by the program to device pixels.
        if (kind === 'player') {
            page(peers, 'twelve-scaled.html', `${ELEMENT}<script>customElements.whenDefined('karvelo-player')
                .then((K) => { K.drawing = 'program'; });</script>${body}`);
        }
    }
    page(peers, 'lazy.html', `${ELEMENT}<div style="height: 5000px"></div>${item('player', '/demo', 's', ' loading="lazy"').repeat(12)}`);
    page(peers, 'empty.html', ELEMENT);

    const load = execFileSync('cat', ['/proc/loadavg'], { encoding: 'utf8' }).split(' ').slice(0, 3).join(' ');
    console.log(`machine load average at the start: ${load}`);
    for (const name of names) {
        const open = BROWSERS[name];
        // Navigation, cold.
        if (wanted('navigation')) {
            const t = {};
            for (const kind of ['player', 'gif', 'video']) t[kind] = await firstPicture(open, `${base}first-${kind}.html`, loads);
            const limit = name === 'chromium' ? 1 : 1.1;
            const [p, g, v] = [median(t.player), median(t.gif), median(t.video)];
            console.log(`${name}: navigation to first picture, cold, 640x480 in 1280x720: player ${p.toFixed(0)} ms ` +
                `(${Math.min(...t.player).toFixed(0)}-${Math.max(...t.player).toFixed(0)}), GIF ${g.toFixed(0)} ms, VP9 video ` +
                `${v.toFixed(0)} ms, median of ${loads}${judge(p <= limit * g, `at most ${limit === 1 ? '' : `${limit}x `}the GIF's`)}`);
        }

        // A 73 MB file at 20 MB/s.
        if (wanted('slow')) {
            const slow = { player: await firstPicture(open, `${base}slow-player.html`, 3), gif: await firstPicture(open, `${base}slow-gif.html`, 3) };
            const sp = median(slow.player);
            console.log(`${name}: a ${(readFileSync(join(fixtures, 'big.fli')).length / MB).toFixed(0)} MB file at 20 MB/s, navigation ` +
                `to first picture: player ${sp.toFixed(0)} ms, a GIF of its first frames ${median(slow.gif).toFixed(0)} ms, median of 3` +
                judge(sp <= 300, 'within 300 ms'));
        }

        // Four players of the one large file, and after they are removed.
        if (wanted('four')) {
            const b = await open(1280, 720);
            try {
                await b.goto(`${base}empty.html`);
                await b.waitFor(`customElements.get('karvelo-player')`);
                await sleep(2000);
                const start = usage(b.pid);
                await b.evaluate(`(() => { for (let i = 0; i < 4; ++i) document.body.insertAdjacentHTML('beforeend',
                    '<karvelo-player class="s" src="/fixtures/big.fli"></karvelo-player>'); })()`);
                await b.waitFor(`[...document.querySelectorAll('karvelo-player')].every((p) => p.plays[0]?.painted) &&
                    performance.getEntriesByType('resource').some((e) => e.name.endsWith('big.fli') && e.responseEnd > 0)`, 60000);
                await sleep(2000);
                const held = usage(b.pid);
                const { pid } = grown(start, held);
                const before = start.each.get(pid) ?? 0;
                const four = held.each.get(pid);
                await b.evaluate(`document.querySelectorAll('karvelo-player').forEach((p) => p.remove())`);
                await sleep(2000);
                const after = usage(b.pid).each.get(pid) ?? 0;
                const size = readFileSync(join(fixtures, 'big.fli')).length;
                const grew = four - before;
                console.log(`${name}: four players of the ${(size / MB).toFixed(0)} MB file: page process ${(before / MB).toFixed(0)} -> ` +
                    `${(four / MB).toFixed(0)} MB (${(grew / size).toFixed(2)}x the file)${judge(grew <= 1.25 * size, 'at most 1.25x')}; ` +
                    `removed, 2 s later ${(after / MB).toFixed(0)} MB${judge(after - before <= 20 * MB, 'within 20 MB of before')}`);
            } finally {
                await b.close();
            }
        }

        // Twelve in view, 320x240 each.
        if (wanted('twelve')) {
            const twelve = {};
            for (const kind of ['player', 'scaled', 'gif', 'video']) {
                const b = await open(1280, 720);
                try {
                    await b.goto(`${base}twelve-${kind}.html`);
                    await sleep(4000);
                    const u0 = usage(b.pid);
                    const start = performance.now();
                    await sleep(seconds * 1000);
                    const u1 = usage(b.pid);
                    twelve[kind] = { cpu: (100 * (u1.cpu - u0.cpu)) / ((performance.now() - start) / 1000), memory: u1.memory };
                } finally {
                    await b.close();
                }
        }
        const [tp, tg, tv] = [twelve.player, twelve.gif, twelve.video];
        console.log(`${name}: twelve in view (4 x speed5, 4 x the demo, 4 x the large file), ${seconds} s, whole browser: ` +
            `players ${tp.cpu.toFixed(1)}% (each picture scaled by the program instead: ${twelve.scaled.cpu.toFixed(1)}%), GIFs ${tg.cpu.toFixed(1)}%, VP9 videos ${tv.cpu.toFixed(1)}% of a core` +
            judge(tp.cpu <= tg.cpu, "at most the GIFs'") + `; page process memory: players ${(tp.memory / MB).toFixed(0)} MB, ` +
            `GIFs ${(tg.memory / MB).toFixed(0)} MB, videos ${(tv.memory / MB).toFixed(0)} MB` +
            judge(tp.memory <= 1.5 * tg.memory, "at most 1.5x the GIFs'"));
        }

        // Twelve lazy players below the fold.
        if (wanted('lazy')) {
            const from = site.requests.length;
            const b = await open(1280, 720);
            try {
                await b.goto(`${base}lazy.html`);
                await sleep(2000);
                const own = (r) => !r.endsWith('lazy.html') && !r.endsWith('favicon.ico');
                const asked = site.requests.slice(from).filter(own);
                await b.evaluate('scrollTo(0, 5000)');
                await b.waitFor(`[...document.querySelectorAll('karvelo-player')].some((p) => p.plays[0]?.painted)`, 20000);
                const later = site.requests.slice(from).filter(own);
                const onlyModule = asked.every((r) => /karvelo-(player|files)\.js$/.test(r));
                console.log(`${name}: twelve loading="lazy" players below the fold: fetched ${asked.join(', ') || 'nothing'}; ` +
                    `scrolled to, ${later.length - asked.length} more requests${judge(onlyModule, 'nothing but the module')}`);
            } finally {
                await b.close();
            }
        }
    }
}
