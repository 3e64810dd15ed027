// Checks the npm package that scripts/build-web puts together in build-web/web:
//   node tests/web/package_check.mjs build-web/web
// - `npm pack --dry-run` takes exactly the three files, the types, the manifest, package.json
//   and the README (not the page, nor the demo);
// - tsc checks a page script (tests/web/page_types.ts) against karvelo-player.d.ts;
// - the manifest, the declaration and the element name the same attributes, members and
//   events.
import { execFileSync } from 'node:child_process';
import { copyFileSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = resolve(fileURLToPath(import.meta.url), '..');
const web = resolve(process.argv[2] || 'build-web/web');
const wrong = [];

const expected = ['README.md', 'custom-elements.json', 'karvelo-player.d.ts', 'karvelo-player.js',
    'karvelo.js', 'karvelo.wasm', 'package.json'];
const packed = JSON.parse(execFileSync('npm', ['pack', '--dry-run', '--json', '--ignore-scripts'], {
    cwd: web, encoding: 'utf8', env: { ...process.env, NPM_CONFIG_UPDATE_NOTIFIER: 'false', NPM_CONFIG_FUND: 'false' },
}));
const files = packed[0].files.map((f) => f.path).sort();
if (files.join() !== expected.join()) wrong.push(`npm pack takes ${files.join(', ')}, not ${expected.join(', ')}`);
const pkg = JSON.parse(readFileSync(join(web, 'package.json'), 'utf8'));
if (pkg.license !== 'GPL-3.0-or-later') wrong.push(`package.json's licence is ${pkg.license}`);
for (const field of [pkg.types, pkg.exports['.'].types, pkg.exports['.'].default, pkg.customElements]) {
    if (!files.includes(field.replace(/^\.\//, ''))) wrong.push(`package.json names ${field}, not in the package`);
}

// A page script against the declaration, in a folder of their own.
const folder = mkdtempSync(join(tmpdir(), 'karvelo-types-'));
try {
    copyFileSync(join(web, 'karvelo-player.d.ts'), join(folder, 'karvelo-player.d.ts'));
    copyFileSync(join(here, 'page_types.ts'), join(folder, 'page_types.ts'));
    execFileSync('tsc', ['--noEmit', '--strict', '--target', 'es2020', '--module', 'es2020',
        '--moduleResolution', 'node', '--lib', 'es2020,dom', join(folder, 'page_types.ts')], { stdio: 'inherit' });
} catch {
    wrong.push('tsc finds fault with the page script against karvelo-player.d.ts');
} finally {
    rmSync(folder, { recursive: true, force: true });
}

// One list of names in the three.
const manifest = JSON.parse(readFileSync(join(web, 'custom-elements.json'), 'utf8'));
const element = manifest.modules[0].declarations[0];
const types = readFileSync(join(web, 'karvelo-player.d.ts'), 'utf8');
const code = readFileSync(join(web, 'karvelo-player.js'), 'utf8');
if (element.tagName !== 'karvelo-player' || !code.includes(`customElements.define('karvelo-player', ${element.name})`)) {
    wrong.push('the manifest does not name the element the code defines');
}
// A member as the declaration and the class write it: `name(` for a method, `name:` for a
// field; in the class a method, a getter or a public field.
for (const member of element.members) {
    const method = member.kind === 'method';
    if (!new RegExp(`\\n    (readonly )?${member.name}${method ? '\\(' : '\\??:'}`).test(types)) {
        wrong.push(`${member.name} is not in the declaration`);
    }
    if (!new RegExp(`\\n    (${member.name}\\(|get ${member.name}\\(\\)|${member.name} = )`).test(code)) {
        wrong.push(`${member.name} is not in the element`);
    }
}
for (const event of element.events) {
    if (!types.includes(`${event.name}: CustomEvent`)) wrong.push(`the event ${event.name} is not in the declaration`);
    if (!code.includes(`'${event.name}'`)) wrong.push(`the element has no event ${event.name}`);
}
const observed = code.match(/observedAttributes\(\) \{ return \[([^\]]*)\]/)[1];
for (const attribute of element.attributes) {
    if (!code.includes(`getAttribute('${attribute.name}')`) && !code.includes(`hasAttribute('${attribute.name}')`)) {
        wrong.push(`the element does not read the attribute ${attribute.name}`);
    }
}
for (const name of observed.match(/'[^']+'/g).map((n) => n.slice(1, -1))) {
    if (!element.attributes.some((a) => a.name === name)) wrong.push(`the manifest has no attribute ${name}`);
}

if (wrong.length) {
    for (const w of wrong) console.error(`package_check: ${w}`);
    process.exit(1);
}
console.log(`package_check: ${files.length} files packed, the types check, the manifest agrees`);
