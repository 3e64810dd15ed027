// The web page in headless chromium (software compositing, --disable-gpu): CPU of the
// page's renderer process while it plays the demo and while it shows a still picture, and
// the time from a file's bytes arriving to its first frame on screen. Then <karvelo-player>
// on a host page beside the same animation as a GIF and as a VP9 video (made here from the
// demo's frames with flitool and ffmpeg): two of each in view and scrolled out of view. At 1920x1080, also the wake-ups a second of the
// renderer's main thread (its voluntary context switches, from /proc/PID/status) and the CPU
// of renderer and GPU process together, for a real speed-5 animation (fixtures/speed5.fli), a
// still picture (a frame count of 0) and a one-frame file, beside the same animation as a PNG,
// a GIF and a lossless VP9 video (fixtures/speed5.png, .gif, .webm) and, with --old, an older
// build of the page.
//
//   node bench/web.mjs BUILD [SECONDS [PART [WHICH]]] [--old OLD_BUILD]
//                                    BUILD: the web build (its web/ and fixtures/); PART:
//                                    page, element or cost, for only those figures; WHICH,
//                                    of the cost part: navigation, slow, four, twelve or lazy
//                                    (comma-separated), for only those
//
// The cost part (bench/web_cost.mjs) is in chromium and Firefox: navigation to the first
// picture, a 73 MB file on a 20 MB/s link, four players of it and after they are removed,
// twelve players in view, twelve lazy ones below the fold, each beside GIFs and VP9 videos.
//
// Targets: a still picture at most 0.5% of a core (renderer and GPU process); the animation
// at most 0.6x the VP9 video's CPU and at most its frames a second plus 10 wake-ups a second;
// two players out of view at most 0.2% of a core more than an empty page.
// Prints "label: value" lines for bench/run; a figure off its target ends in MISS, and the
// status is then 1.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

import { Browser } from '../tests/web/cdp.mjs';
import { serve } from '../tests/web/serve.mjs';
import { costFigures, makeBigFile, makePeers as makeFilePeers, throttled } from './web_cost.mjs';

const argv = process.argv.slice(2);
const oldAt = argv.indexOf('--old');
const oldBuild = oldAt >= 0 ? resolve(argv.splice(oldAt, 2)[1]) : null;
const build = resolve(argv[0] || 'build-web');
const seconds = Number(argv[1] || 10);
const part = argv[2] || 'all';
const which = argv[3] ? argv[3].split(',') : null;
const STILL_TARGET = 0.5;  // % of a core, renderer and GPU process
const VIDEO_RATIO_TARGET = 0.6;
const EXTRA_WAKEUPS_TARGET = 10;  // a second, beyond the frames shown
const SPEED5_FPS = 1193182 / (5 * 65 * 256);
const SIZES = [[1920, 1080], [1280, 720]];
const FIRST_FRAME_TARGET_MS = 200;
const HIDDEN_TARGET_PERCENT = 0.2;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
// The demo's speed 4: 4 x 65 fine-clock units of 256 / 1,193,182 s.
const DEMO_INTERVAL_MS = (4 * 65 * 256 * 1000) / 1193182;
// Times of the pictures the page draws.
const SHOW_LOG = `window.showTimes = [];
    const put = CanvasRenderingContext2D.prototype.putImageData;
    CanvasRenderingContext2D.prototype.putImageData = function (...a) {
        window.showTimes.push(performance.now());
        return put.apply(this, a);
    };`;
// What a page costs that only wakes up every millisecond, as the player's waits do.
const WAKE_LOOP = 'data:text/html,<script>(async () => { for (;;) await new Promise((r) => ' +
    'scheduler.postTask(r, { delay: 1 })); })();</script>';

async function cpuTimes(browser) {
    const { processInfo } = await browser.send('SystemInfo.getProcessInfo');
    return new Map(processInfo.map((p) => [p.id, { ...p, switches: voluntarySwitches(p.id) }]));
}

// The process's main thread's voluntary context switches: its wake-ups.
function voluntarySwitches(pid) {
    try {
        const status = readFileSync(`/proc/${pid}/status`, 'latin1');
        return Number(/voluntary_ctxt_switches:\s*(\d+)/.exec(status)[1]);
    } catch {
        return 0;
    }
}


// Shares of one core over `seconds`, by process kind, in a browser of its own; the page's
// renderer is the one renderer that is busy (the others hold nothing). With `shows`, also the
// mean time between pictures drawn, against the animation's own interval.
async function measure(url, width, height, options = {}) {
    return (await measureFigures(url, width, height, options)).line;
}

