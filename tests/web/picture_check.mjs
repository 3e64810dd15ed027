// Where the picture must be on a screenshot, and how it compares with the picture expected.

// The largest 4:3 rectangle in a box of width x height, centred.
export function place(width, height) {
    let w = width;
    let h = Math.round((width * 3) / 4);
    if (h > height) {
        h = height;
        w = Math.round((height * 4) / 3);
    }
    return { x: Math.floor((width - w) / 2), y: Math.floor((height - h) / 2), w, h };
}

// Compares the screen at the centre of each picture pixel with the expected 320x200 RGB
// picture, and the bars with black, in `box` (by default the whole screen; { x, y, width,
// height } in screen pixels for a player on a page); gives the first few differences.
export function compare(screen, expected, box = { x: 0, y: 0, width: screen.width, height: screen.height }) {
    const p = place(box.width, box.height);
    p.x += box.x;
    p.y += box.y;
    const wrong = [];
    const at = (x, y) => screen.rgba.subarray(4 * (y * screen.width + x), 4 * (y * screen.width + x) + 3);
    for (let j = 0; j < 200 && wrong.length < 5; ++j) {
        for (let i = 0; i < 320 && wrong.length < 5; ++i) {
            const x = p.x + Math.floor(((i + 0.5) * p.w) / 320);
            const y = p.y + Math.floor(((j + 0.5) * p.h) / 200);
            const got = [...at(x, y)];
            const want = [...expected.subarray(3 * (j * 320 + i), 3 * (j * 320 + i) + 3)];
            if (got.join() !== want.join()) wrong.push(`pixel ${i},${j} at ${x},${y}: ${got} not ${want}`);
        }
    }
    for (let y = box.y; y < box.y + box.height && wrong.length < 10; y += 7) {
        for (let x = box.x; x < box.x + box.width && wrong.length < 10; x += 7) {
            const inside = x >= p.x && x < p.x + p.w && y >= p.y && y < p.y + p.h;
            if (!inside && [...at(x, y)].some((v) => v !== 0)) wrong.push(`bar at ${x},${y}: ${[...at(x, y)]}`);
        }
    }
    return wrong;
}
