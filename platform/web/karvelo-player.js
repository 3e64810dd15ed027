// <karvelo-player>: karvelo as an element of any page.
//
//   <script type="module" src="karvelo/karvelo-player.js"></script>
//   <karvelo-player src="anims/intro.fli"></karvelo-player>
//
// Each element runs its own program (its own virtual PC and memory), all instantiated from
// one WebAssembly module, fetched and compiled once for the page while the first file is
// fetched. `src` is taken relative to the page; another origin is fetched with CORS.
import { Download, acquire, held, release } from './karvelo-files.js';

const WASM_URL = new URL('karvelo.wasm', import.meta.url);
const INTERNAL_ERROR = 'karvelo stopped: an internal error';

let runtime = null;
let compiled = null;

// The program's runtime (karvelo.js), the WebAssembly module compiled once for the page, and
// the first file are asked for together, as soon as this script runs, not one after another.
function loadRuntime() {
    if (!runtime) {
        runtime = import('./karvelo.js').then((m) => m.default);
        runtime.catch(() => { runtime = null; });
    }
    return runtime;
}

// The one compiled module, from one fetch: streamed while it arrives when the server calls
// it application/wasm, and otherwise (or when streaming is refused) compiled from the same
// response's bytes.
function compiledModule() {
    if (!compiled) {
        compiled = fetch(WASM_URL).then((response) => {
            if (!response.ok) throw new Error(`${WASM_URL}: ${response.status}`);
            const type = (response.headers.get('Content-Type') || '').split(';')[0].trim();
            const slow = (r) => r.arrayBuffer().then((b) => WebAssembly.compile(b));
            if (!WebAssembly.compileStreaming || type !== 'application/wasm') return slow(response);
            const spare = response.clone();
            return WebAssembly.compileStreaming(response).catch(() => slow(spare));
        });
        compiled.catch(() => { compiled = null; });
    }
    return compiled;
}

function startLoading() {
    loadRuntime();
    compiledModule();
}

// Instances of the program alive on the page, for the tests and the benchmark.
let instances = 0;

// How a picture reaches the screen: 'browser', the picture's own 320x200 pixels put on the
// canvas and scaled by the browser, nearest neighbour (image-rendering: pixelated), or
// 'program', the picture scaled in the program to the canvas's device pixels and put there.
// Both are exact at the centre of each picture pixel; the first costs a fraction.
let drawing = 'browser';

function nameFromUrl(url) {
    const last = url.pathname.split('/').pop() || '';
    try {
        return decodeURIComponent(last);
    } catch {
        return last; // not percent-encoded after all
    }
}

const OFF = new Set(['off', 'false', 'no', '0']);

const TEMPLATE = `<style>
  :host { display: inline-block; position: relative; width: 640px; aspect-ratio: 4 / 3;
          overflow: hidden; contain: content; background: #000; color: #aaa;
          font: 16px/1.4 monospace; vertical-align: top; }
  :host([hidden]) { display: none; }
  :host(:focus) { outline: 2px solid #68a; outline-offset: -2px; }
  :host(:fullscreen) { width: 100%; height: 100%; aspect-ratio: auto; outline: none; }
  #box { position: absolute; inset: 0; }
  #screen { position: absolute; image-rendering: pixelated; }
  #panel { position: absolute; inset: 0; display: flex; flex-direction: column;
           align-items: center; justify-content: center; gap: 0.8em; text-align: center;
           padding: 0.5em; box-sizing: border-box; }
  #panel[hidden], #screen[hidden], #box:not(.controls) #controls, #box:not(.controls) #full {
      display: none; }
  #message { color: #fff; margin: 0; white-space: pre-line; }
  #message:empty { display: none; }
  #controls p { margin: 0.8em 0 0; }
  button, label.button { display: inline-block; font: inherit; line-height: 1.4; color: #fff;
                         background: #222; border: 1px solid #666; padding: 0.3em 1em;
                         cursor: pointer; }
  button:hover, label.button:hover { background: #333; }
  #pick { position: absolute; width: 1px; height: 1px; opacity: 0; }
  #full { position: absolute; top: 0.5em; right: 0.5em; z-index: 1; opacity: 0.6; }
  #box.playing #full { opacity: 0; }
  #box.playing.moved #full { opacity: 0.6; }
  #box.controls.playing:not(.moved) { cursor: none; }
  #box:not(.playing):not(.controls) { cursor: pointer; }
  #box.dragging::after { content: ""; position: absolute; inset: 0.5em; border: 2px dashed #888; }
</style>
<div id="box">
  <canvas id="screen" hidden></canvas>
  <div id="panel" hidden>
    <p id="message"></p>
    <div id="controls">
      <button id="again" type="button">Play again</button>
      <label class="button" for="pick">Choose a file</label>
      <input id="pick" type="file" accept=".fli,.FLI">
      <p>or drop an FLI file here. Any key stops playback.</p>
    </div>
  </div>
  <button id="full" type="button" tabindex="-1" title="Full screen (or double-click)">Full screen</button>
</div>`;

