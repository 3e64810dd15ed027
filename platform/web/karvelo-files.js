// The page's downloads (Download, acquire, release, held) for pages that import them from
// here: they are karvelo-player.js's own, which holds them so that the element is one module,
// fetched in one round.
export { Download, acquire, held, release } from './karvelo-player.js';
