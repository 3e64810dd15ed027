// <karvelo-player>: karvelo as an element of any page.
//
//   <script type="module" src="karvelo/karvelo-player.js"></script>
//   <karvelo-player src="anims/intro.fli"></karvelo-player>
//
// Each element runs its own program (its own virtual PC and memory), all instantiated from
// one WebAssembly module, fetched and compiled once for the page while the first file is
// fetched. `src` is taken relative to the page; another origin is fetched with CORS.
//
// It is one module, with nothing it imports: the page fetches it in one round, and as it runs
// it asks for the runtime, the WebAssembly module and its players' files at once.

// ---- The page's downloads
//
// The files the players of a page play. Each URL is downloaded once for the page and kept
// once, as the pieces that arrived, whatever the number of players that show it; each
// player's program reads from it a frame at a time through its file calls, so no player
// holds a copy. A download no player holds any more is stopped and let go at once.
//
// A program may start as soon as the file's header and first frame are here; a read beyond
// what has arrived waits for its bytes, and comes up short only once the download has ended.

const HEADER = 128; // the animation's header; the first frame follows it
const FRAME_HEADER = 16;

const BLOCK = 4 << 20;
const SCRATCH = 256 << 10;

const downloads = new Map(); // URL -> Download, while a player holds it

// Handed over to nothing, a buffer's memory goes now rather than at a later collection.
function letGo(buffer) {
    try {
        buffer.transfer?.(0);
    } catch {
        // already let go
    }
}

export class Download {
    #pieces = [];
    #ends = []; // where each piece ends in the file
    #received = 0;
    #ended = false;
    #waiters = new Set();
    #stop = null;
    #readyAt = HEADER + FRAME_HEADER;
    #ready;
    #isReady;
    users = 0;
    // false when the file cannot be had (not there, or another origin that does not allow
    // it), which the program reports as not found.
    found = true;
    // null for a file that was in hand whole (a dropped or picked File).
    url = null;

    constructor() {
        this.#ready = new Promise((resolve) => { this.#isReady = resolve; });
    }

    // A file already in hand: its bytes, or a promise of them.
    static whole(bytes) {
        const d = new Download();
        Promise.resolve(bytes).then((b) => {
            d.#add(new Uint8Array(b));
            d.#end();
        }, () => {
            d.found = false;
            d.#end();
        });
        return d;
    }

