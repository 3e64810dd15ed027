// The browser's side of platform/web (web_page.h): waits that yield to the page, the page's
// clock and the time of day, and the canvas the picture goes to. Each <karvelo-player> runs
// its own instance of the program; Module['host'] is that element's side (karvelo-player.js).
mergeInto(LibraryManager.library, {
    web_yield__deps: ['$Asyncify'],
    web_yield: function (ms) {
        return Asyncify.handleSleep(function (wakeUp) {
            var woken = false;
            function end(timeUp) {
                // While the player is paused (out of view, or a poster) nothing is due: the
                // wait goes on until the player calls Module['wake'] when it goes on.
                if (woken || Module['paused']) return;
                woken = true;
                if (Module['wake'] === wake) Module['wake'] = null;
                wakeUp(timeUp);
            }
            function wake() { end(0); }
            function timeUp() { end(1); }
            // The page calls this on a key, so that the program sees it at once, and the
            // player when it goes on after a pause (out of view, a hidden tab).
            Module['wake'] = wake;
            // postTask's delays are not stretched to 4 ms when one wait follows another, as
            // setTimeout's are.
            if (typeof scheduler == 'object' && scheduler.postTask) {
                scheduler.postTask(timeUp, { delay: ms });
            } else {
                setTimeout(timeUp, ms);
            }
        });
    },

    // The player's clock: the page's, less the time it spent paused. Without a player (the
    // tests under node), the runtime's own.
    web_page_now_ms__deps: ['emscripten_get_now'],
    web_page_now_ms: function () {
        var host = Module['host'];
        return host ? host.now() : _emscripten_get_now();
    },

    web_time_of_day_ms: function () {
        var d = new Date();
        return ((d.getHours() * 60 + d.getMinutes()) * 60 + d.getSeconds()) * 1000 +
            d.getMilliseconds();
    },

    // The page's files, which the element hands its instance (karvelo-player.js's downloads).
    web_file_open: function (path) {
        var host = Module['host'];
        return host ? host.openFile(UTF8ToString(path)) : 0;
    },

    web_file_close: function (file) {
        Module['host'].closeFile(file);
    },

    web_file_read: function (file, position, into, count) {
        return Module['host'].readFile(file, position >>> 0, HEAPU8.subarray(into, into + count));
    },

    web_file_size: function (file) {
        return Module['host'].fileSize(file);
    },

    web_display_open: function (title) {
        var host = Module['host'];
        var canvas = host && host.canvas;
        var context = canvas && canvas.getContext && canvas.getContext('2d', { alpha: false });
        if (!context) return 0;
        Module['display'] = { canvas: canvas, context: context, rgba: 0, image: null };
        host.opened(UTF8ToString(title));
        return 1;
    },

    web_display_close: function () {
        if (!Module['display']) return;
        Module['display'] = null;
        Module['host'].closed();
    },

    // The player's box, where the picture is letterboxed.
    web_viewport_width: function () {
        return Module['host'].deviceWidth();
    },

    web_viewport_height: function () {
        return Module['host'].deviceHeight();
    },

    web_display_browser_scales: function () {
        return Module['host'].browserScales() ? 1 : 0;
    },

    web_display_place__deps: ['web_display_show'],
    web_display_place: function (x, y, width, height, canvasWidth, canvasHeight, rgba) {
        var d = Module['display'];
        var canvas = d.canvas;
        var ratio = window.devicePixelRatio || 1;
        // A canvas that takes a size starts black (its context has no alpha).
        canvas.width = canvasWidth;
        canvas.height = canvasHeight;
        var style = canvas.style;
        style.left = x / ratio + 'px';
        style.top = y / ratio + 'px';
        style.width = width / ratio + 'px';
        style.height = height / ratio + 'px';
        d.rgba = rgba;
        d.image = null;
        if (rgba) _web_display_show(0, canvasHeight, 0);
    },

    web_display_show: function (first, end, drawn) {
        var d = Module['display'];
        var canvas = d.canvas;
        // The place's pixels straight from the program's memory.
        if (!d.image || d.image.data.buffer !== HEAPU8.buffer) {
            d.image = new ImageData(
                new Uint8ClampedArray(HEAPU8.buffer, d.rgba, canvas.width * canvas.height * 4),
                canvas.width, canvas.height);
        }
        if (end > first) d.context.putImageData(d.image, 0, 0, 0, first, canvas.width, end - first);
        if (drawn) Module['host'].shown();
    },
});
