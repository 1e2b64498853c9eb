#pragma once

#include <string>
#include <vector>

namespace nl {

// The PAR sheet's link to an MPI job (`mpirun ... ninelines-sim --par --mpi`): which rank this
// process is among how many, every rank's text gathered on rank 0 in rank order, and rank 0's
// decisions sent to all. Built without an MPI library, Start refuses and says so. One per
// process, started once: the MPI library ends with it.
class ParMpi {
public:
    ParMpi() = default;
    ~ParMpi();
    ParMpi(const ParMpi&) = delete;
    ParMpi& operator=(const ParMpi&) = delete;

    // Whether this program was built with MPI.
    static bool Built();
    // Joins the job; false with the reason.
    bool Start(std::string* error);

    int Rank() const { return rank_; }
    int Size() const { return size_; }
    // Every rank's `mine`, on rank 0 in rank order; empty on the others.
    std::vector<std::string> Gather(const std::string& mine) const;
    // Rank 0's `flags` on every rank (the same count on all).
    void Broadcast(std::vector<int>* flags) const;

private:
    bool started_ = false;
    int rank_ = 0;
    int size_ = 1;
};

}  // namespace nl
