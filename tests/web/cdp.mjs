// A headless chromium driven over the DevTools protocol on a pipe (fds 3 and 4): no
// WebSocket, no driver library.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export const CHROMIUM = process.env.KARVELO_CHROMIUM || '/usr/bin/chromium';

export class Browser {
    static async launch(extraArgs = []) {
        const profile = mkdtempSync(join(tmpdir(), 'karvelo-chromium-'));
        const args = [
            '--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
            '--disable-background-networking', '--disable-component-update', '--disable-sync',
            '--remote-debugging-pipe', `--user-data-dir=${profile}`, ...extraArgs,
        ];
        // The sandbox cannot start as root; users, who are not, keep it.
        if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
        args.push('about:blank');
        const child = spawn(CHROMIUM, args, { stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe'] });
        const browser = new Browser(child, profile);
        await browser.send('Browser.getVersion');
        return browser;
    }

    constructor(child, profile) {
        this.child = child;
        this.profile = profile;
        this.nextId = 1;
        this.pending = new Map();
        this.listeners = new Set();
        this.stderr = '';
        child.stderr.on('data', (d) => { this.stderr = (this.stderr + d).slice(-4000); });
        let buffered = Buffer.alloc(0);
        child.stdio[4].on('data', (data) => {
            buffered = Buffer.concat([buffered, data]);
            let end;
            while ((end = buffered.indexOf(0)) >= 0) {
                const message = JSON.parse(buffered.subarray(0, end).toString('utf8'));
                buffered = buffered.subarray(end + 1);
                this.dispatch(message);
            }
        });
        this.exited = new Promise((resolve) => child.on('exit', resolve));
        this.exited.then(() => {
            for (const { reject } of this.pending.values()) reject(new Error(`chromium exited\n${this.stderr}`));
            this.pending.clear();
        });
    }

    dispatch(message) {
        if (message.id !== undefined) {
            const waiting = this.pending.get(message.id);
            if (!waiting) return;
            this.pending.delete(message.id);
            if (message.error) waiting.reject(new Error(`${waiting.method}: ${message.error.message}`));
            else waiting.resolve(message.result);
            return;
        }
        for (const listener of this.listeners) listener(message);
    }

    send(method, params = {}, sessionId = undefined) {
        const id = this.nextId++;
        const message = { id, method, params };
        if (sessionId) message.sessionId = sessionId;
        return new Promise((resolve, reject) => {
            this.pending.set(id, { resolve, reject, method });
            this.child.stdio[3].write(JSON.stringify(message) + '\0');
        });
    }

    async newPage({ width, height }) {
        const { targetId } = await this.send('Target.createTarget', { url: 'about:blank', newWindow: true, width, height });
        const { sessionId } = await this.send('Target.attachToTarget', { targetId, flatten: true });
        const page = new Page(this, sessionId, targetId);
        await page.send('Page.enable');
        await page.send('Runtime.enable');
        await page.send('Emulation.setDeviceMetricsOverride', { width, height, deviceScaleFactor: 1, mobile: false });
        return page;
    }

    async close() {
        try {
            await Promise.race([this.send('Browser.close'), this.exited]);
        } catch {
            // already gone
        }
        const timer = setTimeout(() => this.child.kill('SIGKILL'), 5000);
        await this.exited;
        clearTimeout(timer);
        rmSync(this.profile, { recursive: true, force: true });
    }
}

export class Page {
    constructor(browser, sessionId, targetId) {
        this.browser = browser;
        this.sessionId = sessionId;
        this.targetId = targetId;
        this.console = [];
        this.errors = [];
        browser.listeners.add((m) => {
            if (m.sessionId !== sessionId) return;
            if (m.method === 'Runtime.consoleAPICalled') {
                this.console.push(m.params.args.map((a) => a.value ?? a.description).join(' '));
            } else if (m.method === 'Runtime.exceptionThrown') {
                this.errors.push(m.params.exceptionDetails.exception?.description ?? m.params.exceptionDetails.text);
            }
        });
    }

    send(method, params = {}) {
        return this.browser.send(method, params, this.sessionId);
    }

    waitForEvent(method, timeoutMs = 10000) {
        return new Promise((resolve, reject) => {
            const timer = setTimeout(() => { this.browser.listeners.delete(listener); reject(new Error(`no ${method}`)); }, timeoutMs);
            const listener = (m) => {
                if (m.sessionId !== this.sessionId || m.method !== method) return;
                clearTimeout(timer);
                this.browser.listeners.delete(listener);
                resolve(m.params);
            };
            this.browser.listeners.add(listener);
        });
    }

    async goto(url) {
        const loaded = this.waitForEvent('Page.loadEventFired');
        const result = await this.send('Page.navigate', { url });
        if (result.errorText) throw new Error(`${url}: ${result.errorText}`);
        await loaded;
    }

    // The value of a JavaScript expression in the page; promises are awaited.
    async evaluate(expression) {
        const result = await this.send('Runtime.evaluate', { expression, awaitPromise: true, returnByValue: true });
        if (result.exceptionDetails) {
            throw new Error(result.exceptionDetails.exception?.description ?? result.exceptionDetails.text);
        }
        return result.result.value;
    }

    // Waits until the expression is truthy; gives its value.
    async waitFor(expression, timeoutMs = 10000) {
        const end = Date.now() + timeoutMs;
        for (;;) {
            const value = await this.evaluate(expression);
            if (value) return value;
            if (Date.now() > end) throw new Error(`timed out waiting for ${expression}`);
            await new Promise((r) => setTimeout(r, 20));
        }
    }

    async close() {
        await this.browser.send('Target.closeTarget', { targetId: this.targetId });
    }

    async screenshot() {
        const { data } = await this.send('Page.captureScreenshot', { format: 'png' });
        return Buffer.from(data, 'base64');
    }

    async key(code, key) {
        const base = { code, key, windowsVirtualKeyCode: 0 };
        await this.send('Input.dispatchKeyEvent', { type: 'keyDown', ...base });
        await this.send('Input.dispatchKeyEvent', { type: 'keyUp', ...base });
    }
}
