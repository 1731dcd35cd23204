// The page's service worker: the page's files kept in a cache named for the
// build, so that the page opens without a network. A new build brings a new
// sw.js (its version and list are written in by make_offline.mjs); the
// browser installs it on the next visit, and the visit after shows the new
// build.
const version = 'drivetools-@VERSION@';
const files = @FILES@;

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(version).then((cache) => cache.addAll(files)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((n) => n.startsWith('drivetools-') && n !== version).map((n) => caches.delete(n))))
    .then(() => self.clients.claim()));
});

self.addEventListener('fetch', (event) => {
  if (event.request.method !== 'GET') return;
  event.respondWith(caches.open(version)
    .then((cache) => cache.match(event.request, { ignoreSearch: true }))
    .then((kept) => kept ?? fetch(event.request)));
});
