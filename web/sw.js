// The page's service worker: keeps the game's files in the browser, so the page loads and
// plays with no network, and moves to a new version whole or not at all.
//
// tools/web_page.py writes the build's sw.js from this file, filling in the version (a hash
// of every file of the page) and the list of files.
//
// - Install: every file of this version goes into the cache "ridgeline-<version>". A
//   content-named file (its name changes whenever its bytes do) that an older version's cache
//   holds is copied from there, so an update downloads only what changed; the others are
//   asked for with their validators (a 304 when unchanged). If any file fails, the new cache
//   is dropped and the install fails: the old version and its cache stay in charge.
// - Activate (only after a whole install): the older versions' caches are deleted.
// - Fetch: a page (navigation) comes from the network when there is one, so a new version
//   shows at the next load, and from the cache when not; every other file of the page comes
//   from the cache, and from the network when the cache does not have it.
'use strict';

const VERSION = '@VERSION@';
const FILES = @FILES@;  // [{ url, named }]: named when content-named
const PREFIX = 'ridgeline-';
const CACHE = PREFIX + VERSION;

async function olderCaches() {
  return (await caches.keys()).filter((k) => k.startsWith(PREFIX) && k !== CACHE);
}

async function fromOlder(older, url) {
  for (const name of older) {
    const hit = await (await caches.open(name)).match(url);
    if (hit) return hit;
  }
  return null;
}

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(CACHE);
    const older = await olderCaches();
    try {
      for (const f of FILES) {
        let response = f.named ? await fromOlder(older, f.url) : null;
        if (!response) {
          // A content-named file may come from the browser's own cache as it is; the others
          // are asked about, so a changed file is never taken for the old one.
          response = await fetch(f.url, { cache: f.named ? 'default' : 'no-cache' });
          if (!response.ok) throw new Error(`${f.url}: ${response.status}`);
        }
        await cache.put(f.url, response);
      }
    } catch (e) {
      await caches.delete(CACHE);
      throw e;
    }
    await self.skipWaiting();
  })());
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const name of await olderCaches()) await caches.delete(name);
    await self.clients.claim();
  })());
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  if (request.mode === 'navigate') {
    event.respondWith((async () => {
      try {
        return await fetch(request);
      } catch (e) {
        const cache = await caches.open(CACHE);
        const hit = await cache.match(request, { ignoreSearch: true });
        if (hit) return hit;
        // The folder's own address is the game's page.
        if (new URL(request.url).pathname.endsWith('/')) {
          const page = await cache.match('index.html');
          if (page) return page;
        }
        throw e;
      }
    })());
    return;
  }
  event.respondWith((async () => {
    const hit = await (await caches.open(CACHE)).match(request);
    return hit || fetch(request);
  })());
});

// The page asks which version this worker holds (its tests do).
self.addEventListener('message', (event) => {
  if (event.data === 'version' && event.source) event.source.postMessage({ version: VERSION });
});
