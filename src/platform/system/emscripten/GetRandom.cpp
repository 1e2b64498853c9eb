// getrandom() for the browser build, whose C library (emscripten 3.1.6) declares it without
// defining it: the browser's secure random source (crypto.getRandomValues, through
// getentropy, at most 256 bytes a call). The device id and the server's secrets read it.
#include <errno.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

extern "C" ssize_t getrandom(void* buffer, size_t length, unsigned) {
    auto* out = static_cast<uint8_t*>(buffer);
    for (size_t at = 0; at < length; at += 256) {
        if (getentropy(out + at, std::min<size_t>(256, length - at)) != 0) {
            errno = EIO;
            return -1;
        }
    }
    return static_cast<ssize_t>(length);
}
