// <karvelo-player>: the element's attributes, properties, methods and events, for TypeScript
// and for editors. `import 'karvelo-player'` defines the element.

/** What `karveloplay` and `pause` tell: the name of the file that plays. */
export interface KarveloPlayDetail {
    name: string;
}

/** What `karvelostop` tells: the program's line (empty after a key, a click or `stop()`), and its exit status. */
export interface KarveloStopDetail {
    line: string;
    status: number;
}

/** What `error` tells: a failure the program did not report. */
export interface KarveloErrorDetail {
    error: unknown;
    message: string;
}

// A player's `error` is a CustomEvent, not the ErrorEvent of a script.
export interface KarveloPlayerEventMap extends Omit<HTMLElementEventMap, 'error'> {
    karveloplay: CustomEvent<KarveloPlayDetail>;
    pause: CustomEvent<KarveloPlayDetail>;
    karvelostop: CustomEvent<KarveloStopDetail>;
    error: CustomEvent<KarveloErrorDetail>;
}

/** One play's times (performance.now(), ms), its exit status and its lines. */
export interface KarveloPlayTiming {
    name: string;
    arrived: number;
    started: number;
    shown: number | null;
    painted: number | null;
    status?: number | null;
    lines?: string[];
}

/**
 * An FLI animation played by karvelo in the page. Attributes: `src`, `controls`, `autoplay`
 * (`autoplay="off"` holds the first picture as a poster), `label` (the accessible name),
 * `loading="lazy"` (as on an `<img>`: nothing fetched until it comes near the viewport).
 */
export class KarveloPlayer extends HTMLElement {
    static readonly observedAttributes: string[];
    /** The file to play, relative to the page; reflects the `src` attribute. Setting it plays it. */
    src: string;
    /** Reflects the `controls` attribute: "Play again", "Choose a file", a dropped file, Stop and Full screen. */
    controls: boolean;
    /** Reflects the `autoplay` attribute (absent: on; `"off"`: a poster). */
    autoplay: boolean;
    /** Reflects the `label` attribute, the player's accessible name (else the file's name). */
    label: string;
    /** True from `play()` (or a file that autoplays) until `stop()`, `pause()` or its end. */
    readonly playing: boolean;
    /** True after `pause()`, or for a poster, until `play()`. */
    readonly paused: boolean;
    /** Each play's times, status and lines, for tests and benchmarks. */
    readonly plays: KarveloPlayTiming[];
    /**
     * Plays: a paused player or a poster goes on from its picture; a stopped one plays its file
     * from the start. Resolves when a picture is shown; rejects with the program's line.
     */
    play(): Promise<void>;
    /** Holds the picture and the program's time; `play()` goes on from there. */
    pause(): void;
    /** Stops playback as a key does; `karvelostop` follows. */
    stop(): void;
    /** Plays a URL (relative to the page) or a File from its start; settles as `play()` does. */
    load(what: string | URL | Blob): Promise<void>;

    addEventListener<K extends keyof KarveloPlayerEventMap>(type: K,
        listener: (this: KarveloPlayer, event: KarveloPlayerEventMap[K]) => unknown,
        options?: boolean | AddEventListenerOptions): void;
    addEventListener(type: string, listener: EventListenerOrEventListenerObject,
        options?: boolean | AddEventListenerOptions): void;
    removeEventListener<K extends keyof KarveloPlayerEventMap>(type: K,
        listener: (this: KarveloPlayer, event: KarveloPlayerEventMap[K]) => unknown,
        options?: boolean | EventListenerOptions): void;
    removeEventListener(type: string, listener: EventListenerOrEventListenerObject,
        options?: boolean | EventListenerOptions): void;
}

declare global {
    interface HTMLElementTagNameMap {
        'karvelo-player': KarveloPlayer;
    }
    // The events bubble: a listener on the document or on any ancestor hears them.
    interface GlobalEventHandlersEventMap {
        karveloplay: CustomEvent<KarveloPlayDetail>;
        karvelostop: CustomEvent<KarveloStopDetail>;
    }
}
