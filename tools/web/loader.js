// The loader of a page of the browser build (written into the page by tools/web/stage.py, after
// TAVRO_PAGE, the list of what the page downloads). From the first paint it shows how many of the
// bytes the program needs have arrived; it fetches the program's code, compiles its WebAssembly as
// the bytes stream in, and unpacks the files the program needs before it runs into its file
// system at /assets; the files the menu does without follow once the program is up. A download
// that fails is tried again by itself a few times, then the page says so in Portuguese with a
// button to try again. A secure page (https, or this machine) also installs the service worker
// that keeps this version's files for playing offline.
(function () {
  'use strict';
  var cfg = window.TAVRO_PAGE;
  var $ = function (id) { return document.getElementById(id); };
  var TRIES = 4;         // a download is given up after this many tries in a row
  var STALL_MS = 20000;  // a download that brings nothing for this long is dropped and tried again

  // Every line the program prints, for the tools that drive the page (whatever the browser).
  window.tavroLog = [];
  function keep(text) {
    window.tavroLog.push(text);
    if (window.tavroLog.length > 20000) window.tavroLog.splice(0, 5000);
  }

  // WebKit without WebGL has no WebGLRenderingContext at all, and emscripten's GL code asks
  // `gl instanceof WebGLRenderingContext`, which then throws before any fallback can run. A
  // stand-in of which nothing is an instance makes it answer "no WebGL", and SDL draws with its
  // software renderer on a 2D canvas instead, as it does in Firefox without WebGL.
  if (typeof window.WebGLRenderingContext === 'undefined') {
    window.WebGLRenderingContext = function WebGLRenderingContext() {};
    window.tavroNoWebGL = true;
  }

  // --- What the player sees while the page loads ---------------------------------------------
  var screen = $('load'), bar = $('load-bar'), said = $('load-text'), box = $('load-error');
  var needed = cfg.js[1] + cfg.wasm[1];
  cfg.packs.forEach(function (p) { if (p.needed) needed += p.size; });
  var arrived = {};

  function mb(bytes) { return (bytes / 1e6).toFixed(1).replace('.', ','); }
  function progress() {
    var got = 0;
    for (var k in arrived) got += arrived[k];
    got = Math.min(got, needed);
    var pct = Math.floor(100 * got / needed);
    if (bar) bar.style.width = pct + '%';
    if (said) said.textContent = 'Carregando… ' + pct + '%  ·  ' + mb(got) + ' de ' + mb(needed) +
                                 ' MB';
  }
  progress();

  // Downloads given up on, each waiting for the player's "try again".
  var waiting = [];
  function fail(title, detail, button, action) {
    if (!box) return;
    $('load-why').textContent = title;
    $('load-detail').textContent = detail;
    var b = $('load-retry');
    b.textContent = button;
    b.style.display = action ? '' : 'none';
    b.onclick = action;
    box.style.display = 'flex';
    if (screen) screen.classList.add('failed');
  }
  function retryAll() {
    box.style.display = 'none';
    if (screen) screen.classList.remove('failed');
    var again = waiting;
    waiting = [];
    again.forEach(function (go) { go(); });
  }

  // A file the page names that the server no longer has: a new version was put up meanwhile.
  // The page loads again, once, to take the new one whole.
  function moved() {
    var key = 'tavro-moved-' + (cfg.version || cfg.js[0]);
    try {
      if (!sessionStorage.getItem(key)) {
        sessionStorage.setItem(key, '1');
        location.reload();
        return true;
      }
    } catch (e) { /* no storage: say so below */ }
    return false;
  }

  // fn() gives a promise of the file; on failure it is asked again, after 1, 2 and 4 seconds,
  // then once the player asks. The promise returned is the first success.
  function patiently(url, fn) {
    return new Promise(function (resolve) {
      var tries = 0;
      function go() {
        arrived[url] = 0;
        progress();
        fn().then(resolve, function (err) {
          console.error('download of ' + url + ' failed: ' + err);
          if (err && err.status === 404 && moved()) return;
          if (++tries < TRIES) return setTimeout(go, 1000 * Math.pow(2, tries - 1));
          tries = 0;
          waiting.push(go);
          fail('Não deu para baixar o jogo.',
               'A conexão caiu ou está lenta demais. Confira a internet e tente de novo.',
               'TENTAR DE NOVO', retryAll);
        });
      }
      go();
    });
  }

  // The file as a Response whose body counts its bytes as they come (what it unpacks to: the
  // sizes in TAVRO_PAGE are of the files themselves) and gives up when they stop coming.
  function counted(url, type) {
    var stop = new AbortController();
    return fetch(url, { signal: stop.signal }).then(function (res) {
      if (!res.ok) {
        var e = new Error('HTTP ' + res.status);
        e.status = res.status;
        throw e;
      }
      if (!res.body || !window.ReadableStream) return res;  // no streams: counted at the end
      var reader = res.body.getReader(), timer = null;
      function watch() {
        clearTimeout(timer);
        timer = setTimeout(function () { stop.abort(); }, STALL_MS);
      }
      watch();
      var stream = new ReadableStream({
        pull: function (ctl) {
          return reader.read().then(function (r) {
            if (r.done) {
              clearTimeout(timer);
              return ctl.close();
            }
            arrived[url] += r.value.byteLength;
            progress();
            watch();
            ctl.enqueue(r.value);
          }, function (err) {
            clearTimeout(timer);
            ctl.error(err);
          });
        },
      });
      return new Response(stream, { headers: { 'Content-Type': type } });
    });
  }
  function bytes(url) {
    return patiently(url, function () {
      return counted(url, 'application/octet-stream').then(function (r) { return r.arrayBuffer(); });
    });
  }

  if (typeof WebAssembly !== 'object' || !window.fetch || !window.Promise) {
    fail('Este navegador não consegue rodar o jogo.',
         'Abra a página num Chrome, Firefox ou Safari atualizado.', '', null);
    return;
  }

  // The program's code and, at the same time, its WebAssembly, compiled while it streams in,
  // and the files it needs before it runs.
  var code = patiently(cfg.js[0], function () {
    return counted(cfg.js[0], 'text/javascript').then(function (r) { return r.text(); });
  });
  var compiled = patiently(cfg.wasm[0], function () {
    return counted(cfg.wasm[0], 'application/wasm').then(function (r) {
      if (WebAssembly.compileStreaming) return WebAssembly.compileStreaming(r);
      return r.arrayBuffer().then(function (b) { return WebAssembly.compile(b); });
    });
  });
  cfg.packs.forEach(function (p) {
    if (p.needed) p.data = bytes(p.url);
  });

  function unpack(p, buffer) {
    var all = new Uint8Array(buffer);
    p.files.forEach(function (f) {
      var path = '/assets/' + f[0];
      FS.mkdirTree(path.substring(0, path.lastIndexOf('/')));
      FS.writeFile(path, all.subarray(f[1], f[1] + f[2]));
    });
  }

  function started() {
    // The window may have settled its size while the program loaded: let SDL measure it again.
    window.dispatchEvent(new Event('resize'));
    requestAnimationFrame(function () {
      // After the program's first frame: the time from navigation to it, for the tools.
      window.tavroFirstFrame = performance.now();
      if (screen) {
        screen.classList.add('done');
        setTimeout(function () { screen.style.display = 'none'; }, 400);
      }
    });
    // What the menu does without, now that it is up; then the files for playing offline.
    var later = cfg.packs.filter(function (p) { return !p.needed; });
    Promise.all(later.map(function (p) {
      return bytes(p.url).then(function (b) { unpack(p, b); });
    })).then(function () {
      window.tavroAllFiles = true;
      if (cfg.worker && 'serviceWorker' in navigator && window.isSecureContext) {
        navigator.serviceWorker.register(cfg.worker).then(function () {
          return navigator.serviceWorker.ready;
        }).then(function () { window.tavroOffline = true; }, function (err) {
          console.error('no offline play: ' + err);
        });
      }
    });
  }

  var Module = window.Module = {
    canvas: $('canvas'),
    print: function (text) { console.log(text); keep(text); },
    printErr: function (text) { console.error(text); keep(text); },
    setStatus: function () {},
    onAbort: function () {
      fail('O jogo parou por um erro.', 'Recarregue a página para jogar de novo.', 'RECARREGAR',
           function () { location.reload(); });
      if (screen) screen.style.display = '';
    },
    instantiateWasm: function (imports, done) {
      compiled.then(function (m) {
        return WebAssembly.instantiate(m, imports).then(function (instance) { done(instance, m); });
      }).catch(function (err) {
        console.error('the program could not start: ' + err);
        Module.onAbort();
      });
      return {};
    },
    preRun: [function () {
      cfg.packs.forEach(function (p) {
        if (!p.needed) return;
        addRunDependency('tavro-' + p.url);
        p.data.then(function (b) {
          unpack(p, b);
          removeRunDependency('tavro-' + p.url);
        });
      });
    }],
    postRun: [started],
  };

  code.then(function (text) {
    var s = document.createElement('script');
    s.textContent = text;
    document.body.appendChild(s);
  });
})();
