// <karvelo-player> on a page of its own, in the two browsers: headless chromium (over the
// DevTools protocol) and headless Firefox (over Marionette). Each page here is a host page as
// a site author would write it, served from one loopback port, with files from a second port
// that allows other origins (CORS) and from a folder there that does not.
//
//   node --test tests/web/element.test.mjs    (scripts/test-web builds what it needs first)
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { copyFileSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

import { Browser } from './cdp.mjs';
import { Firefox, findFirefox } from './marionette.mjs';
import { compare } from './picture_check.mjs';
import { decodePng } from './png.mjs';
import { serve } from './serve.mjs';

const root = resolve(fileURLToPath(import.meta.url), '../../..');
const build = resolve(root, process.env.KARVELO_WEB_BUILD || 'build-web');
const fixtures = join(build, 'fixtures');
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Before the element's script, on every host page (a file of its own, which a strict Content
// Security Policy allows): pictures put on each player's canvas counted by the player's id,
// and the colour of their top left corner as it changes; timers asked for (each of the
// program's waits asks for one); files fetched; the players' events heard on the document,
// recorded as [id, type, line or message] (events) and [id, type] (heard); and the page's
// policy violations. `breaking` names a player whose pictures then throw, a failure the
// program does not report.
const HOOKS = `
    window.draws = {};
    window.corners = {};
    window.timers = 0;
    const setTimeoutOf = window.setTimeout;
    window.setTimeout = (...a) => { ++window.timers; return setTimeoutOf(...a); };
    if (window.scheduler?.postTask) {
        const postTask = scheduler.postTask.bind(scheduler);
        scheduler.postTask = (...a) => { ++window.timers; return postTask(...a); };
    }
    window.fetched = [];
    const fetchOf = window.fetch;
    window.fetch = (what, ...rest) => { window.fetched.push(String(what.url ?? what)); return fetchOf(what, ...rest); };
    window.events = [];
    window.heard = [];
    window.violations = [];
    window.breaking = '';
    const put = CanvasRenderingContext2D.prototype.putImageData;
    CanvasRenderingContext2D.prototype.putImageData = function (...a) {
        const id = this.canvas.getRootNode().host.id;
        if (id === window.breaking) throw new Error('broken on purpose');
        window.draws[id] = (window.draws[id] || 0) + 1;
        const seen = (window.corners[id] ||= []);
        const corner = [...a[0].data.subarray(0, 3)].join();
        if (seen[seen.length - 1] !== corner) seen.push(corner);
        return put.apply(this, a);
    };
    // Heard where a page would listen: on the document, as they bubble up.
    document.addEventListener('karvelostop', (e) => window.events.push([e.target.id, 'karvelostop', e.detail.line]));
    document.addEventListener('error', (e) => {
        if (e.target.localName === 'karvelo-player') window.events.push([e.target.id, 'error', e.detail.message]);
    }, true);
    for (const type of ['karveloplay', 'pause', 'karvelostop']) {
        document.addEventListener(type, (e) => window.heard.push([e.target.id, type]));
    }
    document.addEventListener('securitypolicyviolation', (e) => window.violations.push(e.violatedDirective));
    window.$ = (id) => document.getElementById(id);
    window.shown = (id, part) => $(id).shadowRoot.getElementById(part).getClientRects().length > 0;
    window.frames = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
`;
const HEAD = `<script src="/host/hooks.js"></script>
<script type="module" src="/karvelo-player.js"></script>
<link rel="stylesheet" href="/host/hooks.css">`;
const HOOKS_CSS = 'body { margin: 0; background: #fff; } karvelo-player { position: absolute; }';

// The policies a strict site sends: no inline script or style, WebAssembly allowed; and the
// same with Trusted Types required.
const STRICT = "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'";
const TYPED = `${STRICT}; require-trusted-types-for 'script'`;
const NO_WASM = "default-src 'self'; script-src 'self'";

// Sizes of 640x480 and more: each picture pixel then has screen pixels of its own colour at
// its centre, which the scaler's one smooth step between pixels does not reach.
//
// The two browsers behind one small interface: open a URL; evaluate, wait for, screenshot,
// click and key on the page.
const KEYS_FOR_FIREFOX = { KeyA: 'a', Escape: '\uE00C', Tab: '\uE004', NumpadEnter: '\uE007' };
const KEY_CODES = { Tab: 9, NumpadEnter: 13 };
const browsers = {
    chromium: {
        available: true,
        async launch() {
            const browser = await Browser.launch();
            return {
                async open(url, { reducedMotion = false } = {}) {
                    const page = await browser.newPage({ width: 1400, height: 1000 });
                    if (reducedMotion) {
                        await page.send('Emulation.setEmulatedMedia', {
                            features: [{ name: 'prefers-reduced-motion', value: 'reduce' }],
                        });
                    }
                    await page.goto(url);
                    let front = null;
                    return Object.assign(page, {
                        key: (code, key) => page.send('Input.dispatchKeyEvent', { type: 'keyDown', code, key,
                            windowsVirtualKeyCode: KEY_CODES[code] ?? 0, location: code.startsWith('Numpad') ? 3 : 0 })
                            .then(() => page.send('Input.dispatchKeyEvent', { type: 'keyUp', code, key,
                                windowsVirtualKeyCode: KEY_CODES[code] ?? 0, location: code.startsWith('Numpad') ? 3 : 0 })),
                        // A device pixel ratio of `ratio`, as a zoom or another screen gives.
                        setRatio: (ratio) => page.send('Emulation.setDeviceMetricsOverride',
                            { width: 1400, height: 1000, deviceScaleFactor: ratio, mobile: false }),
                        // The role and the name in the browser's accessibility tree.
                        accessible: async (id) => {
                            const { nodes } = await page.send('Accessibility.getFullAXTree');
                            const { node } = await page.send('DOM.describeNode', {
                                objectId: (await page.send('Runtime.evaluate', { expression: `$('${id}')` })).result.objectId,
                            });
                            const mine = nodes.find((n) => n.backendDOMNodeId === node.backendNodeId);
                            return { role: mine?.role?.value, name: mine?.name?.value, all: nodes };
                        },
                        click: async (x, y) => {
                            for (const type of ['mousePressed', 'mouseReleased']) {
                                await page.send('Input.dispatchMouseEvent', { type, x, y, button: 'left', clickCount: 1 });
                            }
                        },
                        // Another tab of the same window in front of this one, and away again.
                        hideTab: async () => {
                            ({ targetId: front } = await browser.send('Target.createTarget', { url: 'about:blank', newWindow: false }));
                            await browser.send('Target.activateTarget', { targetId: front });
                        },
                        showTab: async () => {
                            await browser.send('Target.closeTarget', { targetId: front });
                            await browser.send('Target.activateTarget', { targetId: page.targetId });
                        },
                    });
                },
                close: () => browser.close(),
            };
        },
    },
    Firefox: {
        available: Boolean(findFirefox()),
        async launch() {
            const browser = await Firefox.launch({ width: 1400, height: 1000 });
            return {
                async open(url, { reducedMotion = false } = {}) {
                    await browser.setPref('ui.prefersReducedMotion', reducedMotion ? 1 : 0);
                    await browser.goto(url);
                    return {
                        accessible: (id) => browser.accessible(`#${id}`),
                        setRatio: (ratio) => browser.setPref('layout.css.devPixelsPerPx', ratio.toFixed(1)),
                        evaluate: (e) => browser.evaluate(e),
                        waitFor: (e, t) => browser.waitFor(e, t),
                        screenshot: () => browser.screenshot(),
                        click: (x, y) => browser.click(x, y),
                        key: (code) => browser.key(KEYS_FOR_FIREFOX[code]),
                        hideTab: () => browser.hideTab(),
                        showTab: () => browser.showTab(),
                        close: () => browser.goto('about:blank'),
                    };
                },
                close: () => browser.close(),
            };
        },
    },
};

let folder;
let site;
let other;

// Files sent as a slow link sends them: the header and the first frame at once, then the
// rest 4 KiB every 50 ms (/slow/NAME), or the connection dropped 300 ms after the first frame
// (/cut/NAME). What each has sent so far, by its path.
const sent = {};
function streamed(request, response, rest) {
    const [how, name] = rest.split('/');
    const bytes = readFileSync(join(fixtures, name));
    const state = { sent: 0, total: bytes.length };
    sent[rest] = state;
    response.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': bytes.length,
        'Cache-Control': 'no-store' });
    const send = (end) => {
        response.write(bytes.subarray(state.sent, end));
        state.sent = end;
    };
    send(128 + bytes.readUInt32LE(128) + 100);
    if (how === 'cut') {
        setTimeout(() => response.destroy(), 300);
        return;
    }
    const timer = setInterval(() => {
        send(Math.min(bytes.length, state.sent + 4096));
        if (state.sent === bytes.length) {
            clearInterval(timer);
            response.end();
        }
    }, 50);
    response.on('close', () => clearInterval(timer));
}

