// The web page in headless chromium (software compositing, --disable-gpu): CPU of the
// page's renderer process while it plays the demo and while it shows a still picture, and
// the time from a file's bytes arriving to its first frame on screen.
//
//   node bench/web.mjs BUILD [SECONDS]    BUILD: the web build (its web/ and fixtures/)
//
// Prints "label: value" lines for bench/run; a figure off its target ends in MISS, and the
// status is then 1.
import { join, resolve } from 'node:path';

import { Browser } from '../tests/web/cdp.mjs';
import { serve } from '../tests/web/serve.mjs';

const build = resolve(process.argv[2] || 'build-web');
const seconds = Number(process.argv[3] || 10);
const SIZES = [[1920, 1080], [1280, 720]];
const FIRST_FRAME_TARGET_MS = 200;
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
    return new Map(processInfo.map((p) => [p.id, p]));
}

// Shares of one core over `seconds`, by process kind, in a browser of its own; the page's
// renderer is the one renderer that is busy (the others hold nothing). With `shows`, also the
// mean time between pictures drawn, against the animation's own interval.
async function measure(url, width, height, { player = true, shows = false } = {}) {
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
        for (const [id, p] of after) {
            const delta = p.cpuTime - (before.get(id)?.cpuTime ?? 0);
            if (p.type === 'renderer') used.renderer = Math.max(used.renderer, delta);
            else if (p.type in used) used[p.type] += delta;
        }
        const pc = (v) => `${((100 * v) / wall).toFixed(1)}%`;
        let line = `renderer ${pc(used.renderer)}, GPU process ${pc(used.GPU)}, browser ${pc(used.browser)}`;
        if (shows && times.length > 1) {
            const mean = (times[times.length - 1] - times[0]) / (times.length - 1);
            line += `; a picture every ${mean.toFixed(2)} ms (its own: ${DEMO_INTERVAL_MS.toFixed(2)} ms)`;
        }
        return line;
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

const site = await serve({ '/': join(build, 'web'), '/fixtures/': join(build, 'fixtures') });
try {
    for (const [width, height] of SIZES) {
        const size = `${width}x${height}`;
        console.log(`page, demo playing, ${size}, ${seconds} s: ${await measure(site.url, width, height, { shows: true })}`);
        console.log(`page, still picture, ${size}, ${seconds} s: ${await measure(`${site.url}?src=/fixtures/still.fli`, width, height)}`);
    }
    console.log(`a page waking every 1 ms, nothing else, ${seconds} s: ${await measure(WAKE_LOOP, 1280, 720, { player: false })}`);
    const browser = await Browser.launch();
    try {
        console.log(`page, demo bytes to first frame: ${await firstFrame(browser, site.url)}`);
    } finally {
        await browser.close();
    }
} finally {
    site.server.close();
}
