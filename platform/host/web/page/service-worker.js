// Keeps the page working offline once it has been loaded: each of its files
// is fetched from the network while there is one (so a new version is seen
// at once) and kept; without a network the kept copy is given instead.
const cacheName = 'vorka-page';

self.addEventListener('install', () => self.skipWaiting());
self.addEventListener('activate', event => event.waitUntil(self.clients.claim()));

// The page names what it loaded before this worker took it over.
self.addEventListener('message', event => {
  const urls = (event.data && event.data.keep) || [];
  event.waitUntil(caches.open(cacheName).then(cache => cache.addAll(urls)).catch(() => {}));
});

self.addEventListener('fetch', event => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith((async () => {
    try {
      const response = await fetch(request);
      if (response.ok) await (await caches.open(cacheName)).put(request, response.clone());
      return response;
    } catch {
      return (await caches.match(request)) || Response.error();
    }
  })());
});
