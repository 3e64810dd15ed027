// A headless Firefox driven over Marionette, its own remote protocol: JSON commands framed
// as "LENGTH:JSON" on a TCP socket on the loopback address. No driver library.
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { connect } from 'node:net';
import { tmpdir } from 'node:os';
import { delimiter, join } from 'node:path';

// The browser: KARVELO_FIREFOX, or firefox-esr or firefox on PATH.
export function findFirefox() {
    if (process.env.KARVELO_FIREFOX) return process.env.KARVELO_FIREFOX;
    for (const dir of (process.env.PATH || '').split(delimiter)) {
        for (const name of ['firefox-esr', 'firefox']) {
            if (dir && existsSync(join(dir, name))) return join(dir, name);
        }
    }
    return null;
}

// Port 0: Firefox takes a free port and names it in the profile, so that runs side by side
// do not meet. The rest keeps it from reaching out or asking anything.
const PREFS = {
    'marionette.port': 0,
    'layout.css.devPixelsPerPx': '1.0',
    'browser.shell.checkDefaultBrowser': false,
    'browser.startup.homepage_override.mstone': 'ignore',
    'datareporting.policy.dataSubmissionEnabled': false,
    'toolkit.telemetry.reportingpolicy.firstRun': false,
    'app.update.disabledForTesting': true,
    'browser.aboutwelcome.enabled': false,
    'full-screen-api.allow-trusted-requests-only': false,
};

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export class Firefox {
    static async launch({ width = 1280, height = 1024 } = {}) {
        const binary = findFirefox();
        if (!binary) throw new Error('no Firefox (firefox-esr) on PATH');
        const profile = mkdtempSync(join(tmpdir(), 'karvelo-firefox-'));
        writeFileSync(join(profile, 'user.js'), Object.entries(PREFS)
            .map(([k, v]) => `user_pref(${JSON.stringify(k)}, ${JSON.stringify(v)});\n`).join(''));
        const child = spawn(binary, [
            // System access: the tests set preferences (reduced motion) from the browser's side.
            '--headless', '--marionette', '--remote-allow-system-access', '--no-remote', '--profile', profile,
            `--window-size=${width},${height}`, 'about:blank',
        ], { stdio: ['ignore', 'ignore', 'pipe'], env: { ...process.env, MOZ_CRASHREPORTER_DISABLE: '1' } });
        let stderr = '';
        child.stderr.on('data', (d) => { stderr = (stderr + d).slice(-4000); });
        const exited = new Promise((resolve) => child.on('exit', resolve));
        const portFile = join(profile, 'MarionetteActivePort');
        const end = Date.now() + 30000;
        let port = 0;
        while (!port) {
            if (existsSync(portFile)) port = Number(readFileSync(portFile, 'utf8').trim());
            if (child.exitCode !== null) throw new Error(`firefox exited\n${stderr}`);
            if (Date.now() > end) {
                child.kill('SIGKILL');
                throw new Error(`firefox gave no Marionette port\n${stderr}`);
            }
            if (!port) await sleep(50);
        }
        const browser = new Firefox(child, profile, exited, () => stderr);
        await browser.connect(port);
        await browser.send('WebDriver:NewSession', { capabilities: { alwaysMatch: { acceptInsecureCerts: false } } });
        // The window outside; the page inside has what the window's own bars leave.
        await browser.send('WebDriver:SetWindowRect', { width, height });
        return browser;
    }

    constructor(child, profile, exited, stderr) {
        this.child = child;
        this.profile = profile;
        this.exited = exited;
        this.stderr = stderr;
        this.nextId = 1;
        this.pending = new Map();
    }

    connect(port) {
        return new Promise((resolve, reject) => {
            const socket = connect(port, '127.0.0.1');
            this.socket = socket;
            let buffered = Buffer.alloc(0);
            let greeted = false;
            socket.on('error', reject);
            socket.on('data', (data) => {
                buffered = Buffer.concat([buffered, data]);
                for (;;) {
                    const colon = buffered.indexOf(0x3a);
                    if (colon < 0) break;
                    const length = Number(buffered.subarray(0, colon).toString('latin1'));
                    if (buffered.length < colon + 1 + length) break;
                    const message = JSON.parse(buffered.subarray(colon + 1, colon + 1 + length).toString('utf8'));
                    buffered = buffered.subarray(colon + 1 + length);
                    if (!greeted) {
                        greeted = true;
                        resolve();
                    } else {
                        this.dispatch(message);
                    }
                }
            });
            socket.on('close', () => {
                for (const { reject: r } of this.pending.values()) r(new Error(`firefox went away\n${this.stderr()}`));
                this.pending.clear();
            });
        });
    }

    dispatch([, id, error, result]) {
        const waiting = this.pending.get(id);
        if (!waiting) return;
        this.pending.delete(id);
        if (error) waiting.reject(new Error(`${waiting.command}: ${error.error}: ${error.message}`));
        else waiting.resolve(result);
    }

    send(command, params = {}) {
        const id = this.nextId++;
        const body = Buffer.from(JSON.stringify([0, id, command, params]), 'utf8');
        return new Promise((resolve, reject) => {
            this.pending.set(id, { resolve, reject, command });
            this.socket.write(`${body.length}:`);
            this.socket.write(body);
        });
    }

    async close() {
        try {
            await Promise.race([this.send('Marionette:Quit', { flags: ['eForceQuit'] }), this.exited]);
        } catch {
            // already gone
        }
        const timer = setTimeout(() => this.child.kill('SIGKILL'), 5000);
        await this.exited;
        clearTimeout(timer);
        this.socket?.destroy();
        rmSync(this.profile, { recursive: true, force: true });
    }

    // The one tab, as the tests use a page.
    async goto(url) {
        await this.send('WebDriver:Navigate', { url });
    }

    // The value of a JavaScript expression in the page; promises are awaited. It runs beside
    // the page's own scripts: a global it sets must be named as window.NAME.
    async evaluate(expression) {
        const { value } = await this.send('WebDriver:ExecuteScript', {
            script: `return (${expression});`, args: [],
        });
        return value;
    }

    async waitFor(expression, timeoutMs = 10000) {
        const end = Date.now() + timeoutMs;
        for (;;) {
            const value = await this.evaluate(expression);
            if (value) return value;
            if (Date.now() > end) throw new Error(`timed out waiting for ${expression}`);
            await sleep(20);
        }
    }

    async screenshot() {
        const { value } = await this.send('WebDriver:TakeScreenshot', { full: false, hash: false });
        return Buffer.from(value, 'base64');
    }

    async actions(actions) {
        await this.send('WebDriver:PerformActions', { actions });
        await this.send('WebDriver:ReleaseActions');
    }

    // A click at a point of the viewport, in CSS pixels.
    click(x, y) {
        return this.actions([{
            type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' },
            actions: [
                { type: 'pointerMove', x: Math.round(x), y: Math.round(y), origin: 'viewport', duration: 0 },
                { type: 'pointerDown', button: 0 }, { type: 'pointerUp', button: 0 },
            ],
        }]);
    }

    // Another tab in front of the page's, the commands still going to the page; and away.
    async hideTab() {
        this.page = (await this.send('WebDriver:GetWindowHandle')).value;
        this.front = (await this.send('WebDriver:NewWindow', { type: 'tab', focus: true })).handle;
        await this.send('WebDriver:SwitchToWindow', { handle: this.front, focus: true });
        await this.send('WebDriver:SwitchToWindow', { handle: this.page, focus: false });
    }

    async showTab() {
        await this.send('WebDriver:SwitchToWindow', { handle: this.front, focus: true });
        await this.send('WebDriver:CloseWindow');
        await this.send('WebDriver:SwitchToWindow', { handle: this.page, focus: true });
    }

    // A preference, as about:config sets it, from the browser's own side.
    async setPref(name, value) {
        await this.send('Marionette:SetContext', { value: 'chrome' });
        try {
            await this.send('WebDriver:ExecuteScript', {
                script: `const [name, value] = arguments;
                    if (typeof value === 'number') Services.prefs.setIntPref(name, value);
                    else if (typeof value === 'boolean') Services.prefs.setBoolPref(name, value);
                    else Services.prefs.setStringPref(name, value);`,
                args: [name, value],
            });
        } finally {
            await this.send('Marionette:SetContext', { value: 'content' });
        }
    }

    // The role and the name that the browser gives assistive technology for an element.
    async accessible(selector) {
        const { value } = await this.send('WebDriver:FindElement', { using: 'css selector', value: selector });
        const id = Object.values(value)[0];
        const role = (await this.send('WebDriver:GetComputedRole', { id })).value;
        const name = (await this.send('WebDriver:GetComputedLabel', { id })).value;
        return { role, name };
    }

    // A key by its KeyboardEvent.key: one character, or a WebDriver key such as '\uE00C' (Escape).
    key(value) {
        return this.actions([{
            type: 'key', id: 'keyboard',
            actions: [{ type: 'keyDown', value }, { type: 'keyUp', value }],
        }]);
    }
}