export class KarveloPlayer extends HTMLElement {
    static get observedAttributes() { return ['src', 'controls']; }

    // Instances of the program the page holds, for the tests and the benchmark: a player
    // taken off the page gives its own back at once.
    static get instances() { return instances; }
    // Downloads the page holds (one for each URL that players show).
    static get downloads() { return held(); }
    // The road pictures take (see `drawing`), for players started from now on.
    static get drawing() { return drawing; }
    static set drawing(road) { drawing = road === 'program' ? 'program' : 'browser'; }

    // For the tests and the benchmark: each play's times (performance.now(), ms): its bytes
    // arriving, the program starting, the first picture with something drawn on it handed to
    // the canvas (the mode set's cleared screen comes before), and the next frame painted;
    // then its status and lines.
    plays = [];

    #root;
    #box;
    #canvas;
    #panel;
    #message;
    #program = null; // a promise of this element's instance of the program
    #instance = null; // the same, once it is there
    #failure = null; // rejects when the instance fails in a way the program did not report
    #fail = null;
    #lines = [];
    #running = false;
    #stopping = false;
    #hold = false; // a poster: the first picture is shown and time waits for play()
    #inView = true;
    #paused = false;
    #pausedAt = 0;
    #pausedFor = 0;
    #queue = Promise.resolve();
    #wanted = 0; // the latest file asked for; older ones still waiting are dropped
    #arrived = 0; // the latest file whose bytes are here
    #last = null;
    #file = null; // the download of the file shown, held while it may be played again
    #timing = null;
    #connected = false;
    #near = null; // loading="lazy": watches for the player coming near the viewport
    #cut = null; // ends the play at once when the instance goes (see #dropInstance)
    #waitingForBytes = false;
    #reading = null; // the play under way: the path its program opens, and its file
    #playAsked = false;
    #observers = [];
    #still = 0;