async function measureFigures(url, width, height, { player = true, shows = false } = {}) {
    const browser = await Browser.launch();
    try {
        const page = await browser.newPage({ width, height });
        await page.send('Page.addScriptToEvaluateOnNewDocument', { source: SHOW_LOG });
        await page.goto(url);
        if (player) await page.waitFor('karvelo.plays.length && karvelo.plays[0].painted', 20000);
        await sleep(2000);
        const before = await cpuTimes(browser);
        const start = performance.now();
        await page.evaluate('window.showTimes.length = 0');
        await sleep(seconds * 1000);
        const after = await cpuTimes(browser);
        const wall = (performance.now() - start) / 1000;
        const times = await page.evaluate('window.showTimes');
        if (player && !(await page.evaluate('karvelo.running'))) {
            throw new Error(`${url} stopped playing during the measurement`);
        }
        const used = { renderer: 0, GPU: 0, browser: 0 };
        let wakeups = 0;
        for (const [id, p] of after) {
            const delta = p.cpuTime - (before.get(id)?.cpuTime ?? 0);
            if (p.type === 'renderer') {
                if (delta >= used.renderer) {
                    used.renderer = delta;
                    wakeups = (p.switches - (before.get(id)?.switches ?? 0)) / wall;
                }
            } else if (p.type in used) {
                used[p.type] += delta;
            }
        }
        const pc = (v) => `${((100 * v) / wall).toFixed(1)}%`;
        let line = `renderer ${pc(used.renderer)}, GPU process ${pc(used.GPU)}, browser ${pc(used.browser)}`;
        if (shows && times.length > 1) {
            const mean = (times[times.length - 1] - times[0]) / (times.length - 1);
            line += `; a picture every ${mean.toFixed(2)} ms (its own: ${DEMO_INTERVAL_MS.toFixed(2)} ms)`;
        }
        return { line, page: (100 * (used.renderer + used.GPU)) / wall, wakeups };
    } finally {
        await browser.close();
    }
}

// Median over fresh loads of the demo page: bytes in hand to the first picture drawn on the
// canvas, and to the next frame painted after it.
async function firstFrame(browser, url, loads = 7) {
    const shown = [];
    const painted = [];
    for (let i = 0; i < loads; ++i) {
        const page = await browser.newPage({ width: 1920, height: 1080 });
        await page.goto(url);
        const t = await page.waitFor('karvelo.plays.length && karvelo.plays[0].painted && karvelo.plays[0]');
        await page.close();
        shown.push(t.shown - t.arrived);
        painted.push(t.painted - t.arrived);
    }
    const median = (v) => v.sort((a, b) => a - b)[v.length >> 1];
    const onScreen = median(painted);
    const miss = onScreen < FIRST_FRAME_TARGET_MS ? '' : ' MISS';
    if (miss) process.exitCode = 1;
    return `drawn ${median(shown).toFixed(0)} ms, on screen ${onScreen.toFixed(0)} ms ` +
        `(median of ${loads} loads; target: under ${FIRST_FRAME_TARGET_MS} ms)${miss}`;
}

// Pages that show the peers over the area the player's canvas takes: 4:3, the viewport's
// height, black around.
function peerPages(fixtures) {
    const style = '<style>html,body{margin:0;height:100%;background:#000;overflow:hidden}' +
        'body{display:flex;align-items:center;justify-content:center}' +
        '#p{height:100vh;aspect-ratio:4/3;image-rendering:pixelated}</style>';
    const pages = {
        'peer-png.html': '<img id="p" src="speed5.png">',
        'peer-gif.html': '<img id="p" src="speed5.gif">',
        'peer-vp9.html': '<video id="p" src="speed5.webm" autoplay loop muted playsinline></video>',
    };
    for (const [name, body] of Object.entries(pages)) {
        writeFileSync(join(fixtures, name), `<!doctype html>${style}${body}`);
    }
    // A still picture: the one-frame file with a frame count of 0.
    const still = readFileSync(join(fixtures, 'still.fli'));
    still.writeInt16LE(0, 6);
    writeFileSync(join(fixtures, 'still-zero.fli'), still);
}

