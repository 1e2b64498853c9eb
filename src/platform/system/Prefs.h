#pragma once

#include <functional>
#include <string>

namespace nl {

// The game's one persistent key-value store, a single SQLite file shared by the whole
// process. A key holds either an int or a string; setting the other kind replaces it.
// Reading a key as the kind it does not hold gives the default, exactly as if it were
// missing (HasKey still says it exists).
//
// While no store is open (tests of game logic, or a file that could not be opened) gets
// answer from the values set during the run and defaults otherwise, and nothing is written.
// The store never throws and never stops the game: its only diagnostics are lines on
// stderr starting with "prefs: ".
class Prefs {
public:
    // Durable: every set is committed on its own, so a crash right after it keeps the
    // value. Fast: changes stay in memory and are written in one go when the store closes,
    // without syncs: a crash loses them (for the simulator's throwaway store only).
    enum class Mode { Durable, Fast };

    // Opens (creating its folders) the store file, closing any store already open. A file
    // that is not a store of ours, or is damaged, is moved aside to
    // "<file>.corrupt-<UTC time>" and a fresh empty store takes its place. A store that
    // can be read but not written still opens, and changes then last for this run only.
    // False when no file could be opened; the store then runs in memory.
    static bool Open(const std::string& filePath, Mode mode = Mode::Durable);
    static void Close();
    static bool IsOpen();

    static int GetInt(const std::string& key, int def = 0);
    static std::string GetString(const std::string& key, const std::string& def = "");
    static bool HasKey(const std::string& key);

    static void SetInt(const std::string& key, int value);
    static void SetString(const std::string& key, const std::string& value);
    static void DeleteKey(const std::string& key);
    static void DeleteAll();

    // Forces everything set so far onto the disk, so it survives a power loss too.
    static void Save();

    // Makes the sets of one step a single commit: while a batch is open, sets, deletes and
    // saves change the values at once but reach the file only when the outermost batch ends,
    // in one transaction, so a crash keeps all of them or none. Batches nest.
    class Batch {
    public:
        Batch();
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;
    };
    // Runs `step` once what has been set so far is committed: at once outside a batch, else
    // when the outermost batch has ended (the journal's "committed" kill points wait for that).
    static void AfterCommit(std::function<void()> step);
};

}  // namespace nl
