// The browser's side of platform/web (web_page.h): waits that yield to the page, the time of
// day, and the canvas the picture goes to.
mergeInto(LibraryManager.library, {
    web_yield__deps: ['$Asyncify'],
    web_yield: function (ms) {
        return Asyncify.handleSleep(function (wakeUp) {
            var woken = false;
            function end(timeUp) {
                if (woken) return;
                woken = true;
                if (Module['wake'] === wake) Module['wake'] = null;
                if (typeof document == 'object') document.removeEventListener('visibilitychange', wake);
                wakeUp(timeUp);
            }
            function wake() { end(0); }
            function timeUp() { end(1); }
            // The page calls this on a key, so that the program sees it at once; a page
            // being hidden or shown again ends the wait too, so that the program looks.
            Module['wake'] = wake;
            if (typeof document == 'object') document.addEventListener('visibilitychange', wake);
            // postTask's delays are not stretched to 4 ms when one wait follows another, as
            // setTimeout's are.
            if (typeof scheduler == 'object' && scheduler.postTask) {
                scheduler.postTask(timeUp, { delay: ms });
            } else {
                setTimeout(timeUp, ms);
            }
        });
    },

    web_time_of_day_ms: function () {
        var d = new Date();
        return ((d.getHours() * 60 + d.getMinutes()) * 60 + d.getSeconds()) * 1000 +
            d.getMilliseconds();
    },

    web_display_open: function (title) {
        var canvas = document.getElementById('screen');
        var context = canvas && canvas.getContext && canvas.getContext('2d', { alpha: false });
        if (!context) return 0;
        Module['display'] = { canvas: canvas, context: context, rgba: 0, image: null };
        document.title = UTF8ToString(title);
        canvas.hidden = false;
        return 1;
    },

    web_display_close: function () {
        var d = Module['display'];
        if (!d) return;
        d.canvas.hidden = true;
        Module['display'] = null;
    },

    web_viewport_width: function () {
        return Math.round(document.documentElement.clientWidth * (window.devicePixelRatio || 1));
    },

    web_viewport_height: function () {
        return Math.round(document.documentElement.clientHeight * (window.devicePixelRatio || 1));
    },

    web_display_place__deps: ['web_display_show'],
    web_display_place: function (x, y, width, height, rgba) {
        var d = Module['display'];
        var canvas = d.canvas;
        var ratio = window.devicePixelRatio || 1;
        // A canvas that takes a size starts black (its context has no alpha).
        canvas.width = width;
        canvas.height = height;
        var style = canvas.style;
        style.left = x / ratio + 'px';
        style.top = y / ratio + 'px';
        style.width = width / ratio + 'px';
        style.height = height / ratio + 'px';
        d.rgba = rgba;
        d.image = null;
        _web_display_show(0, height, 0);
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
        if (drawn && Module['onShow']) Module['onShow']();
    },
});
