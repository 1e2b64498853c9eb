/*
 * Answers questions about the machine and carries out requests to it, keeping the settings and
 * wishes behind them in one process-wide object reached through State(). The installation's
 * identifier is read from disk or drawn and published on first request, then served from memory.
 * An address to open is checked first, then either recorded in a headless run or handed to the
 * browser by Launch, which has one version for Emscripten and one that forks. Quit, frame rate,
 * screen sleep and full screen store the wish and pass it on only when an engine, SDL video or a
 * handler is there to take it. Nothing locks the shared object, so calls belong on one thread.
 */
#include "platform/system/Device.h"

#include <SDL.h>
#include <fcntl.h>
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#else
#include <linux/close_range.h>
#endif
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <random>
#include <utility>

#include "platform/core/Clock.h"
#include "platform/core/Engine.h"
#include "platform/system/DataPaths.h"

namespace nl {
namespace {

constexpr const char* kDefaultApplicationId = "com.ninelines.slots";
constexpr size_t kIdBytes = 16;
constexpr size_t kMaxUrlLength = 8192;

// Everything held in memory between calls. The initializers are the state of a fresh start, and
// ResetForTests returns to them by assigning a new object, so a new field needs a sensible default
// here.
struct DeviceState {
    std::string id;
    std::string folder;
    std::string applicationId = kDefaultApplicationId;
    bool phone = false;
    bool tablet = false;
    // When set, NowUtc returns this instead of the system time, and NowLocal follows because it
    // builds on NowUtc.
    std::optional<double> clockOverride;
    bool headless = false;
    std::vector<std::string> openedUrls;
    int frameRate = 60;
    bool screenSleep = true;
    bool fullScreen = false;
    std::function<void(bool)> fullScreenHandler;
    std::function<bool()> quitGuard;
    // True while a quit refused by the guard is waiting. Quit clears it once a quit goes through.
    bool quitDeferred = false;
};

// Built on first use, so it is ready even if another static's constructor calls in. The object
// itself is never replaced, only assigned to, so references to it stay valid.
DeviceState& State() {
    static DeviceState state;
    return state;
}

// A text safe to print on one line: a refused address may hold anything.
std::string Printable(const std::string& text) {
    std::string out = text.substr(0, 200);
    for (char& c : out) {
        // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative
        // there, pass the < 0x20 test and be replaced. As written, bytes from 0x80 up are kept.
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) {
            c = '?';
        }
    }
    return out;
}

// The override if there is one, else the data folder, ending in '/' because callers append file
// names by plain concatenation.
std::string Folder() {
    std::string folder = State().folder.empty() ? DataPaths::DataDir() : State().folder;
    if (!folder.empty() && folder.back() != '/') {
        folder += '/';
    }
    return folder;
}

// Fills the whole buffer or returns false. Both sources may deliver fewer bytes than asked or be
// interrupted by a signal, so each loop continues from what it already has. The device pass starts
// again from zero and overwrites any partial result.
bool FillRandom(uint8_t* out, size_t size) {
    size_t got = 0;
    while (got < size) {
        const ssize_t n = getrandom(out + got, size - got, 0);
        if (n > 0) {
            got += static_cast<size_t>(n);
        } else if (n < 0 && errno != EINTR) {
            break;
        }
    }
    if (got == size) {
        return true;
    }
    // Kernels without getrandom still have the device.
    const int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    got = 0;
    while (got < size) {
        const ssize_t n = read(fd, out + got, size - got);
        if (n > 0) {
            got += static_cast<size_t>(n);
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    close(fd);
    return got == size;
}

// Draws 16 bytes and writes each as two lowercase hex digits, high half first: 0xA7 becomes "a7",
// giving 32 characters in all. This is the form ReadId accepts.
std::string NewId() {
    uint8_t bytes[kIdBytes];
    if (!FillRandom(bytes, sizeof bytes)) {
        std::fprintf(stderr, "device: the system's random source failed; using the C++ one\n");
        std::random_device rd;
        for (uint8_t& b : bytes) {
            b = static_cast<uint8_t>(rd());
        }
    }
    static const char* kHex = "0123456789abcdef";
    std::string id;
    for (uint8_t b : bytes) {
        id += kHex[b >> 4];
        id += kHex[b & 15];
    }
    return id;
}

enum class Stored { Missing, Valid, Bad };

// Reads the stored identifier. Surrounding white space is forgiven (an editor's newline);
// anything else but 32 hex digits makes the file bad.
Stored ReadId(const std::string& path, std::string& id) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // Only a file that does not exist counts as Missing; DeviceId moves a Bad one aside before
        // writing a new one.
        return errno == ENOENT ? Stored::Missing : Stored::Bad;
    }
    char buf[128];
    size_t got = 0;
    bool failed = false;
    while (got < sizeof buf) {
        const ssize_t n = read(fd, buf + got, sizeof buf - got);
        if (n > 0) {
            got += static_cast<size_t>(n);
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            failed = true;
            break;
        }
    }
    close(fd);
    if (failed) {
        return Stored::Bad;
    }
    std::string text(buf, got);
    const size_t first = text.find_first_not_of(" \t\r\n");
    const size_t last = text.find_last_not_of(" \t\r\n");
    // An empty or all-blank file becomes an empty text here and fails the length test below.
    text = first == std::string::npos ? "" : text.substr(first, last - first + 1);
    if (text.size() != kIdBytes * 2) {
        return Stored::Bad;
    }
    for (char& c : text) {
        if (c >= 'A' && c <= 'F') {
            // Upper-case digits are accepted but folded, so the same identifier compares equal
            // however the file spells it.
            c = static_cast<char>(c - 'A' + 'a');
        } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return Stored::Bad;
        }
    }
    // The caller's id is touched only on success.
    id = text;
    return Stored::Valid;
}

