// The page around one <karvelo-player> that fills it, with its controls: the file is
// ?src=URL or the bundled demo; the tab's title names the file that plays.
import './karvelo-player.js';

const player = document.querySelector('karvelo-player');

// For the tests and the benchmark, as the page had it before it was an element.
window.karvelo = {
    get plays() { return player.plays; },
    get running() { return player.playing; },
};

player.addEventListener('karveloplay', (e) => { document.title = `karvelo - ${e.detail.name}`; });
player.addEventListener('karvelostop', () => { document.title = 'karvelo'; });
player.addEventListener('error', () => { document.title = 'karvelo'; });

player.focus();
player.src = new URLSearchParams(location.search).get('src') || 'demo.fli';
