// The browser's side of platform/web (web_page.h): waits that yield to the page, the time of
// day, and the canvas the picture goes to.
mergeInto(LibraryManager.library, {
    web_yield__deps: ['$Asyncify'],
    web_yield: function (ms) {
        return Asyncify.handleSleep(function (wakeUp) {
            var woken = false;
            function wake() {
                if (woken) return;
                woken = true;
                if (Module['wake'] === wake) Module['wake'] = null;
                wakeUp();
            }
            // The page calls this on a key, so that the program sees it at once.
            Module['wake'] = wake;
            // postTask's delays are not stretched to 4 ms when one wait follows another, as
            // setTimeout's are.
            if (typeof scheduler == 'object' && scheduler.postTask) {
                scheduler.postTask(wake, { delay: ms });
            } else {
                setTimeout(wake, ms);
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
        var picture = document.createElement('canvas');
        picture.width = 320;
        picture.height = 200;
        var pictureContext = picture.getContext && picture.getContext('2d');
        if (!context || !pictureContext) return 0;
        Module['display'] = {
            canvas: canvas,
            context: context,
            picture: picture,
            pictureContext: pictureContext,
            image: pictureContext.createImageData(320, 200),
            shown: false,
        };
        context.fillStyle = '#000';
        context.fillRect(0, 0, canvas.width, canvas.height);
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

    web_display_place__deps: ['$karvelo_draw'],
    web_display_place: function (x, y, width, height, across, down) {
        var d = Module['display'];
        var canvas = d.canvas;
        var ratio = window.devicePixelRatio || 1;
        if (canvas.width != 320 * across || canvas.height != 200 * down) {
            canvas.width = 320 * across;
            canvas.height = 200 * down;
        }
        // The last step, from the whole multiple to the place, is the browser's, smooth.
        var style = canvas.style;
        style.left = x / ratio + 'px';
        style.top = y / ratio + 'px';
        style.width = width / ratio + 'px';
        style.height = height / ratio + 'px';
        karvelo_draw(d);
    },

    web_display_show__deps: ['$karvelo_draw'],
    web_display_show: function (rgba, lit) {
        var d = Module['display'];
        d.image.data.set(HEAPU8.subarray(rgba, rgba + 320 * 200 * 4));
        d.pictureContext.putImageData(d.image, 0, 0);
        d.shown = true;
        karvelo_draw(d);
        if (Module['onShow']) Module['onShow'](lit);
    },

    // Nearest-neighbour from the picture to the canvas's whole multiple of it.
    $karvelo_draw: function (d) {
        var canvas = d.canvas;
        var context = d.context;
        if (!d.shown) {
            context.fillStyle = '#000';
            context.fillRect(0, 0, canvas.width, canvas.height);
            return;
        }
        context.imageSmoothingEnabled = false;
        context.drawImage(d.picture, 0, 0, canvas.width, canvas.height);
    },
});
