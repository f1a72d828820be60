// The page's service worker (written beside the page by tools/web/stage.py, which fills in the
// version and its files): it keeps every file of one version of the game in a cache of that
// version's name, so the game opens and plays with no network at all. The files are named after
// their contents, and the page names the files of its own version only: a page and its files
// always come from one version. A new version's worker fetches all of its files before it takes
// over; then the caches of older versions go.
//
// The page itself is asked of the network first, so a player online gets the newest version at
// once; without an answer in a few seconds (offline, a dead link), the kept one opens.
'use strict';
const VERSION = '%VERSION%';
const FILES = ['%FILES%'];
const CACHE = 'tavro-' + VERSION;
const PAGE_WAIT_MS = 4000;

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(CACHE);
    // Asked again of the server (a copy the browser holds is checked, not taken blindly), all
    // or nothing: a version half kept is never used.
    await cache.addAll(FILES.map((f) => new Request(f, { cache: 'no-cache' })));
    await self.skipWaiting();
  })());
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys())
      if (name.startsWith('tavro-') && name !== CACHE) await caches.delete(name);
    await self.clients.claim();
  })());
});

async function page(request) {
  const cache = await caches.open(CACHE);
  const kept = () => cache.match('./');
  try {
    const answer = await Promise.race([
      fetch(request),
      new Promise((resolve, reject) => setTimeout(() => reject(new Error('no answer')),
                                                  PAGE_WAIT_MS)),
    ]);
    if (answer.ok) return answer;
    return (await kept()) || answer;
  } catch (e) {
    const copy = await kept();
    if (copy) return copy;
    throw e;
  }
}

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  if (request.mode === 'navigate') {
    event.respondWith(page(request));
    return;
  }
  event.respondWith((async () => {
    const cache = await caches.open(CACHE);
    return (await cache.match(request)) || fetch(request);
  })());
});