// The requests the site has had for `path` since `from` (an index into its log).
const asked = (path, from = 0) => site.requests.slice(from).filter((p) => p === path).length;

before(async () => {
    folder = mkdtempSync(join(tmpdir(), 'karvelo-hosts-'));
    const cors = { 'Access-Control-Allow-Origin': '*' };
    writeFileSync(join(folder, 'hooks.js'), HOOKS);
    writeFileSync(join(folder, 'hooks.css'), HOOKS_CSS);
    site = await serve({
        '/': join(build, 'web'), '/fixtures/': fixtures, '/host/': folder,
        '/strict/': { dir: folder, headers: { 'Content-Security-Policy': STRICT } },
        '/typed/': { dir: folder, headers: { 'Content-Security-Policy': TYPED } },
        '/stream/': { handle: streamed },
        '/nowasm/': { dir: folder, headers: { 'Content-Security-Policy': NO_WASM } },
    });
    other = await serve({ '/fixtures/': { dir: fixtures, headers: cors }, '/closed/': fixtures });
});

after(() => {
    site?.server.close();
    other?.server.close();
    if (folder) rmSync(folder, { recursive: true, force: true });
});

let pages = 0;
// A host page with `body`, served under `policy` ('host': none; 'strict' or 'typed'); its URL.
function hostPage(body, policy = 'host') {
    const name = `page${++pages}.html`;
    writeFileSync(join(folder, name), `<!doctype html><meta charset="utf-8">${HEAD}\n${body}`);
    return `${site.url}${policy}/${name}`;
}

