// Linked after the runtime (--post-js) into the tools the page runs: the
// in-memory files in which the page's tools write their reports grow in
// place where the engine has resizable buffers, else by doubling. The
// runtime grows a file over a megabyte by an eighth at a time, into a new
// array each time: a 7 MB report was copied some twenty times, a third of
// a 50 MB listing's run and half the memory it took.
var fileStorageLimit = 1 << 28;  // 256 MB reserved for a file; a longer one is copied on

MEMFS.expandFileStorage = function (node, needed) {
  var capacity = node.contents ? node.contents.length : 0;
  if (capacity >= needed) return;
  var wanted = Math.max(needed, capacity * 2, 256);
  var buffer = node.contents && node.contents.buffer;
  if (buffer && buffer.resizable && wanted <= buffer.maxByteLength) {
    buffer.resize(wanted);  // the array tracks the buffer's length
    return;
  }
  var grown;
  try {
    // An engine without resizable buffers makes a plain one of that length.
    grown = new Uint8Array(new ArrayBuffer(wanted, { maxByteLength: Math.max(wanted, fileStorageLimit) }));
  } catch (e) {
    grown = new Uint8Array(wanted);  // no room to reserve: an array of its own
  }
  if (node.usedBytes > 0) grown.set(node.contents.subarray(0, node.usedBytes), 0);
  node.contents = grown;
};
