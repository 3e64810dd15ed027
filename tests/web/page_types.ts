// A page script as a site author writes it, checked against karvelo-player.d.ts by tsc
// (tests/web/package_check.mjs): it must compile, and each line marked @ts-expect-error must not.
import { KarveloPlayer } from './karvelo-player.js';

const player = document.createElement('karvelo-player');
const same: KarveloPlayer | null = document.querySelector('karvelo-player');
player.src = 'anims/intro.fli';
player.controls = true;
player.autoplay = false;
player.label = 'The intro';
const state: boolean = player.playing || player.paused || (same?.playing ?? false);
player.addEventListener('karveloplay', (e) => console.log(e.detail.name, state));
player.addEventListener('karvelostop', (e) => console.log(e.detail.line.length + e.detail.status));
document.addEventListener('karvelostop', (e) => console.log(e.detail.line));
player.addEventListener('error', (e) => console.log(e.detail.message));
async function show(file: File): Promise<void> {
    await player.play();
    player.pause();
    player.stop();
    await player.load(file);
    await player.load(new URL('a.fli', location.href));
}
void show;
// @ts-expect-error: src is a string
player.src = 5;
// @ts-expect-error: playing is read-only
player.playing = true;
// @ts-expect-error: the line is a string
player.addEventListener('karvelostop', (e) => e.detail.line.toFixed());
// @ts-expect-error: no such method
player.rewind();