// The player's box on the screen, in screen pixels (device pixel ratio 1).
async function box(page, id) {
    return page.evaluate(`(() => { const r = $('${id}').getBoundingClientRect();
        return { x: Math.round(r.x), y: Math.round(r.y), width: Math.round(r.width), height: Math.round(r.height) }; })()`);
}

for (const [name, kind] of Object.entries(browsers)) {
    describe(`the element in ${name}`, { skip: !kind.available && 'no firefox-esr on PATH' }, () => {
        const demo = readFileSync(join(fixtures, 'demo-1.rgb'));
        const grid = readFileSync(join(fixtures, 'grid-1.rgb'));
        let browser;

        before(async () => { browser = await kind.launch(); });
        after(async () => { await browser?.close(); });

        test('two players, one of a file on another site, each show their own picture; a click stops only the one clicked, as a key does', async () => {
            const page = await browser.open(hostPage(`
                <karvelo-player id="a" src="/fixtures/still.fli" style="left: 0; top: 0; width: 640px"></karvelo-player>
                <karvelo-player id="b" src="${other.url}fixtures/demo-still.fli"
                    style="left: 660px; top: 10px; width: 700px; height: 500px"></karvelo-player>`));
            await page.waitFor(`$('a').plays[0]?.painted && $('b').plays[0]?.painted`);
            await page.evaluate('frames()');
            const screen = decodePng(await page.screenshot());
            assert.deepEqual(compare(screen, grid, await box(page, 'a')), []);
            assert.deepEqual(compare(screen, demo, await box(page, 'b')), []);

            // The browser's own click, as a visitor's.
            await page.click(320, 240);
            await page.waitFor(`events.length > 0`);
            assert.deepEqual(await page.evaluate('events'), [['a', 'karvelostop', '']]);
            assert.deepEqual(await page.evaluate(`[document.activeElement.id, $('a').playing, $('b').playing]`),
                ['a', false, true]);
            // Stopped, it plays again on a click, and a key stops it.
            await page.click(320, 240);
            await page.waitFor(`$('a').playing && $('a').plays[1]?.shown`);
            await page.key('KeyA', 'a');
            await page.waitFor(`events.length === 2`);
            assert.deepEqual(await page.evaluate('events[1]'), ['a', 'karvelostop', '']);
            await page.close();
        });

        // The browser's scaling of the picture's own pixels, and the program's to device pixels.
        for (const way of ['browser', 'program']) {
            test(`pictures scaled by the ${way} are exact at the centre of each picture pixel`, async () => {
                const page = await browser.open(hostPage(`
                    <script>customElements.whenDefined('karvelo-player').then((K) => { K.drawing = '${way}'; });</script>
                    <karvelo-player id="a" src="/fixtures/still.fli" style="left: 3px; top: 5px; width: 777px; height: 555px"></karvelo-player>
                    <karvelo-player id="b" src="/fixtures/still.fli" style="left: 790px; top: 0; width: 600px; height: 460px"></karvelo-player>`));
                await page.waitFor(`$('a').plays[0]?.painted && $('b').plays[0]?.painted`);
                await page.evaluate('frames()');
                const screen = decodePng(await page.screenshot());
                assert.deepEqual(compare(screen, grid, await box(page, 'a')), []);
                assert.deepEqual(compare(screen, grid, await box(page, 'b')), []);
                // The place is 740x555 of 777x555.
                assert.equal(await page.evaluate(`$('a').shadowRoot.getElementById('screen').width`), way === 'browser' ? 320 : 740);
                await page.close();
            });
        }

        test('says what is wrong with a file in the player; the panel only with controls', async () => {
            const page = await browser.open(hostPage(`
                <karvelo-player id="cut" src="/fixtures/cut.fli" style="left: 0; top: 0"></karvelo-player>
                <karvelo-player id="refused" controls src="${other.url}closed/grid.fli"
                    style="left: 0; top: 500px"></karvelo-player>`));
            await page.waitFor('events.length === 2');
            const events = await page.evaluate('events');
            assert.deepEqual(events.sort(), [['cut', 'karvelostop', 'File too short'],
                ['refused', 'karvelostop', "Can't find file"]]);
            assert.deepEqual(await page.evaluate(`[
                $('cut').shadowRoot.getElementById('message').textContent, shown('cut', 'message'),
                shown('cut', 'again'), shown('cut', 'pick'), shown('refused', 'again')]`),
            ['File too short', true, false, false, true]);
            await page.close();
        });

        test('with autoplay off shows the first frame and stays on it until play()', async () => {
            const page = await browser.open(hostPage(`
                <karvelo-player id="p" autoplay="off" src="/fixtures/grid.fli" style="left: 0; top: 0; width: 640px"></karvelo-player>`));
            await page.waitFor(`$('p').plays[0]?.painted`);
            await sleep(300);
            await page.evaluate('frames()');
            const drawn = await page.evaluate(`draws.p`);
            assert.deepEqual(compare(decodePng(await page.screenshot()), grid, await box(page, 'p')), []);
            await sleep(500);
            assert.deepEqual(await page.evaluate(`[draws.p, $('p').playing]`), [drawn, false]);
            await page.evaluate(`$('p').play()`);
            await page.waitFor(`draws.p > ${drawn + 2}`);
            assert.equal(await page.evaluate(`$('p').playing`), true);
            await page.close();
        });

        // Out of sight: scrolled away, another tab in front, or hidden by an ancestor's style.
        // Hidden by style, the player looks now and then to see whether it is shown again.
        const outOfSight = [
            ['scrolled out of view', (page) => page.evaluate('scrollTo(0, 3000)'), (page) => page.evaluate('scrollTo(0, 0)')],
            ['in a hidden tab', (page) => page.hideTab(), (page) => page.showTab()],
            ['under visibility: hidden', (page) => page.evaluate(`$('w').style.visibility = 'hidden'`),
                (page) => page.evaluate(`$('w').style.visibility = ''`), 'style'],
            ['under opacity: 0', (page) => page.evaluate(`$('w').style.opacity = '0'`),
                (page) => page.evaluate(`$('w').style.opacity = ''`), 'style'],
        ];
        for (const [how, hide, show, style] of outOfSight) {
            const still = style ? '[draws.p]' : '[draws.p, timers]';
            test(`${how} stops drawing${style ? '' : ' and waking'}, and goes on when it is seen again`, async () => {
                const page = await browser.open(hostPage(`
                    <div id="w"><karvelo-player id="p" src="/fixtures/grid.fli" style="left: 0; top: 0; width: 320px"></karvelo-player></div>
                    <div style="height: 5000px"></div>`));
                await page.waitFor(`draws.p > 3`);
                await hide(page);
                // The browser tells the player a moment later; from then on nothing moves.
                let out = await page.evaluate(still);
                for (let quiet = 0, tries = 0; quiet < 3 && tries < 50; ++tries) {
                    await sleep(100);
                    const now = await page.evaluate(still);
                    quiet = now.join() === out.join() ? quiet + 1 : 0;
                    out = now;
                }
                await sleep(1000);
                assert.deepEqual(await page.evaluate(still), out, `it drew or waited ${how}`);
                assert.equal(await page.evaluate(`$('p').playing`), true);
                await show(page);
                await page.waitFor(`draws.p > ${out[0] + 2}`);
                assert.deepEqual(await page.evaluate('events'), []);
                await page.close();
            });
        }

        test('a file on a slow link plays its first picture before its last byte is here; one cut short says so', async () => {
            const page = await browser.open(hostPage(`
                <karvelo-player id="slow" src="/stream/slow/grid.fli" style="left: 0; top: 0; width: 640px"></karvelo-player>
                <karvelo-player id="cut" src="/stream/cut/grid.fli" style="left: 660px; top: 0; width: 320px"></karvelo-player>`));
            await page.waitFor(`$('slow').plays[0]?.painted`);
            const slow = sent['slow/grid.fli'];
            assert.ok(slow.sent < slow.total, `all ${slow.total} bytes were sent before the first picture`);
            await page.evaluate('frames()');
            assert.deepEqual(compare(decodePng(await page.screenshot()), grid, await box(page, 'slow')), []);
            await page.waitFor(`events.length > 0`);
            assert.deepEqual(await page.evaluate('events'), [['cut', 'karvelostop', 'File too short']]);
            // Once it is all here it goes on round its loop.
            await page.waitFor(`draws.slow > 6`, 20000);
            assert.equal(slow.sent, slow.total);
            assert.deepEqual(await page.evaluate(`[events.length, $('slow').playing]`), [1, true]);
            await page.close();
        });

        test('players of one URL share one download; a removed player leaves no instance and no download', async () => {
            const from = site.requests.length;
            const page = await browser.open(hostPage(`
                <karvelo-player id="a" src="/fixtures/grid.fli" style="left: 0; top: 0; width: 320px"></karvelo-player>
                <karvelo-player id="b" src="/fixtures/grid.fli" style="left: 340px; top: 0; width: 320px"></karvelo-player>`));
            const held = `(() => { const K = customElements.get('karvelo-player'); return [K.instances, K.downloads]; })()`;
            await page.waitFor(`$('a').plays[0]?.painted && $('b').plays[0]?.painted`);
            assert.deepEqual(await page.evaluate(held), [2, 1]);
            // One more, while the others hold it.
            await page.evaluate(`document.body.insertAdjacentHTML('beforeend',
                '<karvelo-player id="c" src="/fixtures/grid.fli" style="left: 0; top: 300px; width: 320px"></karvelo-player>')`);
            await page.waitFor(`$('c').plays[0]?.painted`);
            assert.equal(asked('/fixtures/grid.fli', from), 1);
            // Moved, a player goes on; removed, it is gone at once.
            await page.evaluate(`document.body.append($('c'))`);
            await page.evaluate(`Promise.resolve()`);
            assert.deepEqual(await page.evaluate(held), [3, 1]);
            await page.evaluate(`['a', 'b', 'c'].forEach((id) => $(id).remove())`);
            assert.deepEqual(await page.evaluate(held), [0, 0]);
            const drawn = await page.evaluate('JSON.stringify(draws)');
            await sleep(300);
            assert.equal(await page.evaluate('JSON.stringify(draws)'), drawn);
            assert.deepEqual(await page.evaluate('events'), []);
            // Let go, the file is fetched again by the next player of it.
            await page.evaluate(`document.body.insertAdjacentHTML('beforeend',
                '<karvelo-player id="d" src="/fixtures/grid.fli" style="left: 0; top: 0; width: 320px"></karvelo-player>')`);
            await page.waitFor(`$('d').plays[0]?.painted`);
            assert.equal(asked('/fixtures/grid.fli', from), 2);
            await page.close();
        });

        test('with loading="lazy" below the fold nothing but the element is fetched until it comes near', async () => {
            const from = site.requests.length;
            const page = await browser.open(hostPage(`
                <div style="height: 6000px"></div>
                <karvelo-player id="p" loading="lazy" src="/fixtures/still.fli" style="position: static; width: 320px"></karvelo-player>
                <karvelo-player id="q" loading="lazy" src="/fixtures/still.fli" style="position: static; width: 320px"></karvelo-player>`));
            await sleep(500);
            const fetched = () => ['/karvelo.js', '/karvelo.wasm', '/fixtures/still.fli'].map((p) => asked(p, from));
            assert.deepEqual(fetched(), [0, 0, 0]);
            assert.equal(await page.evaluate(`customElements.get('karvelo-player').instances`), 0);
            await page.evaluate(`$('p').scrollIntoView()`);
            await page.waitFor(`$('p').plays[0]?.painted && $('q').plays[0]?.painted`);
            assert.deepEqual(fetched(), [1, 1, 1]);
            await page.close();
        });

        test('properties set before the element is defined are taken, and reflect to attributes', async () => {
            const page = await browser.open(hostPage(`
                <karvelo-player id="p" style="left: 0; top: 0; width: 320px"></karvelo-player>
                <div id="outer"></div>
                <script>
                    $('p').src = '/fixtures/grid.fli';
                    const q = document.createElement('karvelo-player');
                    q.id = 'q';
                    q.src = '/fixtures/still.fli';
                    q.autoplay = false;
                    q.controls = true;
                    q.style = 'left: 400px; top: 0; width: 320px';
                    document.body.append(q);
                    // A player inside a component: its events reach the document as the component's.
                    const inner = document.createElement('karvelo-player');
                    inner.id = 'inner';
                    inner.src = '/fixtures/none.fli';
                    $('outer').attachShadow({ mode: 'open' }).append(inner);
                </script>`));
            await page.waitFor(`draws.p > 3 && $('q').plays[0]?.shown && events.length === 1`);
            assert.deepEqual(await page.evaluate('events'), [['outer', 'karvelostop', "Can't find file"]]);
            assert.deepEqual(await page.evaluate(`[$('p').getAttribute('src'), $('p').playing,
                $('q').getAttribute('src'), $('q').getAttribute('autoplay'), $('q').hasAttribute('controls'),
                $('q').playing, $('q').paused, ['src', 'controls', 'autoplay'].some((k) => Object.hasOwn($('q'), k))]`),
            ['/fixtures/grid.fli', true, '/fixtures/still.fli', 'off', true, false, true, false]);
            await page.close();
        });

        test('the last call wins: playing says so at once, and play() and load() settle on the picture or the line', async () => {
            const page = await browser.open(hostPage(`
                <karvelo-player id="p" src="/fixtures/grid.fli" style="left: 0; top: 0; width: 320px"></karvelo-player>
                <karvelo-player id="e" src="" controls style="left: 400px; top: 0; width: 320px"></karvelo-player>`));
            assert.equal(await page.evaluate(`$('p').play().then(() => 'shown')`), 'shown');
            assert.deepEqual(await page.evaluate(`(() => {
                const p = $('p');
                p.stop();
                const stopped = p.playing;
                p.play();
                const playing = p.playing;
                p.pause();
                return [stopped, playing, p.playing, p.paused];
            })()`), [false, true, false, true]);
            // Paused before its first picture, the new play holds it as a poster.
            await page.waitFor(`$('p').plays.length === 2 && $('p').plays[1].shown`);
            // A hundred stop() and play() in one task end playing, from the start.
            await page.evaluate(`(() => { for (let i = 0; i < 100; ++i) { $('p').stop(); $('p').play(); } })()`);
            await page.waitFor(`$('p').plays.length === 3 && $('p').plays[2].shown`);
            const drawn = await page.evaluate('draws.p');
            await page.waitFor(`draws.p > ${drawn + 2}`);
            assert.equal(await page.evaluate(`$('p').playing`), true);

            // A file that is not there rejects with the program's line, and is fetched again
            // on the next play(): once it is there, it plays.
            assert.equal(await page.evaluate(`$('p').load('/host/later-${name}.fli').then(() => 'shown', (e) => e.message)`),
                "Can't find file");
            assert.equal(await page.evaluate(`$('p').playing`), false);
            copyFileSync(join(fixtures, 'grid.fli'), join(folder, `later-${name}.fli`));
            assert.equal(await page.evaluate(`$('p').play().then(() => 'shown', (e) => e.message)`), 'shown');
            assert.equal(await page.evaluate(`fetched.filter((u) => u.endsWith('/host/later-${name}.fli')).length`), 2);
            assert.deepEqual(await page.evaluate(`[...heard].filter(([id]) => id === 'p').map(([, type]) => type)`),
                ['karveloplay', 'pause', 'karvelostop', 'karvelostop', 'karveloplay', 'karvelostop', 'karvelostop',
                    'karveloplay']);
            // src="" fetches nothing and shows nothing.
            assert.deepEqual(await page.evaluate(`[fetched.filter((u) => !u.endsWith('.wasm') && !u.includes('/fixtures/')
                && !u.includes('/later-')), $('e').playing, shown('e', 'message'), shown('e', 'again'), shown('e', 'pick')]`),
            [[], false, false, false, true]);
            await page.close();
        });

        test('pause() holds the picture; play() goes on with the next one', async () => {
            const page = await browser.open(hostPage(`
                <karvelo-player id="p" src="/fixtures/steps.fli" style="left: 0; top: 0; width: 320px"></karvelo-player>`));
            await page.waitFor(`corners.p?.length > 4`);
            await page.evaluate(`$('p').pause()`);
            await sleep(300);
            const held = await page.evaluate(`[draws.p, corners.p.at(-1)]`);
            await sleep(700);
            assert.deepEqual(await page.evaluate(`[draws.p, corners.p.at(-1)]`), held);
            const seen = await page.evaluate('corners.p.length');
            await page.evaluate(`$('p').play()`);
            // The picture after the held one is the one that follows it when it comes round again.
            await page.waitFor(`corners.p.length > ${seen + 12}`);
            const corners = await page.evaluate('corners.p');
            const again = corners.indexOf(held[1], seen);
            assert.ok(again > seen, 'the held picture never came round again');
            assert.equal(corners[seen], corners[again + 1]);
            assert.equal(await page.evaluate(`$('p').plays.length`), 1);
            await page.close();
        });

        test('Tab moves the focus and does not stop it; keypad Enter plays a stopped player', async () => {
            const page = await browser.open(hostPage(`
                <karvelo-player id="p" src="/fixtures/grid.fli" style="left: 0; top: 0; width: 320px"></karvelo-player>
                <button id="next" style="position: absolute; top: 300px">next</button>`));
            await page.waitFor(`draws.p > 2`);
            await page.evaluate(`$('p').focus()`);
            await page.key('Tab', 'Tab');
            await page.waitFor(`document.activeElement.id === 'next'`);
            await sleep(200);
            assert.deepEqual(await page.evaluate(`[$('p').playing, events]`), [true, []]);
            await page.evaluate(`($('p').stop(), $('p').focus())`);
            await page.waitFor('events.length === 1');
            await page.key('NumpadEnter', 'Enter');
            await page.waitFor(`$('p').playing && $('p').plays[1]?.shown`);
            await page.close();
        });

        test('with controls, a Stop button shows while it plays, and stops it', async () => {
            const page = await browser.open(hostPage(`
                <karvelo-player id="p" controls src="/fixtures/grid.fli" style="left: 0; top: 0; width: 640px"></karvelo-player>`));
            await page.waitFor(`draws.p > 2`);
            assert.equal(await page.evaluate(`shown('p', 'stop')`), true);
            const r = await page.evaluate(`(() => { const r = $('p').shadowRoot.getElementById('stop').getBoundingClientRect();
                return [r.x + r.width / 2, r.y + r.height / 2]; })()`);
            await page.click(...r);
            await page.waitFor('events.length === 1');
            assert.deepEqual(await page.evaluate(`[events, shown('p', 'stop'), shown('p', 'again')]`),
                [[['p', 'karvelostop', '']], false, true]);
            await page.close();
        });

        test('under reduced motion a player without autoplay holds its first picture until play()', async () => {
            const page = await browser.open(hostPage(`
                <karvelo-player id="p" src="/fixtures/grid.fli" style="left: 0; top: 0; width: 640px"></karvelo-player>
                <karvelo-player id="q" autoplay src="/fixtures/grid.fli" style="left: 700px; top: 0; width: 320px"></karvelo-player>`),
            { reducedMotion: true });
            try {
                await page.waitFor(`$('p').plays[0]?.painted && draws.q > 3`);
                await sleep(500);
                await page.evaluate('frames()');
                const drawn = await page.evaluate('draws.p');
                assert.deepEqual(compare(decodePng(await page.screenshot()), grid, await box(page, 'p')), []);
                await sleep(300);
                assert.deepEqual(await page.evaluate(`[draws.p, $('p').playing, $('p').paused, $('q').playing]`),
                    [drawn, false, true, true]);
                await page.evaluate(`$('p').play()`);
                await page.waitFor(`draws.p > ${drawn + 2}`);
            } finally {
                await page.close();
            }
        });

        for (const policy of ['strict', 'typed']) {
            test(`under a strict Content Security Policy${policy === 'typed' ? ' requiring Trusted Types' : ''} it shows the picture exactly`, async () => {
                const page = await browser.open(hostPage(`
                    <karvelo-player id="p" controls src="/fixtures/still.fli"></karvelo-player>`, policy));
                await page.waitFor(`$('p').plays[0]?.painted`);
                await page.evaluate('frames()');
                assert.deepEqual(await box(page, 'p'), { x: 0, y: 0, width: 640, height: 480 });
                assert.deepEqual(compare(decodePng(await page.screenshot()), grid, await box(page, 'p')), []);
                assert.deepEqual(await page.evaluate('[violations, events, $("p").playing]'), [[], [], true]);
                await page.close();
            });
        }

        test('under a policy that refuses WebAssembly it says what the page must allow', async () => {
            const page = await browser.open(hostPage(`
                <karvelo-player id="p" src="/fixtures/still.fli"></karvelo-player>`, 'nowasm'));
            await page.waitFor('events.length === 1');
            const line = "karvelo stopped: this page's Content Security Policy refuses WebAssembly ('wasm-unsafe-eval')";
            assert.deepEqual(await page.evaluate(`[events, $('p').shadowRoot.getElementById('message').textContent,
                shown('p', 'message'), $('p').playing]`), [[['p', 'error', line]], line, true, false]);
            await page.close();
        });

        test('its role and name are in the accessibility tree; its line is in a live region', async () => {
            const page = await browser.open(hostPage(`
                <karvelo-player id="p" src="/fixtures/still.fli" style="left: 0; top: 0; width: 320px"></karvelo-player>
                <karvelo-player id="q" label="The intro" src="/fixtures/none.fli" style="left: 400px; top: 0; width: 320px"></karvelo-player>`));
            await page.waitFor(`$('p').plays[0]?.shown && events.length === 1`);
            const p = await page.accessible('p');
            const q = await page.accessible('q');
            assert.deepEqual([p.role, p.name, q.role, q.name], ['group', 'still.fli', 'group', 'The intro']);
            if (p.all) {
                // chromium: the line is the text of a status region.
                const status = p.all.filter((n) => n.role?.value === 'status');
                const texts = p.all.filter((n) => n.role?.value === 'StaticText').map((n) => n.name?.value);
                assert.ok(status.length >= 1, 'no status region');
                assert.ok(texts.includes("Can't find file"), 'the line is not in the tree');
            }
            await page.close();
        });

        // On the way whose canvas has device pixels (the browser's own scaling keeps 320x200).
        test('height alone from CSS gives the width at 4:3; the canvas follows the device pixel ratio', async () => {
            const page = await browser.open(hostPage(`
                <script>customElements.whenDefined('karvelo-player').then((K) => { K.drawing = 'program'; });</script>
                <karvelo-player id="p" src="/fixtures/grid.fli" style="left: 0; top: 0; height: 300px"></karvelo-player>
                <karvelo-player id="q" src="/fixtures/still.fli" style="left: 500px; top: 0"></karvelo-player>`));
            await page.waitFor(`$('p').plays[0]?.painted && $('q').plays[0]?.painted`);
            assert.deepEqual(await box(page, 'p'), { x: 0, y: 0, width: 400, height: 300 });
            assert.deepEqual(await box(page, 'q'), { x: 500, y: 0, width: 640, height: 480 });
            const canvas = `[$('p').shadowRoot.getElementById('screen').width, $('p').shadowRoot.getElementById('screen').height]`;
            assert.deepEqual(await page.evaluate(canvas), [400, 300]);
            try {
                await page.setRatio(2);
                await page.waitFor(`${canvas}.join() === '800,600'`);
                assert.deepEqual(await box(page, 'p'), { x: 0, y: 0, width: 400, height: 300 });
            } finally {
                await page.setRatio(1);
            }
            await page.close();
        });

        test('a failure the program does not report is said in the player; a click plays again', async () => {
            const page = await browser.open(hostPage(`
                <karvelo-player id="p" src="/fixtures/grid.fli" style="left: 0; top: 0"></karvelo-player>`));
            await page.waitFor(`draws.p > 1`);
            await page.evaluate(`window.breaking = 'p'`);
            await page.waitFor('events.length === 1');
            assert.deepEqual(await page.evaluate('events'), [['p', 'error', 'karvelo stopped: an internal error']]);
            assert.deepEqual(await page.evaluate(`[$('p').shadowRoot.getElementById('message').textContent,
                shown('p', 'message'), shown('p', 'screen'), $('p').playing]`),
            ['karvelo stopped: an internal error', true, false, false]);
            await page.evaluate(`window.breaking = ''`);
            const before = await page.evaluate('draws.p');
            await page.click(100, 100);
            await page.waitFor(`$('p').playing && draws.p > ${before + 1}`);
            await page.close();
        });
    });
}