// Idle and animation figures at 1920x1080, beside the peers and the older page.
async function idleFigures(site) {
    const [w, h] = [1920, 1080];
    const row = (name, f, extra = '') => console.log(`page ${name}, 1920x1080, ${seconds} s: ${f.line}; ` +
        `renderer and GPU ${f.page.toFixed(2)}%, ${f.wakeups.toFixed(1)} wake-ups a second${extra}`);
    const judge = (met, text) => {
        if (!met) process.exitCode = 1;
        return ` (target ${text})${met ? '' : ' MISS'}`;
    };
    const karvelo = (prefix, file) => `${site.url}${prefix}?src=/fixtures/${file}`;
    const withAnimation = existsSync(join(build, 'fixtures', 'speed5.webm'));
    let video = null;
    if (withAnimation) {
        for (const [name, page] of [['PNG', 'peer-png.html'], ['GIF', 'peer-gif.html'], ['VP9 video', 'peer-vp9.html']]) {
            const f = await measureFigures(`${site.url}fixtures/${page}`, w, h, { player: false });
            row(`speed5 as ${name}`, f);
            if (name === 'VP9 video') video = f;
        }
    }
    const cases = [['still picture (frame count 0)', 'still-zero.fli', 'still'],
        ['one-frame file', 'still.fli', 'still']];
    if (withAnimation) cases.unshift(['speed5.fli', 'speed5.fli', 'animation']);
    for (const [name, file, kind] of cases) {
        if (oldBuild) row(`${name}, before`, await measureFigures(karvelo('old/', file), w, h));
        const f = await measureFigures(karvelo('', file), w, h);
        if (kind === 'still') {
            row(name, f, judge(f.page <= STILL_TARGET, `at most ${STILL_TARGET}% of a core`));
        } else {
            const ratio = video && video.page > 0 ? f.page / video.page : Infinity;
            row(name, f, `; ${ratio.toFixed(2)}x the VP9 video's CPU` +
                judge(ratio <= VIDEO_RATIO_TARGET, `at most ${VIDEO_RATIO_TARGET}x`) +
                judge(f.wakeups <= SPEED5_FPS + EXTRA_WAKEUPS_TARGET,
                    `at most ${SPEED5_FPS.toFixed(1)} + ${EXTRA_WAKEUPS_TARGET} wake-ups a second`));
        }
    }
}

// The demo as its peers show it: a GIF (one palette, no dithering: the same pixels) and a
// VP9 video, both at the demo's 17.93 frames a second, and the host pages that show two of
// each, in view or below the fold.
function makePeers(dir) {
    const flitool = join(build, 'tools/tools/flitool/flitool');
    const frames = join(dir, 'frames');
    execFileSync(flitool, ['frames', '--force', join(build, 'web/demo.fli'), frames], { stdio: 'ignore' });
    const rate = String(1000 / DEMO_INTERVAL_MS);
    const input = ['-hide_banner', '-loglevel', 'error', '-y', '-framerate', rate, '-i', join(frames, 'frame_%04d.png')];
    execFileSync('ffmpeg', [...input, '-vf',
        'split[a][b];[a]palettegen=max_colors=256:reserve_transparent=0:stats_mode=full[p];[b][p]paletteuse=dither=none',
        '-loop', '0', join(dir, 'demo.gif')]);
    execFileSync('ffmpeg', [...input, '-c:v', 'libvpx-vp9', '-crf', '20', '-b:v', '0', '-pix_fmt', 'yuv420p',
        join(dir, 'demo.webm')]);
    const below = '<div style="height: 5000px"></div>';
    const style = '<style>body { margin: 0; background: #000; } .a { width: 640px; height: 480px; display: inline-block; }</style>';
    const kinds = {
        player: '<script type="module" src="/karvelo-player.js"></script>' +
            '<karvelo-player class="a" src="/demo.fli"></karvelo-player>',
        gif: '<img class="a" src="/peers/demo.gif">',
        video: '<video class="a" src="/peers/demo.webm" autoplay loop muted playsinline></video>',
    };
    writeFileSync(join(dir, 'empty-out.html'), `<!doctype html><meta charset="utf-8">${style}${below}<p>.</p>`);
    for (const [kind, one] of Object.entries(kinds)) {
        const two = one + one.replace(/<script[^>]*><\/script>/, '');
        writeFileSync(join(dir, `${kind}-in.html`), `<!doctype html><meta charset="utf-8">${style}${two}${below}`);
        writeFileSync(join(dir, `${kind}-out.html`), `<!doctype html><meta charset="utf-8">${style}${below}${two}`);
    }
}

