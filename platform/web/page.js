// The page around karvelo: which file plays (a file picked or dropped, ?src=URL, or the
// bundled demo), keys to the program, full screen, and the program's one line afterwards.
'use strict';

(function () {
    const body = document.body;
    const panel = document.getElementById('panel');
    const message = document.getElementById('message');
    const again = document.getElementById('again');
    const pick = document.getElementById('pick');
    const full = document.getElementById('full');

    let runtimeReady;
    const runtime = new Promise((resolve) => { runtimeReady = resolve; });
    let lines = [];
    let running = false;
    let queue = Promise.resolve();
    let wanted = 0; // the latest file asked for; older ones still waiting are dropped
    let last = null;
    let timing = null;

    // For the tests and the benchmark: each play's times (performance.now(), ms): its bytes
    // arriving, the program starting, the first picture with something drawn on it handed to
    // the canvas (the mode set's cleared screen comes before), and the next frame painted.
    const state = {
        plays: [],
        get running() { return running; },
    };
    window.karvelo = state;

    window.Module = {
        print: (line) => lines.push(line),
        printErr: (line) => console.warn(line),
        onRuntimeInitialized: () => runtimeReady(),
        onShow: () => {
            if (!timing || timing.shown !== null) return;
            const t = timing;
            t.shown = performance.now();
            requestAnimationFrame(() => { t.painted = performance.now(); });
        },
    };

    function wake() {
        if (Module.wake) Module.wake();
    }

    function stop() {
        Module._karvelo_stop();
        wake();
    }

    // Plays `bytes` as the file `name`; null bytes: a file that is not there, which the
    // program reports as such.
    function play(name, bytes) {
        const arrived = performance.now();
        const mine = ++wanted;
        if (running) stop();
        // A play that failed in the page itself must not hold up the ones after it.
        queue = queue
            .then(() => (mine === wanted ? run(name, bytes, arrived) : null))
            .catch((e) => console.error(e));
        return queue;
    }

    async function run(name, bytes, arrived) {
        await runtime;
        const FS = Module.FS;
        let file = name.replace(/[/\\\0]/g, '_');
        if (file === '' || file === '.' || file === '..') file = 'anim.fli';
        const path = '/files/' + file;
        if (!FS.analyzePath('/files').exists) FS.mkdir('/files');
        if (bytes) FS.writeFile(path, bytes);
        last = { name, bytes };
        lines = [];
        timing = { name, arrived, started: performance.now(), shown: null, painted: null };
        state.plays.push(timing);
        panel.hidden = true;
        body.classList.add('playing');
        running = true;
        try {
            timing.status = await Module.ccall('karvelo_play', 'number', ['string'], [path],
                { async: true });
        } finally {
            running = false;
            if (bytes) FS.unlink(path);
            timing.lines = lines;
            body.classList.remove('playing');
            document.title = 'karvelo';
            message.textContent = lines.join('\n');
            panel.hidden = false;
        }
    }

    async function fetchAndPlay(src) {
        const url = new URL(src, location.href);
        const last = url.pathname.split('/').pop() || '';
        let name = last;
        try {
            name = decodeURIComponent(last);
        } catch (e) {
            name = last; // not percent-encoded after all
        }
        let bytes = null;
        // Same origin only: the page plays what its own site serves.
        if (url.origin === location.origin) {
            try {
                const response = await fetch(url, { credentials: 'same-origin' });
                if (response.ok && new URL(response.url).origin === location.origin) {
                    bytes = new Uint8Array(await response.arrayBuffer());
                }
            } catch (e) {
                bytes = null;
            }
        }
        return play(name, bytes);
    }

    async function playFile(file) {
        if (file) play(file.name, new Uint8Array(await file.arrayBuffer()));
    }

    addEventListener('keydown', (e) => {
        if (!running) return;
        // Not through ccall: while the program waits, its C stack is not to be touched.
        Module.stringToUTF8(e.code, Module._karvelo_key_code(), 32);
        Module._karvelo_key(e.shiftKey, e.ctrlKey, e.altKey, e.getModifierState('CapsLock'));
        // The key is the program's, not a button's or the page's; the browser keeps its own
        // shortcuts.
        if (!e.ctrlKey && !e.altKey && !e.metaKey && !/^F\d+$/.test(e.code)) e.preventDefault();
        wake();
    });

    addEventListener('resize', () => {
        if (running) Module._karvelo_relayout();
    });

    again.addEventListener('click', () => {
        if (last) play(last.name, last.bytes);
    });

    pick.addEventListener('change', () => {
        playFile(pick.files[0]);
        pick.value = '';
    });

    // Taking dragenter and dragover makes the whole page a place to drop on.
    for (const type of ['dragenter', 'dragover']) {
        addEventListener(type, (e) => {
            e.preventDefault();
            e.dataTransfer.dropEffect = 'copy';
            body.classList.add('dragging');
        });
    }
    addEventListener('dragleave', () => body.classList.remove('dragging'));
    addEventListener('drop', (e) => {
        e.preventDefault();
        body.classList.remove('dragging');
        playFile(e.dataTransfer.files[0]);
    });

    function toggleFullScreen() {
        if (document.fullscreenElement) {
            document.exitFullscreen();
        } else if (document.documentElement.requestFullscreen) {
            document.documentElement.requestFullscreen().catch(() => {});
        }
    }
    full.addEventListener('click', () => {
        full.blur();
        toggleFullScreen();
    });
    addEventListener('dblclick', toggleFullScreen);

    // While playing, the pointer and the button show only when the mouse moves.
    let still = 0;
    addEventListener('mousemove', () => {
        body.classList.add('moved');
        clearTimeout(still);
        still = setTimeout(() => body.classList.remove('moved'), 2000);
    });

    // In a frame of another page, keys come here once it has been clicked.
    addEventListener('pointerdown', () => window.focus());

    const src = new URLSearchParams(location.search).get('src');
    fetchAndPlay(src || 'demo.fli');
})();
