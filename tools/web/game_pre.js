// Runs before the game's main: the page's address becomes the program's environment, and the
// settings folder is brought in from the browser's storage first.
Module.preRun = Module.preRun || [];
Module.preRun.push(function () {
  // ?autotest=1&mode=local&route=2 reads as TAVRO_AUTOTEST=1 TAVRO_MODE=local TAVRO_ROUTE=2; only
  // plain names are taken, so an address cannot set anything but TAVRO_ variables.
  var params = new URLSearchParams(window.location.search);
  params.forEach(function (value, key) {
    if (/^[a-z][a-z0-9_]{0,31}$/.test(key)) ENV['TAVRO_' + key.toUpperCase()] = value;
  });
  // A join link, ?sala=ABCD, opens the game in that room's lobby.
  if (params.get('sala')) ENV['TAVRO_ROOM'] = params.get('sala');
  // A watch link, ?assistir=ID, opens the game watching that ranked run.
  if (params.get('assistir')) ENV['TAVRO_WATCH'] = params.get('assistir');
  // The relay that served the page is the one to play on, unless the settings name another; the
  // page's own address, without its query, is what a join link leads to.
  var ws = window.location.protocol === 'https:' ? 'wss://' : 'ws://';
  if (window.location.host) {
    ENV['TAVRO_PAGE_SERVER'] = ws + window.location.host + '/ws';
    ENV['TAVRO_PAGE_URL'] = window.location.origin + window.location.pathname;
  }

  FS.mkdir('/tavro');
  FS.mount(IDBFS, {}, '/tavro');
  addRunDependency('tavro-settings');
  FS.syncfs(true, function (err) {
    if (err) console.error('settings storage unavailable: ' + err);
    removeRunDependency('tavro-settings');
  });
});

// Writes the settings folder back to the browser's storage; one write at a time, and a write
// asked for meanwhile follows the current one.
// Module.tavroStored counts the writes done, and Module.tavroStoring says whether one is under
// way, for the tools that reload the page after a save.
Module.tavroStored = 0;
Module.tavroStoring = false;
Module.tavroPersist = (function () {
  var again = false;
  function run() {
    Module.tavroStoring = true;
    FS.syncfs(false, function (err) {
      if (err) console.error('settings not stored: ' + err);
      Module.tavroStoring = false;
      if (again) {
        again = false;
        run();
      } else {
        Module.tavroStored++;
      }
    });
  }
  return function () { if (Module.tavroStoring) again = true; else run(); };
})();

// Browsers keep sound off until a gesture; the sound's context resumes on the first one
// (touchend too: some phones count only the lifted finger).
['pointerdown', 'touchend', 'keydown', 'mousedown'].forEach(function (type) {
  window.addEventListener(type, function resume() {
    var ctx = Module.SDL2 && Module.SDL2.audioContext;
    if (ctx && ctx.state !== 'running') ctx.resume();
  }, { capture: true, passive: true });
});
