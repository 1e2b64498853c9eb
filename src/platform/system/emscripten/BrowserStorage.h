#pragma once

#include <cstdint>
#include <string>

namespace nl {

// The browser build's lasting files: a folder of the module's file system kept in the page's
// IndexedDB. Everything the game stores (Prefs, the in-page server's records, the device id)
// lives under it; the module's other files are gone when the page closes.
//
// When it is copied. Every SQLite file goes through a file layer that notes each write; after
// a frame that wrote, the folder is copied to IndexedDB (one IndexedDB transaction for all its
// changed files). A copy already running is let finish and one more follows it. The copy
// reads the files after the frame has returned to the browser, and no SQLite transaction
// stays open across that return (the game is single-threaded and commits within a step), so
// every copy holds whole commits only.
//
// What a closed tab can lose: the commits made since the last copy that finished: the commit
// (or the frame's commits) whose copy was still running, and any made after it; never part of
// one. A commit is thus lasting once its copy is done (Synced() counts them); on the desktop it
// is lasting once SQLite returns.
class BrowserStorage {
public:
    // Mounts `folder` (made when missing), reads its files from IndexedDB, then calls
    // `then(ok, context)` from the browser's event loop; ok is false when IndexedDB is
    // unavailable (private windows of some browsers) or another page of the game owns the store
    // (one page at a time: two would write their copies over each other's), in which case the
    // folder still works but lasts for this page only. Installs the noting file layer as
    // SQLite's default.
    static void Open(const std::string& folder, void (*then)(bool ok, void* context), void* context);
    // Whether the folder lasts (Open's ok).
    static bool IsOpen();

    // Notes a write (the SQLite layer calls it; so may code that writes other files there).
    static void NoteWrite();
    // Starts a copy when something was written since the last one started (the frame loop
    // calls it once a frame).
    static void SyncIfWritten();
    // Copies finished, and whether one is running or waiting; for the page and its tests.
    static uint64_t Synced();
    static bool SyncPending();
};

}  // namespace nl
