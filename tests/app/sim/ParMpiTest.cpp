// The PAR sheet played as the ranks of an MPI job on this machine, started by OpenMPI's mpirun:
// the same sheet as the process workers make, with and without a confidence target.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/ProgramRun.h"
#include "app/sim/ParMpi.h"
#include "content/BundleFixture.h"

namespace nl {
namespace {

using test::GameBundleBuilder;
using test::ProgramRun;
using test::ReadAll;
using test::RunProgram;
using test::TempDir;
using test::WriteBytes;

const std::string kSim = NINELINES_TEST_BINARY_DIR "/ninelines-sim";
const std::string kMpirun = "/usr/bin/mpirun";

TEST(ParMpiTest, RanksOfAnMpiJobMakeTheSheetOfTheProcessWorkers) {
    if (!ParMpi::Built()) {
        GTEST_SKIP() << "built without MPI: scripts/setup.sh installs libopenmpi-dev";
    }
    ASSERT_EQ(access(kMpirun.c_str(), X_OK), 0) << "mpirun is missing: scripts/setup.sh installs openmpi-bin";
    TempDir dir;
    GameBundleBuilder b;
    b.Avatars({"a1", "a2", "a3", "a4", "a5", "a6", "wild", "scatter", "bonus", "other"});
    b.Data("a1\na2\na3\na4\na5\na6\nWILD\nSCATTER\nBONUS\nOTHER\n");
    const std::string bundle = dir / "ten.zip";
    WriteBytes(bundle, b.Build());
    const std::vector<std::vector<std::string>> cases = {
        {"--spins", "6060", "--tables", "new,later", "--sessions", "3", "--chunk-spins", "1010"},
        // The buyer's table ends at the first chunk whose merge is known to 4 %, whichever rank
        // played the chunks after it.
        {"--ci", "4", "--tables", "buyer", "--sessions", "0", "--chunk-spins", "1000"},
    };
    for (const std::vector<std::string>& c : cases) {
        SCOPED_TRACE(c[1]);
        std::vector<std::string> common = {"--par", "--bundle", bundle, "--seed", "4"};
        common.insert(common.end(), c.begin(), c.end());
        std::vector<std::string> processes = common;
        processes.insert(processes.end(), {"--jobs", "2", "--out", dir / "processes"});
        ProgramRun run = RunProgram(kSim, processes, dir.Path());
        ASSERT_EQ(run.status, 0) << run.err;
        // OpenMPI refuses root unless told twice; several ranks on the cores of this machine.
        // The MPI library keeps allocations to the end of the process, which a sanitizer build's
        // leak check would report as the ranks' own; the ranks' leak check is left to the rest of
        // the suite, which plays the same code without MPI.
        const char* asan = std::getenv("ASAN_OPTIONS");
        std::vector<std::string> job = {
            "OMPI_ALLOW_RUN_AS_ROOT=1",
            "OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1",
            "ASAN_OPTIONS=" + std::string(asan ? asan : "") + (asan && *asan ? ":" : "") + "detect_leaks=0",
            kMpirun,
            "--oversubscribe",
            "-n",
            "4",
            kSim,
            "--mpi"};
        job.insert(job.end(), common.begin(), common.end());
        job.insert(job.end(), {"--out", dir / "ranks"});
        run = RunProgram("/usr/bin/env", job, dir.Path());
        ASSERT_EQ(run.status, 0) << run.err;
        const std::string sheet = ReadAll(dir / "processes/par.json");
        EXPECT_FALSE(sheet.empty());
        EXPECT_TRUE(sheet == ReadAll(dir / "ranks/par.json")) << "the ranks' sheet differs";
    }
}

}  // namespace
}  // namespace nl