    // Resolves once the program can start: the header and the first frame are here, or the
    // download has ended (whole, short, or never begun).
    get ready() { return this.#ready; }
    get received() { return this.#received; }
    get ended() { return this.#ended; }
    get pieces() { return this.#pieces.length; }

    // Bytes from `position` into `into` (a view on a program's memory): how many were put
    // there (fewer than asked only at the end of the file), or -1 when they have not arrived.
    read(position, into) {
        const want = into.length;
        if (position + want > this.#received && !this.#ended) return -1;
        const end = Math.min(position + want, this.#received);
        if (end <= position) return 0;
        // The piece holding `position`: the first that ends beyond it.
        let lo = 0;
        let hi = this.#ends.length - 1;
        while (lo < hi) {
            const mid = (lo + hi) >> 1;
            if (this.#ends[mid] > position) hi = mid; else lo = mid + 1;
        }
        let at = position;
        for (let i = lo; at < end; ++i) {
            const piece = this.#pieces[i];
            const start = this.#ends[i] - piece.length;
            const take = Math.min(end, this.#ends[i]) - at;
            into.set(piece.subarray(at - start, at - start + take), at - position);
            at += take;
        }
        return end - position;
    }

    // The whole size once the download has ended, -1 before.
    size() { return this.#ended ? this.#received : -1; }

    // `wake` is called whenever more bytes arrive or the download ends.
    listen(wake) { this.#waiters.add(wake); }
    unlisten(wake) { this.#waiters.delete(wake); }

    // Bytes as they come are copied into blocks of BLOCK bytes (the file's own size when the
    // server says it is smaller), so that the file is held in a few large allocations, which
    // the browser gives back to the system the moment they are let go.
    #block = null;
    #filled = 0;
    #expected = 0; // the size the server gave, or 0

    // A new block for at least `least` bytes.
    #newBlock(least) {
        const left = this.#expected > this.#received ? this.#expected - this.#received : 0;
        this.#block = new Uint8Array(left > 0 && left < BLOCK ? Math.max(left, least) : Math.max(BLOCK, least));
        this.#filled = 0;
        this.#pieces.push(this.#block.subarray(0, 0));
        this.#ends.push(this.#received);
    }

    // `n` more bytes are in the block.
    #filledBy(n) {
        this.#filled += n;
        this.#pieces[this.#pieces.length - 1] = this.#block.subarray(0, this.#filled);
        this.#ends[this.#ends.length - 1] += n;
        if (n > 0) this.#grow(n);
    }

    // A piece the network handed over, copied into the blocks.
    #take(chunk) {
        let at = 0;
        while (at < chunk.length) {
            if (!this.#block || this.#filled === this.#block.length) this.#newBlock(1);
            const n = Math.min(chunk.length - at, this.#block.length - this.#filled);
            this.#block.set(chunk.subarray(at, at + n), this.#filled);
            at += n;
            this.#filledBy(n);
        }
    }

    // Where the browser can, the network's bytes come through one buffer of our own, used
    // again for every read: a buffer the browser made holds its memory until a collection,
    // whatever is done with it, while the blocks this file's own code made go at once.
    async #readThrough(reader) {
        let through = new Uint8Array(SCRATCH);
        for (;;) {
            const { done, value } = await reader.read(through);
            if (value) {
                this.#take(value);
                through = new Uint8Array(value.buffer);
            }
            if (done) return;
        }
    }

    #add(piece) {
        if (piece.length === 0) return;
        this.#pieces.push(piece);
        this.#ends.push(this.#received + piece.length);
        this.#grow(piece.length);
    }

    #grow(n) {
        this.#received += n;
        // The first frame's size is known once its header is here.
        if (this.#readyAt === HEADER + FRAME_HEADER && this.#received >= this.#readyAt) {
            const b = new Uint8Array(4);
            this.read(HEADER, b);
            const size = (b[0] | (b[1] << 8) | (b[2] << 16) | (b[3] << 24)) >>> 0;
            this.#readyAt = HEADER + Math.max(size, FRAME_HEADER);
        }
        if (this.#received >= this.#readyAt) this.#isReady();
        this.#notify();
    }

    #end() {
        // The last block made to measure.
        if (this.#block && this.#filled < this.#block.length) {
            const exact = this.#block.slice(0, this.#filled);
            letGo(this.#block.buffer);
            this.#pieces[this.#pieces.length - 1] = exact;
        }
        this.#block = null;
        this.#ended = true;
        this.#stop = null;
        this.#isReady();
        this.#notify();
    }

    #notify() {
        for (const wake of this.#waiters) wake();
    }

    async fetch(url) {
        this.url = url;
        const abort = new AbortController();
        this.#stop = () => abort.abort();
        try {
            const response = await fetch(url, { mode: 'cors', credentials: 'same-origin', signal: abort.signal });
            if (!response.ok) {
                this.found = false;
                abort.abort();
            } else {
                const length = Number(response.headers.get('Content-Length'));
                if (!response.headers.get('Content-Encoding') && length > 0) this.#expected = length;
                let reader = null;
                try {
                    reader = response.body.getReader({ mode: 'byob' });
                } catch {
                    // not a byte stream here
                }
                if (reader) {
                    await this.#readThrough(reader);
                } else {
                    reader = response.body.getReader();
                    for (;;) {
                        const { done, value } = await reader.read();
                        if (done) break;
                        this.#take(value);
                    }
                }
            }
        } catch {
            // Nothing came: as a file that is not there. Cut off on the way: what came is
            // the file, which is then short.
            if (this.#received === 0) this.found = false;
        }
        this.#end();
    }

    // No player holds it: the download stops and its bytes are let go.
    drop() {
        this.#stop?.();
        for (const piece of this.#pieces) letGo(piece.buffer);
        this.#pieces = [];
        this.#block = null;
        this.#ends = [];
        this.#waiters.clear();
    }
}

// The page's download of `url` (a URL), started by the first player that asks; each call is
// one hold, given back with release().
export function acquire(url) {
    const key = String(url);
    let d = downloads.get(key);
    if (!d) {
        d = new Download();
        downloads.set(key, d);
        d.fetch(key);
    }
    ++d.users;
    return d;
}

export function release(d) {
    if (!d || --d.users > 0) return;
    if (d.url !== null && downloads.get(d.url) === d) downloads.delete(d.url);
    d.drop();
}

// How many downloads the page holds: for the tests and the benchmark.
export function held() {
    return downloads.size;
}

// ---- The element

const WASM_URL = new URL('karvelo.wasm', import.meta.url);
const INTERNAL_ERROR = 'karvelo stopped: an internal error';
const NO_WASM = "karvelo stopped: this page's Content Security Policy refuses WebAssembly ('wasm-unsafe-eval')";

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

// One style sheet, constructed once and adopted by every player's shadow root: no <style>
// text, which a Content Security Policy without 'unsafe-inline' refuses.
const CSS = `
  :host { display: inline-block; position: relative; aspect-ratio: 4 / 3;
          contain: size layout paint style; contain-intrinsic-size: 640px 480px;
          overflow: hidden; background: #000; color: #aaa;
          font: 16px/1.4 monospace; vertical-align: top; }
  :host([hidden]) { display: none; }
  :host(:focus) { outline: 2px solid #68a; outline-offset: -2px; }
  :host(:fullscreen) { width: 100%; height: 100%; aspect-ratio: auto; outline: none; }
  #box { position: absolute; inset: 0; }
  #screen { position: absolute; image-rendering: pixelated; }
  #panel { position: absolute; inset: 0; display: flex; flex-direction: column;
           align-items: center; justify-content: center; gap: 0.8em; text-align: center;
           padding: 0.5em; box-sizing: border-box; }
  #box [hidden], #box:not(.controls) #controls,
  #box:not(.controls) #buttons, #box:not(.playing) #stop { display: none; }
  #message { color: #fff; margin: 0; white-space: pre-line; }
  #message:empty { display: none; }
  #controls p { margin: 0.8em 0 0; }
  button, label.button { display: inline-block; font: inherit; line-height: 1.4; color: #fff;
                         background: #222; border: 1px solid #666; padding: 0.3em 1em;
                         cursor: pointer; }
  button:hover, label.button:hover { background: #333; }
  button:focus-visible, label.button:focus-visible { outline: 2px solid #68a; }
  #pick { position: absolute; width: 1px; height: 1px; opacity: 0; }
  #buttons { position: absolute; top: 0.5em; right: 0.5em; z-index: 1; display: flex; gap: 0.5em; }
  #buttons button { opacity: 0.6; }
  /* While playing, Stop and Full screen show when the mouse moves, or with the keyboard's
     focus; on a touch screen Stop shows all the time. */
  #box.playing #buttons button { opacity: 0; }
  #box.playing.moved #buttons button, #box.playing #buttons button:focus-visible { opacity: 0.6; }
  #buttons button:hover { opacity: 1; }
  @media (hover: none) { #box.playing #stop { opacity: 0.6; } }
  #box.controls.playing:not(.moved) { cursor: none; }
  #box:not(.playing):not(.controls) { cursor: pointer; }
  #box.dragging::after { content: ""; position: absolute; inset: 0.5em; border: 2px dashed #888; }
  #said { position: absolute; width: 1px; height: 1px; overflow: hidden; clip-path: inset(50%);
          white-space: nowrap; }
`;

let sheet = null;
function styleSheet() {
    if (!sheet) {
        sheet = new CSSStyleSheet();
        sheet.replaceSync(CSS);
    }
    return sheet;
}

// An element of the shadow tree, made with DOM calls (no markup parsed, which a page that
// requires Trusted Types refuses): its attributes, then its children (text or elements).
function make(tag, attributes = {}, ...children) {
    const element = document.createElement(tag);
    for (const [name, value] of Object.entries(attributes)) element.setAttribute(name, value);
    element.append(...children);
    return element;
}

function shadowTree() {
    return make('div', { id: 'box' },
        make('canvas', { id: 'screen', hidden: '' }),
        make('div', { id: 'panel', hidden: '' },
            make('p', { id: 'message', 'aria-hidden': 'true' }),
            make('div', { id: 'controls' },
                make('button', { id: 'again', type: 'button' }, 'Play again'),
                ' ',
                make('label', { class: 'button', for: 'pick' }, 'Choose a file'),
                make('input', { id: 'pick', type: 'file', accept: '.fli,.FLI' }),
                make('p', {}, 'or drop an FLI file here. Any key, a click or a tap stops playback.'))),
        make('div', { id: 'buttons' },
            make('button', { id: 'stop', type: 'button' }, 'Stop'),
            make('button', { id: 'full', type: 'button', tabindex: '-1', title: 'Full screen (or double-click)' },
                'Full screen')),
        // What the program ends with, for screen readers.
        make('p', { id: 'said', role: 'status' }));
}

const reducedMotion = typeof matchMedia === 'function' ? matchMedia('(prefers-reduced-motion: reduce)') : null;

const noFile = () => new DOMException('no file to play', 'NotSupportedError');
const replaced = () => new DOMException('a later call took its place', 'AbortError');

// The events of a player bubble and cross shadow roots, so that a listener on the document,
// or on a component that holds players, hears them.
function announce(target, type, detail) {
    target.dispatchEvent(new CustomEvent(type, { bubbles: true, composed: true, detail }));
}

const PROPERTIES = ['src', 'controls', 'autoplay', 'label'];

export class KarveloPlayer extends HTMLElement {
    static get observedAttributes() { return ['src', 'controls', 'label']; }

    // Instances of the program the page holds, for the tests and the benchmark: a player
    // taken off the page gives its own back at once.
    static get instances() { return instances; }
    // Downloads the page holds (one for each URL that players show).
    static get downloads() { return held(); }
    // The way pictures are drawn (see `drawing`), for players started from now on.
    static get drawing() { return drawing; }
    static set drawing(way) { drawing = way === 'program' ? 'program' : 'browser'; }

    // For the tests and the benchmark: each play's times (performance.now(), ms): its bytes
    // arriving, the program starting, the first picture with something drawn on it handed to
    // the canvas (the mode set's cleared screen comes before), and the next frame painted;
    // then its status and lines.
    plays = [];

    #root;
    #internals;
    #box;
    #canvas;
    #panel;
    #message;
    #said;
    #again;
    #program = null; // a promise of this element's instance of the program
    #instance = null; // the same, once it is there
    #failure = null; // rejects when the instance fails in a way the program did not report
    #fail = null;
    #lines = [];
    // What the page last asked for, which is what the player reports at once: 'play',
    // 'pause' (held at the picture shown; a poster is held at its first) or 'stop'.
    #want = 'stop';
    #source = null; // the file: { name, url or file, download (shared, held while it is good) }
    #generation = 0; // counts the plays from the start asked for; the latest is the one wanted
    #started = 0; // the latest generation given to the program (or given up)
    #runGeneration = 0; // the generation of the run that has the program
    #shownGeneration = 0; // the latest generation whose first picture was shown
    #waiting = []; // the current generation's play() and load() promises: { resolve, reject }
    #fetching = false;
    #busy = false; // a run has the program, from its start until karvelostop
    #running = false; // the program is inside karvelo_play
    #stopping = false;
    #inView = true;
    #rendered = true; // not hidden by its own or an ancestor's visibility or opacity
    #lookedAt = 0;
    #ratio = 1; // the device pixel ratio the picture was last placed for
    #lookAgain = 0;
    #paused = false;
    #pausedAt = 0;
    #pausedFor = 0;
    #timing = null;
    #connected = false;
    #near = null; // loading="lazy": watches for the player coming near the viewport
    #cut = null; // ends the play at once when the instance goes (see #dropInstance)
    #waitingForBytes = false;
    #reading = null; // the play under way: the path its program opens, and its file
    #observers = [];
    #still = 0;

    constructor() {
        super();
        this.#root = this.attachShadow({ mode: 'open' });
        this.#root.adoptedStyleSheets = [styleSheet()];
        this.#root.append(shadowTree());
        const $ = (id) => this.#root.getElementById(id);
        this.#box = $('box');
        this.#canvas = $('screen');
        this.#panel = $('panel');
        this.#message = $('message');
        this.#said = $('said');
        this.#again = $('again');
        this.#internals = this.attachInternals?.() ?? null;
        if (this.#internals) {
            this.#internals.role = 'group';
            this.#internals.ariaRoleDescription = 'animation';
        }
        this.#box.classList.toggle('controls', this.controls);

        this.#again.addEventListener('click', () => this.play().catch(() => {}));
        $('stop').addEventListener('click', () => this.stop());
        const pick = $('pick');
        pick.addEventListener('change', () => {
            if (pick.files[0]) this.load(pick.files[0]).catch(() => {});
            pick.value = '';
        });
        const full = $('full');
        full.addEventListener('click', () => {
            full.blur();
            this.#toggleFullScreen();
        });

        this.addEventListener('keydown', (e) => this.#key(e));
        // A click or a tap stops a player that plays, as a key does, and plays one that does not.
        this.addEventListener('click', (e) => {
            // The panel's own buttons do their own thing.
            if (e.composedPath().some((n) => n instanceof HTMLButtonElement ||
                n instanceof HTMLLabelElement || n instanceof HTMLInputElement)) return;
            if (this.playing) this.stop();
            else this.play().catch(() => {});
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
            if (e.dataTransfer.files[0]) this.load(e.dataTransfer.files[0]).catch(() => {});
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
    get label() { return this.getAttribute('label') ?? ''; }
    set label(value) { this.setAttribute('label', value); }
    // Playing: after play(), or a file that autoplays, until stop(), pause() or its end.
    get playing() { return this.#want === 'play' && this.#source !== null; }
    // Held by pause(), or a poster, until play().
    get paused() { return this.#want === 'pause' && this.#source !== null; }

    connectedCallback() {
        // Properties a page set before the element was defined are its own; they go through
        // the element's setters now.
        for (const name of PROPERTIES) {
            if (Object.prototype.hasOwnProperty.call(this, name)) {
                const value = this[name];
                delete this[name];
                this[name] = value;
            }
        }
        if (!this.hasAttribute('tabindex')) this.tabIndex = 0;
        if (!this.#connected && !this.#near) {
            if (this.getAttribute('loading') === 'lazy') {
                // As an <img loading="lazy">: nothing is fetched until it comes near.
                this.#near = new IntersectionObserver((entries) => {
                    if (!entries.some((e) => e.isIntersecting)) return;
                    this.#near.disconnect();
                    this.#near = null;
                    this.#arrive();
                }, { rootMargin: '1000px 0px' });
                this.#near.observe(this);
            } else {
                this.#arrive();
            }
        }
        const seen = new IntersectionObserver((entries) => {
            this.#inView = entries[entries.length - 1].isIntersecting;
            this.#lookAtStyle();
        });
        seen.observe(this);
        // Its size in device pixels, where the browser tells it: a change of the ratio alone
        // is a change of that size.
        const sized = new ResizeObserver(() => this.#relayout());
        try {
            sized.observe(this, { box: 'device-pixel-content-box' });
        } catch {
            sized.observe(this);
        }
        const visibility = () => this.#lookAtStyle();
        document.addEventListener('visibilitychange', visibility);
        this.#observers = [seen, sized,
            { disconnect: () => document.removeEventListener('visibilitychange', visibility) }];
    }

    // The runtime, the module and the file are asked for together; the runtime's start-up
    // then goes on beside the file's download.
    #arrive() {
        this.#connected = true;
        startLoading();
        if (this.src !== '') this.load(this.src).catch(() => {});
        else this.#showPanel();
        this.#instantiate();
    }

    // Taken off the page, a player is out of view; moved (put back in the same task), it goes
    // on. Otherwise its program and its file are let go at once.
    disconnectedCallback() {
        for (const o of this.#observers) o.disconnect();
        this.#observers = [];
        this.#inView = false;
        clearTimeout(this.#lookAgain);
        this.#updatePause();
        queueMicrotask(() => { if (!this.isConnected) this.#teardown(); });
    }

    #teardown() {
        this.#near?.disconnect();
        this.#near = null;
        this.#connected = false;
        this.#settle(replaced());
        ++this.#generation; // a file still on its way is not played
        this.#want = 'stop';
        this.#dropInstance(null);
        release(this.#source?.download);
        this.#source = null;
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
        if (name === 'label') this.#name();
        // Set again, even to the same file, it is fetched and played again, as a video's is.
        if (name === 'src' && this.#connected) this.load(value ?? '').catch(() => {});
    }

    // Plays: a poster or a paused player goes on from its picture, a stopped one starts its
    // file again (fetched again if it could not be had). Resolves when a picture of it is
    // shown; rejects with the program's line if it ends with one before that.
    play() {
        if (!this.#source) return Promise.reject(noFile());
        if (this.#want === 'stop') {
            this.#begin('play');
        } else if (this.#want === 'pause') {
            this.#want = 'play';
            this.#updatePause();
            if (this.#shownGeneration === this.#generation) {
                announce(this, 'karveloplay', { name: this.#source.name });
            }
        }
        return this.#whenShown();
    }

    // Holds the picture and the program's time, as out of view; play() goes on from there.
    pause() {
        if (this.#want !== 'play') return;
        this.#want = 'pause';
        this.#updatePause();
        announce(this, 'pause', { name: this.#source.name });
    }

    // Stops the program as a key would; karvelostop follows.
    stop() {
        if (this.#want === 'stop') return;
        this.#want = 'stop';
        this.#settle(replaced());
        this.#stopProgram();
    }

    // Plays a URL (relative to the page) or a File, from its start; with autoplay off (or,
    // with no autoplay attribute, when the reader asks for reduced motion) its first picture
    // is held as a poster. Resolves as play() does.
    load(what) {
        let source = null;
        if (what instanceof Blob) {
            source = { name: what.name || 'anim.fli', file: what, download: null };
        } else if (what !== null && what !== undefined && String(what) !== '') {
            const url = new URL(String(what), document.baseURI);
            source = { name: nameFromUrl(url), url, download: null };
        }
        // The file shown before is let go (a play of it still under way holds it on its own).
        release(this.#source?.download);
        this.#source = source;
        this.#name();
        if (!source) {
            // No file: nothing fetched, nothing shown, as a video with no source.
            this.stop();
            this.#message.textContent = '';
            this.#said.textContent = '';
            this.#showPanel();
            return Promise.reject(noFile());
        }
        this.#downloadOf(source);
        this.#begin(this.#autoplays() ? 'play' : 'pause');
        return this.#whenShown();
    }

    // A stopped player's panel: its line, and with controls what can be done; with no file,
    // only what can be chosen.
    #showPanel() {
        this.#name();
        this.#again.hidden = !this.#source;
        this.#panel.hidden = !this.#source && !this.controls;
    }

    #autoplays() {
        const value = this.getAttribute('autoplay');
        if (value === null) return !reducedMotion?.matches;
        return !OFF.has(value.trim().toLowerCase());
    }

    // The accessible name: the label, else the file's name.
    #name() {
        if (this.#internals) this.#internals.ariaLabel = this.label || this.#source?.name || null;
    }

    // A play from the start: the one that plays (if any) is stopped for it.
    #begin(want) {
        this.#settle(replaced());
        ++this.#generation;
        this.#want = want;
        this.#stopProgram();
        this.#drive();
    }

    #whenShown() {
        if (this.#shownGeneration === this.#generation) return Promise.resolve();
        return new Promise((resolve, reject) => {
            this.#waiting.push({ resolve, reject });
        });
    }

    // Settles the promises waiting: resolved with no error, else rejected with it.
    #settle(error) {
        const waiting = this.#waiting;
        this.#waiting = [];
        for (const w of waiting) {
            if (error) w.reject(error);
            else w.resolve();
        }
    }

    #stopProgram() {
        if (!this.#running || !this.#instance || this.#stopping) return;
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

    // The file's download, shared with the page's other players of its URL and held while
    // it is good; a file that could not be had is fetched again on the next play.
    #downloadOf(source) {
        if (!source.download) {
            if (source.file) {
                source.download = Download.whole(source.file.arrayBuffer());
                ++source.download.users;
            } else {
                source.download = acquire(source.url);
            }
        }
        return source.download;
    }

    // Gives the program the latest play wanted, once the one before has ended and its file
    // is here.
    async #drive() {
        if (this.#fetching) return;
        while (!this.#busy && this.#want !== 'stop' && this.#source && this.#started !== this.#generation) {
            const generation = this.#generation;
            const source = this.#source;
            // The program starts once the file's first frame is here.
            const download = this.#downloadOf(source);
            this.#fetching = true;
            try {
                await download.ready;
            } finally {
                this.#fetching = false;
            }
            const arrived = performance.now();
            if (generation !== this.#generation || this.#busy || this.#want === 'stop') continue;
            this.#started = generation;
            this.#run(source, download, arrived, generation).catch((e) => this.#internalError(e));
        }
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
            deviceWidth: () => Math.round(this.clientWidth * (window.devicePixelRatio || 1)),
            deviceHeight: () => Math.round(this.clientHeight * (window.devicePixelRatio || 1)),
            opened: () => { this.#canvas.hidden = false; },
            closed: () => { this.#canvas.hidden = true; },
            shown: () => this.#shown(),
            browserScales: () => drawing === 'browser',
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

    async #run(source, file, arrived, generation) {
        this.#busy = true;
        this.#runGeneration = generation;
        let program;
        try {
            program = await this.#instantiate();
        } finally {
            this.#busy = false;
        }
        if (generation !== this.#generation || this.#want === 'stop') {
            this.#drive();
            return;
        }
        this.#busy = true;
        const name = source.name;
        let base = name.replace(/[/\\\0]/g, '_');
        if (base === '' || base === '.' || base === '..') base = 'anim.fli';
        const path = '/files/' + base;
        // The play holds its file while the program reads it, whatever the element shows next.
        ++file.users;
        const reading = { path, file };
        this.#reading = reading;
        const wake = () => { if (this.#waitingForBytes) this.#wake(); };
        file.listen(wake);
        const cut = new Promise((resolve) => { this.#cut = resolve; });
        this.#lines = [];
        this.#timing = { name, arrived, started: performance.now(), shown: null, painted: null };
        this.plays.push(this.#timing);
        this.#panel.hidden = true;
        this.#said.textContent = '';
        this.#box.classList.add('playing');
        this.#running = true;
        this.#stopping = false;
        this.#ratio = window.devicePixelRatio || 1;
        this.#updatePause();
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
            release(file);
            if (this.#reading === reading) this.#reading = null;
            this.#cut = null;
            this.#running = false;
            this.#busy = false;
            this.#updatePause();
            this.#box.classList.remove('playing');
        }
        if (status === null) return; // taken off the page
        if (!file.found && source.download === file) {
            release(file); // to be fetched again
            source.download = null;
        }
        timing.status = status;
        timing.lines = this.#lines;
        const line = this.#lines.join('\n');
        if (generation === this.#generation) {
            // It ended by itself, or by a key or stop(): nothing more is wanted of it.
            this.#want = 'stop';
            this.#settle(this.#shownGeneration === generation ? null
                : line ? new Error(line) : replaced());
            this.#message.textContent = line;
            this.#said.textContent = line;
            this.#showPanel();
        }
        announce(this, 'karvelostop', { line, status });
        this.#drive();
    }

    // A failure the program did not report: said in the player, the details in the console.
    // The instance is not to be trusted after it; the next play makes a new one.
    #internalError(error) {
        console.error('karvelo:', error);
        // The one such failure a site author can mend: a policy that does not allow WebAssembly.
        const said = /Content Security Policy|CSP|unsafe-eval/.test(String(error?.message)) ? NO_WASM : INTERNAL_ERROR;
        this.#fail?.(error);
        this.#dropInstance(null);
        this.#running = false;
        this.#busy = false;
        this.#paused = false;
        this.#want = 'stop';
        this.#started = this.#generation;
        this.#settle(new Error(said));
        this.#box.classList.remove('playing');
        this.#canvas.hidden = true;
        this.#message.textContent = said;
        this.#said.textContent = said;
        this.#panel.hidden = false;
        if (this.#timing && this.#timing.status === undefined) {
            this.#timing.status = null;
            this.#timing.lines = [said];
        }
        this.dispatchEvent(new CustomEvent('error', { composed: true, detail: { error, message: said } }));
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

    #relayout() {
        this.#ratio = window.devicePixelRatio || 1;
        if (this.#running && this.#instance) this.#call(() => this.#instance._karvelo_relayout());
    }

    // Called by the program, inside its own call: what the page is told waits until that
    // call is over.
    #shown() {
        const t = this.#timing;
        if (t && t.shown === null) {
            t.shown = performance.now();
            requestAnimationFrame(() => { t.painted = performance.now(); });
            const generation = this.#runGeneration;
            if (generation === this.#generation) {
                this.#shownGeneration = generation;
                this.#settle(null);
                const { name } = t;
                queueMicrotask(() => {
                    if (this.#want === 'play' && this.#generation === generation) {
                        announce(this, 'karveloplay', { name });
                    }
                });
            }
        }
        // A poster or a paused player: its time stands still from its picture until play().
        if (this.#want === 'pause') this.#updatePause();
        // Hidden by style, or another device pixel ratio (zoom, another screen; not every
        // browser tells it as a resize): a few times a second is soon enough to see it.
        const now = performance.now();
        if (now - this.#lookedAt > 250) {
            this.#lookedAt = now;
            if (this.#rendered) this.#lookAtStyle();
            if ((window.devicePixelRatio || 1) !== this.#ratio) queueMicrotask(() => this.#relayout());
        }
    }

    // Whether the player is rendered at all: the browser says nothing when an ancestor's
    // visibility or opacity changes, so while it is in view but hidden that way, it looks
    // again four times a second.
    #lookAtStyle() {
        this.#rendered = !this.checkVisibility || this.checkVisibility({
            opacityProperty: true, visibilityProperty: true, checkOpacity: true, checkVisibilityCSS: true,
        });
        this.#updatePause();
        clearTimeout(this.#lookAgain);
        this.#lookAgain = 0;
        if (!this.#rendered && this.#running && this.#inView && !document.hidden) {
            this.#lookAgain = setTimeout(() => this.#lookAtStyle(), 250);
        }
    }

    // Out of view, in a hidden tab, hidden by style, paused or a poster shown: the program's
    // time stands still and its waits do not end, so it neither draws nor wakes; it goes on
    // from there.
    #updatePause() {
        const program = this.#instance;
        const held = this.#want === 'pause' && this.#timing && this.#timing.shown !== null;
        const paused = this.#running && !this.#stopping &&
            (held || !this.#inView || !this.#rendered || document.hidden);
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
        // Tab and Shift+Tab move the focus, as anywhere on the page.
        if (e.code === 'Tab' || e.key === 'Tab') return;
        if (!this.#running || this.#stopping || this.#want !== 'play') {
            // Enter (the keypad's too) or Space plays a stopped player, a poster or a paused
            // one, as a click does.
            if ((e.code === 'Enter' || e.code === 'NumpadEnter' || e.code === 'Space') &&
                e.composedPath()[0] === this) {
                e.preventDefault();
                if (!this.playing) this.play().catch(() => {});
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

// Players already on the page: what they need is asked for at once, their files first (the
// longest way), held here until the players hold them.
if (!customElements.get('karvelo-player')) {
    const eager = [...document.querySelectorAll('karvelo-player:not([loading="lazy"])')];
    const early = eager.filter((p) => p.getAttribute('src'))
        .map((p) => acquire(new URL(p.getAttribute('src'), document.baseURI)));
    if (eager.length > 0) startLoading();
    customElements.define('karvelo-player', KarveloPlayer);
    for (const d of early) release(d);
}
