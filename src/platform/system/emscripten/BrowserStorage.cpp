// The IndexedDB-backed folder of the browser build and the SQLite file layer that notes writes.
#include "platform/system/emscripten/BrowserStorage.h"

#include <sqlite3.h>

#include <cstring>

#include "platform/core/Engine.h"

extern "C" {
// Completion comes through a plain C callback with an int flag, which Opened turns into the bool
// that callers of BrowserStorage::Open get.
void nl_store_open(const char* folder, void (*then)(int ok, void* context), void* context);
void nl_store_sync();
int nl_store_synced();
int nl_store_pending();
}

namespace nl {

namespace {

// Shared by the public methods and the file layer. `written` means some change has not yet been
// handed to a copy: NoteWrite sets it and SyncIfWritten clears it. `then` and `context` belong to
// the latest Open call.
struct State {
    bool open = false;
    bool written = false;
    void (*then)(bool, void*) = nullptr;
    void* context = nullptr;
};

State& S() {
    static State state;
    return state;
}

// ---- the file layer: SQLite's own, with every change noted.

sqlite3_vfs* base = nullptr;

// SQLite allocates this block and knows it only as a sqlite3_file, so `file` has to stay the first
// member for the cast in Inner to hold.
struct NotingFile {
    sqlite3_file file;    // this layer's methods
    sqlite3_file* inner;  // the base layer's file, right after this struct
};

sqlite3_file* Inner(sqlite3_file* f) {
    return reinterpret_cast<NotingFile*>(f)->inner;
}

int Close(sqlite3_file* f) {
    return Inner(f)->pMethods->xClose(Inner(f));
}
int Read(sqlite3_file* f, void* buf, int n, sqlite3_int64 off) {
    return Inner(f)->pMethods->xRead(Inner(f), buf, n, off);
}
// The note is made before the base call and whatever its result, so a failed or partial write also
// leads to a copy. Truncate and Delete do the same, since they change the folder too; Sync notes
// nothing because it alters no content.
int Write(sqlite3_file* f, const void* buf, int n, sqlite3_int64 off) {
    BrowserStorage::NoteWrite();
    return Inner(f)->pMethods->xWrite(Inner(f), buf, n, off);
}
int Truncate(sqlite3_file* f, sqlite3_int64 size) {
    BrowserStorage::NoteWrite();
    return Inner(f)->pMethods->xTruncate(Inner(f), size);
}
int Sync(sqlite3_file* f, int flags) {
    return Inner(f)->pMethods->xSync(Inner(f), flags);
}
int FileSize(sqlite3_file* f, sqlite3_int64* size) {
    return Inner(f)->pMethods->xFileSize(Inner(f), size);
}
int Lock(sqlite3_file* f, int level) {
    return Inner(f)->pMethods->xLock(Inner(f), level);
}
int Unlock(sqlite3_file* f, int level) {
    return Inner(f)->pMethods->xUnlock(Inner(f), level);
}
int CheckReservedLock(sqlite3_file* f, int* out) {
    return Inner(f)->pMethods->xCheckReservedLock(Inner(f), out);
}
int FileControl(sqlite3_file* f, int op, void* arg) {
    return Inner(f)->pMethods->xFileControl(Inner(f), op, arg);
}
int SectorSize(sqlite3_file* f) {
    return Inner(f)->pMethods->xSectorSize(Inner(f));
}
int DeviceCharacteristics(sqlite3_file* f) {
    return Inner(f)->pMethods->xDeviceCharacteristics(Inner(f));
}
int ShmMap(sqlite3_file* f, int page, int size, int extend, void volatile** out) {
    return Inner(f)->pMethods->xShmMap(Inner(f), page, size, extend, out);
}
int ShmLock(sqlite3_file* f, int offset, int n, int flags) {
    return Inner(f)->pMethods->xShmLock(Inner(f), offset, n, flags);
}
void ShmBarrier(sqlite3_file* f) {
    Inner(f)->pMethods->xShmBarrier(Inner(f));
}
int ShmUnmap(sqlite3_file* f, int deleteFlag) {
    return Inner(f)->pMethods->xShmUnmap(Inner(f), deleteFlag);
}
int Fetch(sqlite3_file* f, sqlite3_int64 off, int n, void** out) {
    return Inner(f)->pMethods->xFetch(Inner(f), off, n, out);
}
int Unfetch(sqlite3_file* f, sqlite3_int64 off, void* p) {
    return Inner(f)->pMethods->xUnfetch(Inner(f), off, p);
}

// One method table per version of the base's, so the layer never offers what the base lacks.
sqlite3_io_methods methods[4];

// The base gets its own vfs pointer, not this layer's, whose pAppData is null. SQLite calls xClose
// whenever pMethods is set, even after a failed open, so pMethods is set here exactly when the
// base set its own.
int Open(sqlite3_vfs* vfs, const char* name, sqlite3_file* f, int flags, int* outFlags) {
    auto* noting = reinterpret_cast<NotingFile*>(f);
    noting->inner = reinterpret_cast<sqlite3_file*>(noting + 1);
    noting->file.pMethods = nullptr;
    const int rc = base->xOpen(base, name, noting->inner, flags, outFlags);
    if (noting->inner->pMethods != nullptr) {
        const int version = noting->inner->pMethods->iVersion;
        // Clamps the version to the table's range: -1 picks methods[0], 2 picks methods[2] and 5
        // picks methods[3].
        noting->file.pMethods = &methods[version < 0 ? 0 : version > 3 ? 3 : version];
    }
    (void)vfs;
    return rc;
}

int Delete(sqlite3_vfs*, const char* name, int syncDir) {
    BrowserStorage::NoteWrite();
    return base->xDelete(base, name, syncDir);
}
int Access(sqlite3_vfs*, const char* name, int flags, int* out) {
    return base->xAccess(base, name, flags, out);
}
int FullPathname(sqlite3_vfs*, const char* name, int n, char* out) {
    return base->xFullPathname(base, name, n, out);
}
void* DlOpen(sqlite3_vfs*, const char* name) {
    return base->xDlOpen(base, name);
}
void DlError(sqlite3_vfs*, int n, char* out) {
    base->xDlError(base, n, out);
}
// Returns a pointer to a function taking no arguments, the shape SQLite's xDlSym requires.
void (*DlSym(sqlite3_vfs*, void* handle, const char* name))(void) {
    return base->xDlSym(base, handle, name);
}
void DlClose(sqlite3_vfs*, void* handle) {
    base->xDlClose(base, handle);
}
int Randomness(sqlite3_vfs*, int n, char* out) {
    return base->xRandomness(base, n, out);
}
int Sleep(sqlite3_vfs*, int micros) {
    return base->xSleep(base, micros);
}
int CurrentTime(sqlite3_vfs*, double* out) {
    return base->xCurrentTime(base, out);
}
int GetLastError(sqlite3_vfs*, int n, char* out) {
    return base->xGetLastError(base, n, out);
}
int CurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) {
    return base->xCurrentTimeInt64(base, out);
}

sqlite3_vfs noting;

void InstallNotingLayer() {
    // Runs the setup once. After registration this layer is the default, so a second lookup would
    // return it as its own base and every call would recurse without end.
    if (base != nullptr) {
        return;
    }
    base = sqlite3_vfs_find(nullptr);
    if (base == nullptr) {
        return;
    }
    for (int v = 0; v < 4; ++v) {
        sqlite3_io_methods& m = methods[v];
        m.iVersion = v;
        m.xClose = Close;
        m.xRead = Read;
        m.xWrite = Write;
        m.xTruncate = Truncate;
        m.xSync = Sync;
        m.xFileSize = FileSize;
        m.xLock = Lock;
        m.xUnlock = Unlock;
        m.xCheckReservedLock = CheckReservedLock;
        m.xFileControl = FileControl;
        m.xSectorSize = SectorSize;
        m.xDeviceCharacteristics = DeviceCharacteristics;
        // Shared memory methods exist from version 2 and the fetch pair from version 3. In lower
        // tables they stay null, as static storage starts zeroed, and SQLite checks iVersion
        // before using them.
        if (v >= 2) {
            m.xShmMap = ShmMap;
            m.xShmLock = ShmLock;
            m.xShmBarrier = ShmBarrier;
            m.xShmUnmap = ShmUnmap;
        }
        if (v >= 3) {
            m.xFetch = Fetch;
            m.xUnfetch = Unfetch;
        }
    }
    noting = *base;
    // Version 3 adds the system call methods, which are null below, so the layer claims at most 2.
    // A version 1 base stays 1, which keeps SQLite from calling xCurrentTimeInt64 on a base
    // without it.
    noting.iVersion = base->iVersion < 2 ? base->iVersion : 2;
    // Room for both structs in SQLite's single allocation: with an 8-byte NotingFile and a base
    // needing 60 bytes, SQLite reserves 68, and Open places the base's file at offset 8.
    noting.szOsFile = static_cast<int>(sizeof(NotingFile)) + base->szOsFile;
    noting.zName = "ninelines-noting";
    noting.pNext = nullptr;
    noting.pAppData = nullptr;
    noting.xOpen = Open;
    noting.xDelete = Delete;
    noting.xAccess = Access;
    noting.xFullPathname = FullPathname;
    noting.xDlOpen = DlOpen;
    noting.xDlError = DlError;
    noting.xDlSym = DlSym;
    noting.xDlClose = DlClose;
    noting.xRandomness = Randomness;
    noting.xSleep = Sleep;
    noting.xCurrentTime = CurrentTime;
    noting.xGetLastError = GetLastError;
    noting.xCurrentTimeInt64 = CurrentTimeInt64;
    noting.xSetSystemCall = nullptr;
    noting.xGetSystemCall = nullptr;
    noting.xNextSystemCall = nullptr;
    // The 1 makes this layer the default, so databases opened without naming a vfs go through it;
    // connections opened earlier keep the one they had.
    sqlite3_vfs_register(&noting, 1);
}

// `open` is set before the callback runs, so IsOpen() already answers correctly inside it. The
// callback runs on failure too, with false. The caller's context comes from State, which is why
// the parameter is unused.
void Opened(int ok, void* context) {
    (void)context;
    State& s = S();
    s.open = ok != 0;
    if (s.then != nullptr) {
        s.then(ok != 0, s.context);
    }
}

}  // namespace