// Makes a newly published file name survive a power loss; syncing the file covers its contents,
// not its folder entry. This is best effort: a failure is ignored because the file is already
// usable.
void SyncFolder(const std::string& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

enum class Written { Yes, Exists, Failed };

// Writes the identifier to a private temporary file, then publishes it under its name in
// one step. A hard link does not replace a file another copy of the game made meanwhile
// (then that one wins); file systems without links fall back to a rename.
Written CreateId(const std::string& folder, const std::string& path, const std::string& id,
                 std::string& why) {
    std::string temp = folder + "device-id.tmp-XXXXXX";
    // mkstemp writes the chosen name over the X's in place, so temp holds the real name
    // afterwards. It lies in the same folder as the target because neither link nor rename works
    // across file systems.
    const int fd = mkstemp(temp.data());  // mode 0600
    if (fd < 0) {
        why = std::strerror(errno);
        return Written::Failed;
    }
    fchmod(fd, S_IRUSR | S_IWUSR);
    bool ok = true;
    size_t done = 0;
    while (ok && done < id.size()) {
        const ssize_t n = write(fd, id.data() + done, id.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && errno != EINTR) {
            ok = false;
        }
    }
    // The contents must reach the disk before the name is published, or a power loss could leave a
    // "device-id" that is empty or cut short.
    ok = ok && fsync(fd) == 0;
    if (!ok) {
        why = std::strerror(errno);
    }
    // close runs whatever happened before, but its error is reported only if nothing failed
    // earlier, so why keeps the first cause.
    if (close(fd) != 0 && ok) {
        why = std::strerror(errno);
        ok = false;
    }
    if (!ok) {
        unlink(temp.c_str());
        return Written::Failed;
    }
    Written result = Written::Yes;
    if (link(temp.c_str(), path.c_str()) != 0) {
        // Saved at once, since later calls may change errno.
        const int err = errno;
        if (err == EEXIST) {
            result = Written::Exists;
        } else if (err == EPERM || err == EOPNOTSUPP || err == EMLINK || err == ENOSYS) {
            if (rename(temp.c_str(), path.c_str()) != 0) {
                why = std::strerror(errno);
                result = Written::Failed;
            }
        } else {
            why = std::strerror(err);
            result = Written::Failed;
        }
    }
    // After a link this removes the second name of the same file. After a successful rename the
    // temporary name is already gone, and the failed unlink does no harm.
    unlink(temp.c_str());
    if (result == Written::Yes) {
        SyncFolder(folder);
    }
    return result;
}

// Only the text is folded to lower case, and only for ASCII letters, so the prefix must be given
// in lower case.
bool StartsWithNoCase(const std::string& text, const char* prefix) {
    const size_t n = std::strlen(prefix);
    if (text.size() < n) {
        return false;
    }
    for (size_t i = 0; i < n; ++i) {
        const char c = text[i];
        const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        if (lower != prefix[i]) {
            return false;
        }
    }
    return true;
}

// Only a plain web address may reach the browser: no other scheme (file:, javascript:,
// a custom handler), no host-less address, and only printable ASCII, so nothing in it can
// be read as a second argument or an option.
bool IsWebUrl(const std::string& url, std::string& why) {
    size_t rest = 0;
    if (StartsWithNoCase(url, "https://")) {
        rest = 8;
    } else if (StartsWithNoCase(url, "http://")) {
        rest = 7;
    } else {
        why = "not an http or https address";
        return false;
    }
    if (url.size() > kMaxUrlLength) {
        why = "address too long";
        return false;
    }
    for (char ch : url) {
        const auto c = static_cast<unsigned char>(ch);
        if (c <= 0x20 || c >= 0x7F) {
            why = "address holds a space, a control or a non-ASCII character";
            return false;
        }
    }
    const size_t hostEnd = url.find_first_of("/?#", rest);
    if ((hostEnd == std::string::npos ? url.size() : hostEnd) == rest) {
        why = "address without a host";
        return false;
    }
    return true;
}

#ifdef __EMSCRIPTEN__
// In a browser the address opens in a new tab, cut off from the game's page. With
// "noopener" the browser answers nothing either way (a blocked pop-up included), so there is
// nothing to check.
bool Launch(const std::string& url, std::string& why) {
    EM_ASM({ window.open(UTF8ToString($0), '_blank', 'noopener,noreferrer'); }, url.c_str());
    why.clear();
    return true;
}
#else
// Runs xdg-open on the address without a shell. The child forks again and exits at once,
// so the opener is adopted by init and never lingers as a zombie of the game; a
// close-on-exec pipe carries back the error of a failed exec.
bool Launch(const std::string& url, std::string& why) {
    int pipeFds[2];
    // Close-on-exec is what signals success: when exec works the kernel closes the write end and
    // the parent reads end of file.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        why = std::strerror(errno);
        return false;
    }
    char program[] = "xdg-open";
    // The arguments and the descriptor limit are prepared before the fork, because allocating
    // memory in the child could wait forever on a lock another thread held.
    std::string arg = url;
    char* argv[] = {program, arg.data(), nullptr};
    const long maxFd = sysconf(_SC_OPEN_MAX);

    const pid_t child = fork();
    if (child < 0) {
        why = std::strerror(errno);
        close(pipeFds[0]);
        close(pipeFds[1]);
        return false;
    }
    if (child == 0) {
        // Only async-signal-safe calls from here on: other threads (audio, HTTP) may hold locks.
        const pid_t grandchild = fork();
        // This is the first child, which leaves in both cases. If the second fork failed it sends
        // the error first, as no grandchild exists to do so.
        if (grandchild != 0) {
            if (grandchild < 0) {
                const int err = errno;
                (void)!write(pipeFds[1], &err, sizeof err);
            }
            _exit(0);
        }
        // A session of its own detaches the opener from the game's terminal, so Ctrl+C there does
        // not end the browser.
        setsid();
        sigset_t none;
        // Blocked and ignored signals are inherited through exec, so the mask is emptied and these
        // two are set back to default for the opener.
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        sigaction(SIGPIPE, &dfl, nullptr);
        sigaction(SIGCHLD, &dfl, nullptr);
        const int devNull = open("/dev/null", O_RDWR);
        if (devNull >= 0) {
            dup2(devNull, STDIN_FILENO);
            dup2(devNull, STDOUT_FILENO);
            // If a standard descriptor was closed, open may have returned that very slot, which
            // must then stay open.
            if (devNull > STDERR_FILENO) {
                close(devNull);
            }
        }
        // The game's files and sockets must not leak into the browser.
        if (close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
            // Used when close_range is refused, as on older kernels. The pipe's write end is
            // spared so a failed exec can still be reported; it closes itself on a successful one.
            for (long fd = 3; fd < maxFd; ++fd) {
                if (fd != pipeFds[1]) {
                    close(static_cast<int>(fd));
                }
            }
        }
        execvp(program, argv);
        const int err = errno;
        (void)!write(pipeFds[1], &err, sizeof err);
        _exit(127);
    }

    // The parent must drop its own write end, or the read below would never see end of file.
    close(pipeFds[1]);
    int status = 0;
    // Reaps the first child, which exits right after its fork, so the wait is short.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int childError = 0;
    ssize_t n;
    while ((n = read(pipeFds[0], &childError, sizeof childError)) < 0 && errno == EINTR) {
    }
    close(pipeFds[0]);
    // A whole int means a fork or exec failed and holds its errno; zero bytes mean exec succeeded.
    // Success says only that xdg-open started, not that a page appeared.
    if (n == static_cast<ssize_t>(sizeof childError)) {
        why = std::string("cannot run xdg-open: ") + std::strerror(childError);
        return false;
    }
    return true;
}
#endif

}  // namespace

