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
    var ok = true;
    try {
      FS.mount(IDBFS, {}, path);
    } catch (e) {
      ok = false;
    }
    Module['nlStore'] = nlStore;
    var done = function(good) {
      {{{ makeDynCall('vii', 'then') }}}(good ? 1 : 0, context);
    };
    if (!ok) { done(false); return; }
    FS.syncfs(true, function(err) {
      if (err) console.error('ninelines: the store could not be read from IndexedDB: ' + err);
      done(!err);
    });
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
