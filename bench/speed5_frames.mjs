// Pictures for a real speed-5 animation, drawn as animators draw at 14 frames a second "on
// twos": a new picture every other frame, so that about half the frames change. A ball
// bounces over a sky and a hill, a bar sweeps along the bottom. 320x200 paletted PNGs, which
// flitool make keeps as they are.
//
//   node bench/speed5_frames.mjs DIR [FRAMES]    DIR/f0001.png onward (384 frames)
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { deflateSync } from 'node:zlib';

const dir = process.argv[2];
const frames = Number(process.argv[3] || 384);
const W = 320;
const H = 200;

const table = new Uint32Array(256).map((_, n) => {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
});
function crc32(bytes) {
    let c = 0xffffffff;
    for (const b of bytes) c = table[(c ^ b) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
}
function chunk(type, data) {
    const out = Buffer.alloc(12 + data.length);
    out.writeUInt32BE(data.length, 0);
    out.write(type, 4, 'latin1');
    data.copy(out, 8);
    out.writeUInt32BE(crc32(out.subarray(4, 8 + data.length)), 8 + data.length);
    return out;
}
function png(pixels, palette) {
    const header = Buffer.alloc(13);
    header.writeUInt32BE(W, 0);
    header.writeUInt32BE(H, 4);
    header[8] = 8;  // bits
    header[9] = 3;  // paletted
    const rows = Buffer.alloc((W + 1) * H);
    for (let y = 0; y < H; ++y) pixels.copy(rows, y * (W + 1) + 1, y * W, (y + 1) * W);
    return Buffer.concat([
        Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
        chunk('IHDR', header), chunk('PLTE', palette), chunk('IDAT', deflateSync(rows)),
        chunk('IEND', Buffer.alloc(0)),
    ]);
}

// Sky 0-63 (blue ramp), hill 64-127 (greens), ball 128-159 (reds), bar 160-191 (yellows).
const palette = Buffer.alloc(768);
for (let i = 0; i < 64; ++i) palette.set([i * 2, 90 + i * 2, 255 - i], 3 * i);
for (let i = 0; i < 64; ++i) palette.set([30 + i, 100 + i * 2, 30], 3 * (64 + i));
for (let i = 0; i < 32; ++i) palette.set([255 - i * 3, 40 + i * 4, 40], 3 * (128 + i));
for (let i = 0; i < 32; ++i) palette.set([255, 200 + i, i * 4], 3 * (160 + i));
// Values a multiple of 4, as the VGA's 6 bits keep them.
for (let i = 0; i < 768; ++i) palette[i] &= 0xfc;

mkdirSync(dir, { recursive: true });
for (let f = 0; f < frames; ++f) {
    const t = Math.floor(f / 2);  // on twos
    const pixels = Buffer.alloc(W * H);
    const bx = 40 + ((t * 5) % 240);
    const by = 150 - Math.abs(Math.sin(t / 8)) * 110;
    const barX = (t * 7) % W;
    for (let y = 0; y < H; ++y) {
        const hill = 150 + 20 * Math.sin(y / 40);
        for (let x = 0; x < W; ++x) {
            let c;
            const dx = x - bx;
            const dy = y - by;
            if (dx * dx + dy * dy < 196) c = 128 + Math.min(31, Math.floor(Math.sqrt(dx * dx + dy * dy) * 2.2));
            else if (y >= 188 && x >= barX && x < barX + 40) c = 160 + ((x - barX) >> 2);
            else if (y > hill - 20 * Math.cos(x / 30)) c = 64 + ((x + y) >> 3) % 64;
            else c = y >> 2 & 63;
            pixels[y * W + x] = c;
        }
    }
    writeFileSync(join(dir, `f${String(f + 1).padStart(4, '0')}.png`), png(pixels, palette));
}