// Returns the cached identifier, else reads the stored one, else creates it. If CreateId finds
// that another process published first, the next pass reads that file, so both copies end up with
// the same identifier.
std::string Device::DeviceId() {
    DeviceState& s = State();
    if (!s.id.empty()) {
        return s.id;
    }
    const std::string folder = Folder();
    const std::string path = folder + "device-id";
    // The result is not checked: if the folder is missing, CreateId fails and supplies the reason
    // for the message.
    DataPaths::EnsureDir(folder);
    // This reason stands only if every pass ends in Exists, as CreateId leaves why unchanged then.
    std::string why = "another process keeps replacing it";
    // A second pass only happens when another copy of the game created the file first.
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::string id;
        const Stored stored = ReadId(path, id);
        if (stored == Stored::Valid) {
            s.id = id;
            return s.id;
        }
        if (stored == Stored::Bad) {
            const std::string aside = path + ".bad";
            // The name has to be free before CreateId runs, because its hard link fails with
            // EEXIST on a name already taken.
            if (rename(path.c_str(), aside.c_str()) == 0) {
                std::fprintf(stderr, "device: %s was not a device identifier; kept as %s\n", path.c_str(),
                             aside.c_str());
            } else {
                why = std::string("cannot move the bad file aside: ") + std::strerror(errno);
                break;
            }
        }
        id = NewId();
        const Written written = CreateId(folder, path, id, why);
        if (written == Written::Yes) {
            s.id = id;
            return s.id;
        }
        if (written == Written::Failed) {
            break;
        }
    }
    // Without a stored identifier the game still runs, but it will be a new device next time.
    s.id = NewId();
    std::fprintf(stderr,
                 "device: cannot store the device identifier in %s (%s); it changes on the next start\n",
                 path.c_str(), why.c_str());
    return s.id;
}