    constructor() {
        super();
        this.#root = this.attachShadow({ mode: 'open' });
        this.#root.innerHTML = TEMPLATE;
        const $ = (id) => this.#root.getElementById(id);
        this.#box = $('box');
        this.#canvas = $('screen');
        this.#panel = $('panel');
        this.#message = $('message');
        this.#box.classList.toggle('controls', this.controls);

        $('again').addEventListener('click', () => this.play());
        const pick = $('pick');
        pick.addEventListener('change', () => {
            if (pick.files[0]) this.load(pick.files[0]);
            pick.value = '';
        });
        const full = $('full');
        full.addEventListener('click', () => {
            full.blur();
            this.#toggleFullScreen();
        });

        this.addEventListener('keydown', (e) => this.#key(e));
        this.addEventListener('click', (e) => {
            // The panel's own buttons do their own thing.
            if (e.composedPath().some((n) => n instanceof HTMLButtonElement ||
                n instanceof HTMLLabelElement || n instanceof HTMLInputElement)) return;
            if (!this.#running || this.#hold) this.play();
        });
        this.addEventListener('dblclick', () => this.#toggleFullScreen());
        // While playing, the pointer and the button show only when the mouse moves.
        this.addEventListener('mousemove', () => {
            this.#box.classList.add('moved');
            clearTimeout(this.#still);
            this.#still = setTimeout(() => this.#box.classList.remove('moved'), 2000);
        });
        // With controls, a file dropped on the player plays; without, an exhibit stays itself.
        for (const type of ['dragenter', 'dragover']) {
            this.addEventListener(type, (e) => {
                if (!this.controls) return;
                e.preventDefault();
                e.dataTransfer.dropEffect = 'copy';
                this.#box.classList.add('dragging');
            });
        }
        this.addEventListener('dragleave', () => this.#box.classList.remove('dragging'));
        this.addEventListener('drop', (e) => {
            this.#box.classList.remove('dragging');
            if (!this.controls) return;
            e.preventDefault();
            if (e.dataTransfer.files[0]) this.load(e.dataTransfer.files[0]);
        });
    }

    get src() { return this.getAttribute('src') ?? ''; }
    set src(value) { this.setAttribute('src', value); }
    get controls() { return this.hasAttribute('controls'); }
    set controls(on) { this.toggleAttribute('controls', Boolean(on)); }
    get autoplay() {
        const value = this.getAttribute('autoplay');
        return value === null || !OFF.has(value.trim().toLowerCase());
    }
    set autoplay(on) { this.setAttribute('autoplay', on ? 'on' : 'off'); }
    // A program runs and its time goes on (not a poster, not stopped).
    get playing() { return this.#running && !this.#hold; }

    connectedCallback() {
        if (!this.hasAttribute('tabindex')) this.tabIndex = 0;
        if (!this.#connected && !this.#near) {
            if (this.getAttribute('loading') === 'lazy') {
                // As an <img loading="lazy">: nothing is fetched until it comes near.
                this.#near = new IntersectionObserver((entries) => {
                    if (!entries.some((e) => e.isIntersecting)) return;
                    this.#near.disconnect();
                    this.#near = null;
                    this.#begin();
                }, { rootMargin: '1000px 0px' });
                this.#near.observe(this);
            } else {
                this.#begin();
            }
        }
        const seen = new IntersectionObserver((entries) => {
            this.#inView = entries[entries.length - 1].isIntersecting;
            this.#updatePause();
        });
        seen.observe(this);
        const sized = new ResizeObserver(() => {
            if (this.#running && this.#instance) this.#call(() => this.#instance._karvelo_relayout());
        });
        sized.observe(this);
        const visibility = () => this.#updatePause();
        document.addEventListener('visibilitychange', visibility);
        this.#observers = [seen, sized, { disconnect: () => document.removeEventListener('visibilitychange', visibility) }];
    }

    // The runtime, the module and the file are asked for together; the runtime's start-up
    // then goes on beside the file's download.
    #begin() {
        this.#connected = true;
        startLoading();
        if (this.hasAttribute('src')) this.load(this.src);
        this.#instantiate();
    }

    // Taken off the page, a player is out of view; moved (put back in the same task), it goes
    // on. Otherwise its program and its file are let go at once.
    disconnectedCallback() {
        for (const o of this.#observers) o.disconnect();
        this.#observers = [];
        this.#inView = false;
        this.#updatePause();
        queueMicrotask(() => { if (!this.isConnected) this.#teardown(); });
    }

    #teardown() {
        this.#near?.disconnect();
        this.#near = null;
        this.#connected = false;
        ++this.#wanted; // a file still on its way is not played
        this.#dropInstance(null);
        release(this.#file);
        this.#file = null;
        this.#last = null;
        this.#canvas.hidden = true;
        // The canvas's pixels go now, not at a later collection.
        this.#canvas.width = 0;
        this.#canvas.height = 0;
    }

    // The instance is let go: nothing of the program runs again (its wait never ends), and
    // the play it had ends with `status` (null: quietly).
    #dropInstance(status) {
        const program = this.#instance;
        if (program) {
            program.paused = true;
            program.wake = null;
            program.display = null;
            program.host = null;
        }
        if (this.#program) --instances;
        this.#program = null;
        this.#instance = null;
        this.#fail = null;
        this.#waitingForBytes = false;
        this.#canvas.hidden = true;
        const cut = this.#cut;
        this.#cut = null;
        cut?.(status);
    }

    attributeChangedCallback(name, old, value) {
        if (name === 'controls') this.#box.classList.toggle('controls', value !== null);
        if (name === 'src' && this.#connected && value !== null && value !== old) this.load(value);
    }

    // Plays the file shown (a poster or a stopped player) from its start, or lets a poster
    // go on; a player that plays goes on as it is.
    play() {
        if (this.#running) {
            if (this.#hold) {
                this.#hold = false;
                this.#updatePause();
            }
        } else if (this.#last && this.#arrived === this.#wanted) {
            this.#start(this.#last.name, this.#last.file, false);
        } else {
            this.#playAsked = true; // once its file is here
        }
    }

    // Stops the program as a key would; karvelostop follows.
    stop() {
        if (!this.#running || !this.#instance) return;
        // Waiting for bytes that may never come, the program could not see the key: the
        // play ends as a key would end it, and the next one has a new instance.
        if (this.#waitingForBytes) {
            this.#dropInstance(0);
            return;
        }
        this.#stopping = true;
        this.#updatePause();
        this.#call(() => this.#instance._karvelo_stop());
        this.#wake();
    }

    // Plays a URL (relative to the page) or a File; `autoplay` off shows its first frame.
    // Players of one URL share its one download.
    load(what) {
        let name;
        let file;
        if (what instanceof Blob) {
            name = what.name || 'anim.fli';
            file = Download.whole(what.arrayBuffer());
            ++file.users;
        } else {
            const url = new URL(String(what), document.baseURI);
            name = nameFromUrl(url);
            file = acquire(url);
        }
        release(this.#file);
        this.#file = file;
        return this.#start(name, file, !this.autoplay);
    }

    #start(name, file, poster) {
        const mine = ++this.#wanted;
        this.#playAsked = false;
        if (this.#running) this.stop();
        // A play that failed in the page itself must not hold up the ones after it.
        this.#queue = this.#queue
            .then(async () => {
                await file.ready;
                const arrived = performance.now();
                if (mine !== this.#wanted) return;
                this.#arrived = mine;
                ++file.users; // held by the play while it reads
                try {
                    await this.#run(name, file, arrived, poster && !this.#playAsked);
                } finally {
                    release(file);
                }
            })
            .catch((e) => this.#internalError(e));
        return this.#queue;
    }

    #instantiate() {
        if (this.#program) return this.#program;
        let fail;
        this.#failure = new Promise((_, reject) => { fail = reject; });
        this.#failure.catch(() => {});
        this.#fail = fail;
        const host = {
            canvas: this.#canvas,
            now: () => (this.#paused ? this.#pausedAt : performance.now()) - this.#pausedFor,
            browserScales: () => drawing === 'browser',
            deviceWidth: () => Math.round(this.clientWidth * (window.devicePixelRatio || 1)),
            deviceHeight: () => Math.round(this.clientHeight * (window.devicePixelRatio || 1)),
            opened: () => { this.#canvas.hidden = false; },
            closed: () => { this.#canvas.hidden = true; },
            shown: () => this.#shown(),
            // The file of the play under way, as the program's file calls see it.
            openFile: (path) => (this.#reading && path === this.#reading.path && this.#reading.file.found ? 1 : 0),
            closeFile: () => {},
            readFile: (id, position, into) => {
                const n = this.#reading ? this.#reading.file.read(position, into) : 0;
                this.#waitingForBytes = n < 0;
                return n;
            },
            fileSize: () => (this.#reading ? this.#reading.file.size() : 0),
        };
        ++instances;
        // The runtime's own start-up goes on while the module still compiles.
        const program = loadRuntime().then((createKarvelo) => createKarvelo({
            host,
            print: (line) => this.#lines.push(line),
            printErr: (line) => console.warn(line),
            onAbort: (what) => fail(new Error(`aborted: ${what}`)),
            instantiateWasm: (imports, receive) => {
                compiledModule()
                    .then((module) => WebAssembly.instantiate(module, imports)
                        .then((instance) => receive(instance, module)))
                    .catch((e) => fail(e));
                return {};
            },
        }));
        const mine = Promise.race([program, this.#failure]);
        this.#program = mine;
        mine.then((p) => {
            if (this.#program === mine) this.#instance = p;
            else p.paused = true; // let go while it started
        }, () => {});
        return mine;
    }

    async #run(name, file, arrived, poster) {
        const program = await this.#instantiate();
        let base = name.replace(/[/\\\0]/g, '_');
        if (base === '' || base === '.' || base === '..') base = 'anim.fli';
        const path = '/files/' + base;
        this.#last = { name, file };
        const reading = { path, file };
        this.#reading = reading;
        const wake = () => { if (this.#waitingForBytes) this.#wake(); };
        file.listen(wake);
        const cut = new Promise((resolve) => { this.#cut = resolve; });
        this.#lines = [];
        this.#timing = { name, arrived, started: performance.now(), shown: null, painted: null };
        this.plays.push(this.#timing);
        this.#panel.hidden = true;
        this.#box.classList.add('playing');
        this.#running = true;
        this.#stopping = false;
        this.#hold = poster;
        this.#updatePause();
        this.dispatchEvent(new CustomEvent('karveloplay', { detail: { name } }));
        const timing = this.#timing;
        let status;
        try {
            status = await Promise.race([
                program.ccall('karvelo_play', 'number', ['string'], [path], { async: true }),
                this.#failure,
                cut,
            ]);
        } finally {
            file.unlisten(wake);
            if (this.#reading === reading) this.#reading = null;
            this.#cut = null;
            this.#running = false;
            this.#hold = false;
            this.#updatePause();
            this.#box.classList.remove('playing');
        }
        if (status === null) return; // taken off the page
        timing.status = status;
        timing.lines = this.#lines;
        const line = this.#lines.join('\n');
        this.#message.textContent = line;
        this.#panel.hidden = false;
        this.dispatchEvent(new CustomEvent('karvelostop', { detail: { line, status } }));
    }

    // A failure the program did not report: said in the player, the details in the console.
    // The instance is not to be trusted after it; the next play makes a new one.
    #internalError(error) {
        console.error('karvelo:', error);
        this.#fail?.(error);
        this.#dropInstance(null);
        this.#running = false;
        this.#hold = false;
        this.#paused = false;
        this.#box.classList.remove('playing');
        this.#canvas.hidden = true;
        this.#message.textContent = INTERNAL_ERROR;
        this.#panel.hidden = false;
        if (this.#timing && this.#timing.status === undefined) {
            this.#timing.status = null;
            this.#timing.lines = [INTERNAL_ERROR];
        }
        this.dispatchEvent(new CustomEvent('error', { detail: { error, message: INTERNAL_ERROR } }));
    }

    // Calls into the program from the page; what it throws is an internal error.
    #call(f) {
        try {
            f();
        } catch (e) {
            this.#fail?.(e);
        }
    }

    #wake() {
        const program = this.#instance;
        if (program && program.wake) this.#call(() => program.wake());
    }

    #shown() {
        const t = this.#timing;
        if (t && t.shown === null) {
            t.shown = performance.now();
            requestAnimationFrame(() => { t.painted = performance.now(); });
        }
        // A poster: its time stands still from the first picture until play().
        if (this.#hold) this.#updatePause();
    }

    // Out of view, in a hidden tab, or a poster shown: the program's time stands still and its
    // waits do not end, so it neither draws nor wakes; it goes on from there.
    #updatePause() {
        const program = this.#instance;
        const posterShown = this.#hold && this.#timing && this.#timing.shown !== null;
        const paused = this.#running && !this.#stopping &&
            (posterShown || !this.#inView || document.hidden);
        if (paused === this.#paused) return;
        const now = performance.now();
        if (paused) {
            this.#pausedAt = now;
        } else {
            this.#pausedFor += now - this.#pausedAt;
        }
        this.#paused = paused;
        if (program) program.paused = paused;
        if (!paused) this.#wake();
    }

    #key(e) {
        if (!this.#running || this.#hold) {
            // Enter or Space plays a stopped player or a poster, as a click does.
            if ((e.code === 'Enter' || e.code === 'Space') && e.composedPath()[0] === this) {
                e.preventDefault();
                this.play();
            }
            return;
        }
        const program = this.#instance;
        if (!program) return;
        this.#call(() => {
            // Not through ccall: while the program waits, its C stack is not to be touched.
            program.stringToUTF8(e.code, program._karvelo_key_code(), 32);
            program._karvelo_key(e.shiftKey, e.ctrlKey, e.altKey, e.getModifierState('CapsLock'),
                e.getModifierState('NumLock'));
        });
        // The key is the program's, not a button's or the page's; the browser keeps its own
        // shortcuts.
        if (!e.ctrlKey && !e.altKey && !e.metaKey && !/^F\d+$/.test(e.code)) e.preventDefault();
        this.#wake();
    }

    #toggleFullScreen() {
        if (document.fullscreenElement) {
            document.exitFullscreen();
        } else if (this.requestFullscreen) {
            this.requestFullscreen().catch(() => {});
        }
    }
}

// Players already on the page: what they need is asked for at once.
if (document.querySelector('karvelo-player:not([loading="lazy"])')) startLoading();
if (!customElements.get('karvelo-player')) customElements.define('karvelo-player', KarveloPlayer);
