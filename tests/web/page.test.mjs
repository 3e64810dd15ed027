// The page in a real browser: headless chromium, the page served from the loopback address,
// what is on screen read back from screenshots.
//
//   node --test tests/web/page.test.mjs    (scripts/test-web builds what it needs first)
//
// KARVELO_WEB_BUILD names the web build (by default build-web): its web/ folder is the page,
// its fixtures/ folder what tests/web/fixtures.cpp made.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

import { Browser } from './cdp.mjs';
import { compare, place } from './picture_check.mjs';
import { decodePng } from './png.mjs';
import { serve } from './serve.mjs';

const root = resolve(fileURLToPath(import.meta.url), '../../..');
const build = resolve(root, process.env.KARVELO_WEB_BUILD || 'build-web');
const fixtures = join(build, 'fixtures');

// Runs in the page before its own scripts. Time stands still from the first picture with
// something drawn on it (two colours at least) of play number `freezeAtPlay` (1 for the first
// play; 0 for none), so that the frame stays on screen to be looked at; thaw() lets it go on.
// A retrace that comes while frame 1's colours are being set shows the cleared screen in
// them, one colour: that is not the picture.
const CLOCK_HOOK = `(() => {
    const realNow = performance.now.bind(performance);
    let frozenAt = null;
    window.freezeAtPlay = 1;
    window.frozen = () => frozenAt !== null;
    window.thaw = () => { window.freezeAtPlay = 0; frozenAt = null; };
    performance.now = () => (frozenAt !== null ? frozenAt : realNow());
    const put = CanvasRenderingContext2D.prototype.putImageData;
    CanvasRenderingContext2D.prototype.putImageData = function (image, ...rest) {
        const plays = window.karvelo ? window.karvelo.plays.length : 0;
        if (frozenAt === null && plays > 0 && plays === window.freezeAtPlay) {
            const d = image.data;
            for (let i = 4; i < d.length; i += 4) {
                if (d[i] !== d[0] || d[i + 1] !== d[1] || d[i + 2] !== d[2]) {
                    frozenAt = realNow();
                    break;
                }
            }
        }
        return put.call(this, image, ...rest);
    };
})();`;

let browser;
let site;

before(async () => {
    site = await serve({ '/': join(build, 'web'), '/fixtures/': fixtures });
    browser = await Browser.launch();
});

after(async () => {
    await browser?.close();
    site?.server.close();
});

async function openPage(query = '', { width = 1024, height = 768, hooks = [CLOCK_HOOK] } = {}) {
    const page = await browser.newPage({ width, height });
    for (const source of hooks) {
        await page.send('Page.addScriptToEvaluateOnNewDocument', { source });
    }
    await page.goto(site.url + query);
    return page;
}

// The picture as it is on screen once the play's first frame has been painted.
async function frozenScreen(page, play = 1) {
    await page.waitFor(`window.frozen() && karvelo.plays[${play - 1}].painted`);
    // One more frame, so that the compositor has certainly put it out.
    await page.evaluate('new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)))');
    return decodePng(await page.screenshot());
}

// Of the screen pixels over the picture's rows from..to, the share that shows exactly the
// colour of the picture pixel under it. Nearest-neighbour then one smooth step keeps most
// of a one-pixel checkerboard exact; any blur of the picture keeps none.
function exactShare(screen, expected, from, to) {
    const p = place(screen.width, screen.height);
    let exact = 0;
    let all = 0;
    for (let y = p.y; y < p.y + p.h; ++y) {
        const j = Math.floor(((y - p.y + 0.5) * 200) / p.h);
        if (j < from || j >= to) continue;
        for (let x = p.x; x < p.x + p.w; ++x) {
            const i = Math.floor(((x - p.x + 0.5) * 320) / p.w);
            const s = 4 * (y * screen.width + x);
            const e = 3 * (j * 320 + i);
            ++all;
            if ([0, 1, 2].every((c) => screen.rgba[s + c] === expected[e + c])) ++exact;
        }
    }
    return exact / all;
}

async function stopped(page, play = 1) {
    await page.waitFor(`karvelo.plays[${play - 1}] && karvelo.plays[${play - 1}].status !== undefined`);
    return page.evaluate(`(() => {
        const $ = (id) => document.querySelector('karvelo-player').shadowRoot.getElementById(id);
        return {
            status: karvelo.plays[${play - 1}].status,
            message: $('message').textContent,
            panel: !$('panel').hidden,
            screen: !$('screen').hidden,
        };
    })()`);
}

