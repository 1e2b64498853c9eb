/*
 * Closes a held descriptor, if there is one, on destruction and before a move assignment replaces
 * it.
 */
#include "server/FileDescriptor.h"

#include <unistd.h>

namespace nl {

FileDescriptor::~FileDescriptor() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    // Self-assignment must not close the descriptor being kept.
    if (this != &other) {
        if (fd_ >= 0) {
            close(fd_);
        }
        fd_ = other.Release();
    }
    return *this;
}

}  // namespace nl
