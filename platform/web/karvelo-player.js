// <karvelo-player>: karvelo as an element of any page.
//
//   <script type="module" src="karvelo/karvelo-player.js"></script>
//   <karvelo-player src="anims/intro.fli"></karvelo-player>
//
// Each element runs its own program (its own virtual PC and memory), all instantiated from
// one WebAssembly module, fetched and compiled once for the page while the first file is
// fetched. `src` is taken relative to the page; another origin is fetched with CORS.
import createKarvelo from './karvelo.js';

const WASM_URL = new URL('karvelo.wasm', import.meta.url);
const INTERNAL_ERROR = 'karvelo stopped: an internal error';

let compiled = null;

// The one compiled module, streamed while it arrives; a server that does not call it
// application/wasm gets the slower way.
function compiledModule() {
    if (!compiled) {
        const slow = () => fetch(WASM_URL)
            .then((r) => (r.ok ? r.arrayBuffer() : Promise.reject(new Error(`${WASM_URL}: ${r.status}`))))
            .then((b) => WebAssembly.compile(b));
        compiled = WebAssembly.compileStreaming
            ? WebAssembly.compileStreaming(fetch(WASM_URL)).catch(slow)
            : slow();
        compiled.catch(() => { compiled = null; });
    }
    return compiled;
}

// A file's bytes, or null for one that cannot be had (not there, or another origin that does
// not allow it), which the program reports as not found.
async function fetchBytes(url) {
    try {
        const response = await fetch(url, { mode: 'cors', credentials: 'same-origin' });
        return response.ok ? new Uint8Array(await response.arrayBuffer()) : null;
    } catch {
        return null;
    }
}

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
    #timing = null;
    #connected = false;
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
        // Compiling starts with the first element, beside its file's fetch, and then the
        // runtime's start-up, which takes the page's thread a while.
        compiledModule();
        if (!this.#connected) {
            this.#connected = true;
            if (this.hasAttribute('src')) this.load(this.src);
        }
        this.#instantiate();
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

    // Taken off the page, a player is out of view: it goes on if it is put back (moved).
    disconnectedCallback() {
        for (const o of this.#observers) o.disconnect();
        this.#observers = [];
        this.#inView = false;
        this.#updatePause();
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
            this.#start(this.#last.name, Promise.resolve(this.#last.bytes), false);
        } else {
            this.#playAsked = true; // once its file is here
        }
    }

    // Stops the program as a key would; karvelostop follows.
    stop() {
        if (!this.#running || !this.#instance) return;
        this.#stopping = true;
        this.#updatePause();
        this.#call(() => this.#instance._karvelo_stop());
        this.#wake();
    }

    // Plays a URL (relative to the page) or a File; `autoplay` off shows its first frame.
    load(what) {
        if (what instanceof Blob) {
            const file = what;
            return this.#start(file.name || 'anim.fli',
                file.arrayBuffer().then((b) => new Uint8Array(b)), !this.autoplay);
        }
        const url = new URL(String(what), document.baseURI);
        return this.#start(nameFromUrl(url), fetchBytes(url), !this.autoplay);
    }

    #start(name, bytes, poster) {
        const mine = ++this.#wanted;
        this.#playAsked = false;
        if (this.#running) this.stop();
        // A play that failed in the page itself must not hold up the ones after it.
        this.#queue = this.#queue
            .then(async () => {
                const got = await bytes;
                const arrived = performance.now();
                if (mine !== this.#wanted) return;
                this.#arrived = mine;
                await this.#run(name, got, arrived, poster && !this.#playAsked);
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
            deviceWidth: () => Math.round(this.clientWidth * (window.devicePixelRatio || 1)),
            deviceHeight: () => Math.round(this.clientHeight * (window.devicePixelRatio || 1)),
            opened: () => { this.#canvas.hidden = false; },
            closed: () => { this.#canvas.hidden = true; },
            shown: () => this.#shown(),
        };
        // The runtime's own start-up goes on while the module still compiles.
        const program = createKarvelo({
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
        });
        this.#program = Promise.race([program, this.#failure]);
        this.#program.then((p) => { this.#instance = p; }, () => {});
        return this.#program;
    }

    async #run(name, bytes, arrived, poster) {
        const program = await this.#instantiate();
        const FS = program.FS;
        let file = name.replace(/[/\\\0]/g, '_');
        if (file === '' || file === '.' || file === '..') file = 'anim.fli';
        const path = '/files/' + file;
        if (!FS.analyzePath('/files').exists) FS.mkdir('/files');
        if (bytes) FS.writeFile(path, bytes);
        this.#last = { name, bytes };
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
            ]);
        } finally {
            this.#running = false;
            this.#hold = false;
            this.#updatePause();
            this.#box.classList.remove('playing');
        }
        if (bytes) FS.unlink(path);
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
        this.#program = null;
        this.#instance = null;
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

// Players already on the page: their module is wanted at once.
if (document.querySelector('karvelo-player')) compiledModule();
if (!customElements.get('karvelo-player')) customElements.define('karvelo-player', KarveloPlayer);