void Device::SetDataFolder(std::string folder) {
    DeviceState& s = State();
    if (folder != s.folder) {
        s.folder = std::move(folder);
        // The cached identifier belongs to the old folder; clearing it makes the next DeviceId
        // call look in the new one. Setting the same folder again keeps it.
        s.id.clear();
    }
}

std::string Device::ApplicationId() {
    return State().applicationId;
}

void Device::SetApplicationId(std::string id) {
    State().applicationId = std::move(id);
}

bool Device::IsPhone() {
    return State().phone;
}

bool Device::IsTablet() {
    return State().tablet;
}

void Device::SetPhone(bool phone) {
    State().phone = phone;
}

void Device::SetTablet(bool tablet) {
    State().tablet = tablet;
}

double Device::NowUtc() {
    if (State().clockOverride) {
        return *State().clockOverride;
    }
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration<double>(now).count();
}

double Device::NowLocal() {
    const double utc = NowUtc();
    // floor rather than a plain cast, which would round instants before 1970 toward zero: -0.5
    // belongs to second -1. The fraction is kept in the result, so 1000.75 in a zone one hour
    // ahead gives 4600.75.
    const time_t whole = static_cast<time_t>(std::floor(utc));
    tzset();  // localtime_r alone does not notice a change of TZ
    tm local{};
    if (!localtime_r(&whole, &local)) {
        return utc;
    }
    return utc + static_cast<double>(local.tm_gmtoff);
}

