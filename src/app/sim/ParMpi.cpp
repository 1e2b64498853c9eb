// The MPI calls of the PAR sheet's cluster runs, in one place; without the library (the build did
// not find it) every run is refused with the reason.
#include "app/sim/ParMpi.h"

#ifdef NINELINES_MPI
#include <mpi.h>
#endif

namespace nl {

#ifdef NINELINES_MPI

bool ParMpi::Built() {
    return true;
}

// Finalizes only what Start itself initialized; an MPI session that was already running is left to
// its owner.
ParMpi::~ParMpi() {
    if (started_) {
        MPI_Finalize();
    }
}

bool ParMpi::Start(std::string* error) {
    int ready = 0;
    MPI_Initialized(&ready);
    if (!ready && MPI_Init(nullptr, nullptr) != MPI_SUCCESS) {
        *error = "MPI did not start";
        return false;
    }
    // Stays false when MPI was running before this call, which keeps the destructor from ending
    // it.
    started_ = !ready;
    MPI_Comm_rank(MPI_COMM_WORLD, &rank_);
    MPI_Comm_size(MPI_COMM_WORLD, &size_);
    return true;
}

// A collective call: every rank must make it, or the others wait. The lengths travel first,
// because rank 0 needs them to size the buffer and place each text.
std::vector<std::string> ParMpi::Gather(const std::string& mine) const {
    int length = static_cast<int>(mine.size());
    std::vector<int> lengths(rank_ == 0 ? static_cast<size_t>(size_) : 0);
    MPI_Gather(&length, 1, MPI_INT, lengths.data(), 1, MPI_INT, 0, MPI_COMM_WORLD);
    std::vector<int> offsets(lengths.size());
    std::string all;
    if (rank_ == 0) {
        int total = 0;
        for (size_t i = 0; i < lengths.size(); ++i) {
            // Texts lie back to back: lengths 3, 0 and 2 give offsets 0, 3 and 3 and a total of 5.
            offsets[i] = total;
            total += lengths[i];
        }
        all.resize(static_cast<size_t>(total));
    }
    MPI_Gatherv(mine.data(), length, MPI_CHAR, all.data(), lengths.data(), offsets.data(), MPI_CHAR, 0,
                MPI_COMM_WORLD);
    std::vector<std::string> texts;
    // On ranks other than 0 `lengths` is empty, so the result is too.
    for (size_t i = 0; i < lengths.size(); ++i) {
        texts.push_back(all.substr(static_cast<size_t>(offsets[i]), static_cast<size_t>(lengths[i])));
    }
    return texts;
}

void ParMpi::Broadcast(std::vector<int>* flags) const {
    // Every rank has to call this with a vector already sized alike, since the count itself is not
    // sent.
    MPI_Bcast(flags->data(), static_cast<int>(flags->size()), MPI_INT, 0, MPI_COMM_WORLD);
}

#else

bool ParMpi::Built() {
    return false;
}

ParMpi::~ParMpi() = default;

bool ParMpi::Start(std::string* error) {
    *error = "this ninelines-sim was built without MPI (install libopenmpi-dev and build again)";
    return false;
}

// Behaves as a job of one rank, whose gathered list is its own text.
std::vector<std::string> ParMpi::Gather(const std::string& mine) const {
    return {mine};
}

void ParMpi::Broadcast(std::vector<int>*) const {}

#endif

}  // namespace nl
