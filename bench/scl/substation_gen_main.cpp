// scl_substation_gen IED_COUNT OUT: writes a synthetic substation SCD.
//
// Whole-process speed of the command-line tool on a large substation, against
// xmllint parsing the same file (run by hand, Release build):
//
//   scl_substation_gen 1150 /tmp/sub60.scd              # about 60 MB, 1150 IEDs
//   /usr/bin/time -v velt-kvx-cli scl info /tmp/sub60.scd
//   /usr/bin/time -v velt-kvx-cli scl save /tmp/sub60.scd /tmp/out.scd
//   /usr/bin/time -v xmllint --noout /tmp/sub60.scd
//
// Take user + system seconds (and elapsed time) of several runs of each, in
// turn (tool, xmllint, tool, ...), and compare the medians of the pairs;
// "Maximum resident set size" is the peak memory. On the shared 2-core
// development machine the ratios move by some 10 % from run to run. Medians of
// 5 to 11 pairs on the 60 MB file (60,287,003 bytes, 57.5 MiB), CPU time /
// elapsed:
//
//                    before          after           xmllint in the same runs
//   scl info         0.31x / 0.31x   0.28x / 0.28x   1.15 s .. 1.44 s CPU
//   scl save         0.65x / 0.67x   0.49x / 0.53x   1.30 s .. 1.61 s CPU
//   peak memory      255 MiB info, 259 MiB save  ->  255 MiB info, 261 MiB save
//                    (4.4x and 4.5x the file; xmllint 989 MiB)
//
// "before" is the engine that walked every IED twice for the Address rewrite
// and once more for the unused-type cleanup; the save's elapsed time includes
// writing and syncing its 81 MB of output.
#include <cstdlib>
#include <iostream>
#include <string>

#include "kvx/core/atomic_file.hpp"
#include "substation_generator.hpp"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: scl_substation_gen IED_COUNT OUT\n";
        return 2;
    }
    kvx::bench::SubstationSpec spec;
    spec.ied_count = std::strtoul(argv[1], nullptr, 10);
    kvx::write_file_atomic(argv[2], kvx::bench::generate_substation(spec));
    return 0;
}