void Device::SetClockOverride(std::optional<double> utcSeconds) {
    State().clockOverride = utcSeconds;
}

bool Device::OpenUrl(const std::string& url) {
    std::string why;
    // Checked before the headless branch, so tests see the same refusals as a real run.
    if (!IsWebUrl(url, why)) {
        std::fprintf(stderr, "device: refused to open \"%s\": %s\n", Printable(url).c_str(), why.c_str());
        return false;
    }
    DeviceState& s = State();
    if (s.headless) {
        s.openedUrls.push_back(url);
        return true;
    }
    if (!Launch(url, why)) {
        std::fprintf(stderr, "device: cannot open %s in the browser (%s)\n", url.c_str(), why.c_str());
        return false;
    }
    return true;
}

void Device::SetHeadless(bool headless) {
    State().headless = headless;
}

bool Device::IsHeadless() {
    return State().headless;
}

const std::vector<std::string>& Device::OpenedUrls() {
    return State().openedUrls;
}

void Device::Quit() {
    DeviceState& s = State();
    // The guard is asked on every call. A refusal only sets the flag; nothing retries by itself,
    // so the guard's owner has to call Quit again or remove the guard.
    if (s.quitGuard && !s.quitGuard()) {
        s.quitDeferred = true;
        return;
    }
    s.quitDeferred = false;
    if (Engine* e = Engine::Current()) {
        e->Quit();
    }
}

void Device::SetQuitGuard(std::function<bool()> mayQuit) {
    DeviceState& s = State();
    s.quitGuard = std::move(mayQuit);
    // Only removing the guard releases a waiting quit; swapping in another guard leaves it
    // waiting. The guard is already empty here, so the Quit below cannot be refused.
    if (!s.quitGuard && s.quitDeferred) {
        // Its owner went away with a quit still waiting: it goes through now.
        Quit();
    }
}

bool Device::QuitDeferred() {
    return State().quitDeferred;
}

void Device::SetTargetFrameRate(int framesPerSecond) {
    const int rate = framesPerSecond > 0 ? framesPerSecond : 60;
    State().frameRate = rate;
    if (Engine* e = Engine::Current()) {
        // Other clocks fail the cast and keep their pace, though TargetFrameRate still reports the
        // rate asked for.
        if (auto* real = dynamic_cast<RealClock*>(&e->GetClock())) {
            real->SetFrameRate(rate);
        }
    }
}

int Device::TargetFrameRate() {
    return State().frameRate;
}

void Device::SetScreenSleep(bool allowed) {
    State().screenSleep = allowed;
    // Without SDL video only the wish is stored; it is not applied later by itself.
    if (SDL_WasInit(SDL_INIT_VIDEO)) {
        if (allowed) {
            SDL_EnableScreenSaver();
        } else {
            SDL_DisableScreenSaver();
        }
    }
}

bool Device::ScreenSleepAllowed() {
    return State().screenSleep;
}

void Device::SetFullScreen(bool on) {
    DeviceState& s = State();
    s.fullScreen = on;
    if (s.fullScreenHandler) {
        s.fullScreenHandler(on);
    }
}

bool Device::IsFullScreen() {
    return State().fullScreen;
}

// Only stores the handler. A wish made earlier is not replayed, so the window's owner reads
// IsFullScreen for it.
void Device::SetFullScreenHandler(std::function<void(bool)> handler) {
    State().fullScreenHandler = std::move(handler);
}

void Device::ResetForTests() {
    State() = DeviceState{};
}

}  // namespace nl