void BrowserStorage::Open(const std::string& folder, void (*then)(bool ok, void* context), void* context) {
    // The layer goes in before the folder is requested, so databases opened from `then` already
    // have their writes noted.
    InstallNotingLayer();
    State& s = S();
    s.then = then;
    s.context = context;
    // Every engine offers to copy after its frame's work; the copy itself starts in the browser.
    static bool hooked = false;
    // The hook is added once per process, however often Open is called.
    if (!hooked) {
        hooked = true;
        Engine::AddServiceHook(Engine::Hook::Render, [] { SyncIfWritten(); });
    }
    nl_store_open(folder.c_str(), Opened, nullptr);
}

bool BrowserStorage::IsOpen() {
    return S().open;
}

void BrowserStorage::NoteWrite() {
    S().written = true;
}

void BrowserStorage::SyncIfWritten() {
    State& s = S();
    // While the folder is not open the flag is kept, so earlier writes are copied once it opens.
    // Clearing it before the copy starts lets a later write ask for another; three writes in one
    // frame still start just one.
    if (s.open && s.written) {
        s.written = false;
        nl_store_sync();
    }
}

uint64_t BrowserStorage::Synced() {
    return static_cast<uint64_t>(nl_store_synced());
}

bool BrowserStorage::SyncPending() {
    // A write counts as pending even before the frame hook has asked for its copy, when
    // nl_store_pending() may still be 0.
    return S().written || nl_store_pending() != 0;
}

}  // namespace nl
