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