describe('the page', () => {
    const demo = readFileSync(join(fixtures, 'demo-1.rgb'));
    const grid = readFileSync(join(fixtures, 'grid-1.rgb'));

    // The last needs more memory than the program starts with.
    for (const [width, height] of [[800, 600], [1280, 720], [3840, 2160]]) {
        test(`shows the demo's first frame at 4:3, crisp and letterboxed, in ${width}x${height}`, async () => {
            const page = await openPage('', { width, height });
            const screen = await frozenScreen(page);
            assert.equal(screen.width, width);
            assert.deepEqual(compare(screen, demo), []);
            assert.deepEqual(page.errors, []);
            await page.close();
        });
    }

    test('plays ?src= from its own site; a key stops it and no message is shown', async () => {
        const page = await openPage('?src=/fixtures/grid.fli', { width: 1024, height: 768 });
        const screen = await frozenScreen(page);
        assert.deepEqual(compare(screen, grid), []);
        assert.ok(exactShare(screen, grid, 1, 40) > 0.4, 'the checkerboard is blurred');
        await page.evaluate('thaw()');
        await page.key('KeyA', 'a');
        assert.deepEqual(await stopped(page), { status: 0, message: '', panel: true, screen: false });
        // Play again, and a key that only modifies does not stop it.
        await page.send('Runtime.evaluate', {
            expression: 'document.querySelector("karvelo-player").shadowRoot.getElementById("again").click()',
        });
        await page.waitFor('karvelo.plays.length === 2 && karvelo.plays[1].shown');
        await page.key('ShiftLeft', 'Shift');
        await new Promise((r) => setTimeout(r, 100));
        assert.equal(await page.evaluate('karvelo.running'), true, 'Shift alone stopped it');
        await page.key('Escape', 'Escape');
        assert.deepEqual(await stopped(page, 2), { status: 0, message: '', panel: true, screen: false });
        assert.equal(await page.evaluate('karvelo.plays[1].lines.length'), 0);
        await page.close();
    });

    test('says what is wrong with a file it cannot play', async () => {
        const cases = [
            ['?src=/fixtures/cut.fli', 'File too short'],
            ['?src=/fixtures/none.fli', "Can't find file"],
            ['?src=/index.html', 'Not correct type of file'],
            // Another origin (localhost is not 127.0.0.1) that does not allow it.
            [`?src=${site.url.replace('127.0.0.1', 'localhost')}fixtures/grid.fli`, "Can't find file"],
        ];
        for (const [query, message] of cases) {
            const page = await openPage(query, { hooks: [] });
            const result = await stopped(page);
            assert.deepEqual(result, { status: 1, message, panel: true, screen: false }, query);
            await page.close();
        }
    });

    test('plays a file dropped on it or picked, stopping the one that plays', async () => {
        const page = await openPage('', { width: 1024, height: 768 });
        await frozenScreen(page);
        await page.evaluate('thaw(); window.freezeAtPlay = 2');
        const drag = {
            x: 500, y: 400, modifiers: 0,
            data: { items: [], files: [join(fixtures, 'grid.fli')], dragOperationsMask: 1 },
        };
        await page.send('Input.dispatchDragEvent', { type: 'dragEnter', ...drag });
        await page.send('Input.dispatchDragEvent', { type: 'dragOver', ...drag });
        await page.send('Input.dispatchDragEvent', { type: 'drop', ...drag });
        assert.deepEqual(compare(await frozenScreen(page, 2), grid), []);
        assert.equal(await page.evaluate('karvelo.plays[0].status'), 0);
        assert.equal(await page.evaluate('karvelo.plays[1].name'), 'grid.fli');
        // The picker, over the file that plays.
        await page.evaluate('thaw()');
        const { result } = await page.send('Runtime.evaluate', {
            expression: 'document.querySelector("karvelo-player").shadowRoot.getElementById("pick")',
        });
        await page.send('DOM.setFileInputFiles', { objectId: result.objectId, files: [join(fixtures, 'cut.fli')] });
        assert.deepEqual(await stopped(page, 3), { status: 1, message: 'File too short', panel: true, screen: false });
        assert.equal(await page.evaluate('karvelo.plays[1].status'), 0);
        await page.close();
    });

    test('opened from a file, where chromium does not run modules, says it needs a web server', async () => {
        const page = await browser.newPage({ width: 800, height: 600 });
        await page.goto(pathToFileURL(join(build, 'web', 'index.html')).href);
        await page.waitFor(`!document.getElementById('needs-server').hidden`);
        assert.match(await page.evaluate(`document.getElementById('needs-server').innerText`), /needs a web server/);
        assert.equal(await page.evaluate(`document.getElementById('needs-server').getClientRects().length`), 1);
        await page.close();
    });

    test('without a 2D canvas says there is no VGA', async () => {
        const noCanvas = 'HTMLCanvasElement.prototype.getContext = () => null;';
        const page = await openPage('', { hooks: [noCanvas] });
        assert.deepEqual(await stopped(page), {
            status: 1, message: 'Pas de carte VGA.', panel: true, screen: false,
        });
        await page.close();
    });
});
