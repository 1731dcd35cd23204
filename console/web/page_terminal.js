// The page's side of PageTerminal (page_terminal.cc). The page that runs the
// program gives its Module:
//   pageOutput(bytes, behind)
//                       takes the bytes for xterm.js (a Uint8Array of its own);
//                       behind: the rows that scrolled off, which come after
//                       the screen they left and may wait until it is drawn;
//   pageInput           an array of the bytes xterm.js sent, which the page
//                       appends to and then calls pageWake if it is set;
//   pageAwaitsKey()     (optional) told when the program waits for any key,
//                       its output written: blockmap's report stands.
mergeInto(LibraryManager.library, {
  page_write: function (bytes, count, behind) {
    Module['pageOutput'](HEAPU8.slice(bytes, bytes + count), behind !== 0);
  },

  page_awaits_key: function () {
    if (Module['pageAwaitsKey']) Module['pageAwaitsKey']();
  },

  page_take_input: function (buffer, room) {
    var input = Module['pageInput'];
    var taken = input.splice(0, Math.min(room, input.length));
    HEAPU8.set(taken, buffer);
    return taken.length;
  },

  // The one call that waits: the program's stack is put aside (Asyncify)
  // while the page runs, and taken up again when wakeUp is called.
  page_wait__deps: ['$callUserCallback'],
  page_wait: function (timeout, forInput) {
    return Asyncify.handleSleep(function (wakeUp) {
      var done = false;
      var timer = null;
      function wake() {
        if (done) return;
        done = true;
        if (timer !== null) clearTimeout(timer);
        Module['pageWake'] = null;
        // As a callback from the page: the ExitStatus with which the
        // program's end unwinds its stack stops there.
        callUserCallback(function () {
          wakeUp(Module['pageInput'].length > 0 ? 1 : 0);
        });
      }
      if (forInput) {
        if (Module['pageInput'].length > 0) timeout = 0;
        Module['pageWake'] = wake;
      }
      if (timeout >= 0) timer = setTimeout(wake, timeout);
    });
  },
});
