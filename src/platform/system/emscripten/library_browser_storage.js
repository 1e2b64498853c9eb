// The browser side of BrowserStorage: the IndexedDB mount and its copies.
mergeInto(LibraryManager.library, {
  $nlStore: {
    running: false,
    again: false,
    synced: 0,
    failed: 0,
    run: function() {
      nlStore.running = true;
      nlStore.again = false;
      FS.syncfs(false, function(err) {
        nlStore.running = false;
        if (err) {
          nlStore.failed++;
          console.error('ninelines: the store could not be copied to IndexedDB: ' + err);
        } else {
          nlStore.synced++;
        }
        if (nlStore.again) nlStore.run();
      });
    },
  },
  nl_store_open__deps: ['$nlStore', '$FS', '$IDBFS'],
  nl_store_open: function(folder, then, context) {
    var path = UTF8ToString(folder);
    try { FS.mkdirTree(path); } catch (e) {}
    var done = function(good) {
      {{{ makeDynCall('vii', 'then') }}}(good ? 1 : 0, context);
    };
    Module['nlStore'] = nlStore;
    var open = function() {
      try {
        FS.mount(IDBFS, {}, path);
      } catch (e) {
        done(false);
        return;
      }
      FS.syncfs(true, function(err) {
        if (err) console.error('ninelines: the store could not be read from IndexedDB: ' + err);
        nlStore.mounted = !err;
        done(!err);
      });
    };
    // One page of the game at a time owns the store: two would each write their own copy over
    // the other's. The lock is held while the page lives and let go when it closes or reloads.
    // A reload waits for the page before it to let go; a page still open elsewhere does not.
    if (typeof navigator !== 'undefined' && navigator.locks && navigator.locks.request) {
      var settled = false;
      var timer = setTimeout(function() {
        if (settled) return;
        settled = true;
        console.error('ninelines: the game is open in another tab; this one keeps nothing');
        done(false);
      }, 3000);
      navigator.locks.request('ninelines-store', function(lock) {
        if (settled) return;  // too late: this page runs without the store; the lock goes again
        settled = true;
        clearTimeout(timer);
        open();
        return new Promise(function() {});
      });
    } else {
      open();
    }
  },
  nl_store_sync__deps: ['$nlStore'],
  nl_store_sync: function() {
    if (nlStore.running) { nlStore.again = true; return; }
    nlStore.run();
  },
  nl_store_synced__deps: ['$nlStore'],
  nl_store_synced: function() { return nlStore.synced; },
  nl_store_pending__deps: ['$nlStore'],
  nl_store_pending: function() { return (nlStore.running || nlStore.again) ? 1 : 0; },
});