// CPU of the page's renderer and of the GPU process, as shares of one core over `span`
// seconds, in a browser of its own, once `ready` is true in the page.
async function cpu(url, ready, span = seconds) {
    const browser = await Browser.launch();
    try {
        const page = await browser.newPage({ width: 1280, height: 720 });
        await page.goto(url);
        await page.waitFor(ready, 20000);
        await sleep(2000);
        const before = await cpuTimes(browser);
        const start = performance.now();
        await sleep(span * 1000);
        const after = await cpuTimes(browser);
        const wall = (performance.now() - start) / 1000;
        const used = { renderer: 0, GPU: 0 };
        for (const [id, p] of after) {
            const delta = p.cpuTime - (before.get(id)?.cpuTime ?? 0);
            if (p.type === 'renderer') used.renderer = Math.max(used.renderer, delta);
            else if (p.type === 'GPU') used.GPU += delta;
        }
        return { renderer: (100 * used.renderer) / wall, GPU: (100 * used.GPU) / wall };
    } finally {
        await browser.close();
    }
}

const READY = {
    player: `[...document.querySelectorAll('karvelo-player')].every((p) => p.plays[0]?.started)`,
    gif: `[...document.images].every((i) => i.complete)`,
    video: `[...document.querySelectorAll('video')].every((v) => v.readyState >= 2)`,
};
const NAMES = { player: 'two players', gif: 'two GIFs', video: 'two VP9 videos' };

// Out of view the figures are a few hundredths of a core, of the order of the CPU times'
// own steps, and of what any page costs its renderer: they are taken over three times as
// long, beside a page with nothing on it, and the players' target is on what they add to it.
async function embeds(base) {
    const pc = (v) => `${v.toFixed(2)}%`;
    const blank = await cpu(`${base}peers/empty-out.html`, 'true', 3 * seconds);
    for (const where of ['in', 'out']) {
        const span = where === 'in' ? seconds : 3 * seconds;
        if (where === 'out') {
            console.log(`a page with nothing in view, 1280x720, ${span} s: renderer ${pc(blank.renderer)}, ` +
                `GPU process ${pc(blank.GPU)}`);
        }
        for (const kind of ['player', 'gif', 'video']) {
            const used = await cpu(`${base}peers/${kind}-${where}.html`, READY[kind], span);
            let line = `${NAMES[kind]} 640x480 ${where === 'in' ? 'in view' : 'out of view'}, 1280x720, ` +
                `${span} s: renderer ${pc(used.renderer)}, GPU process ${pc(used.GPU)}`;
            if (kind === 'player' && where === 'out') {
                const added = used.renderer + used.GPU - blank.renderer - blank.GPU;
                const miss = added <= HIDDEN_TARGET_PERCENT ? '' : ' MISS';
                if (miss) process.exitCode = 1;
                line += `; ${pc(added)} more than nothing (target: at most ${HIDDEN_TARGET_PERCENT}%)${miss}`;
            }
            console.log(line);
        }
    }
}

async function pageFigures(base) {
    for (const [width, height] of SIZES) {
        const size = `${width}x${height}`;
        console.log(`page, demo playing, ${size}, ${seconds} s: ${await measure(base, width, height, { shows: true })}`);
        console.log(`page, still picture, ${size}, ${seconds} s: ${await measure(`${base}?src=/fixtures/still.fli`, width, height)}`);
    }
    console.log(`a page waking every 1 ms, nothing else, ${seconds} s: ${await measure(WAKE_LOOP, 1280, 720, { player: false })}`);
    const browser = await Browser.launch();
    try {
        console.log(`page, demo bytes to first frame: ${await firstFrame(browser, base)}`);
    } finally {
        await browser.close();
    }
}

async function elementFigures(base) {
    await embeds(base);
}

const peers = mkdtempSync(join(tmpdir(), 'karvelo-peers-'));
makePeers(peers);
peerPages(join(build, 'fixtures'));
const fixtures = join(build, 'fixtures');
if (part === 'all' || part === 'cost') {
    makeBigFile(join(fixtures, 'big.fli'));
    makeFilePeers(join(fixtures, 'big.fli'), join(fixtures, 'big-first'), 30);
}
const mounts = { '/': join(build, 'web'), '/fixtures/': fixtures, '/peers/': peers,
    '/slow/': { handle: throttled(fixtures, 20e6) } };
if (oldBuild) mounts['/old/'] = join(oldBuild, 'web');
const site = await serve(mounts);
try {
    if (part === 'all' || part === 'page') {
        await idleFigures(site);
        await pageFigures(site.url);
    }
    if (part === 'all' || part === 'element') await elementFigures(site.url);
    if (part === 'all' || part === 'cost') await costFigures({ site, peers, fixtures, seconds, which });
} finally {
    site.server.close();
    rmSync(peers, { recursive: true, force: true });
}
