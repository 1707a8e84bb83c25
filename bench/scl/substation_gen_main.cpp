// scl_substation_gen IED_COUNT OUT: writes a synthetic substation SCD.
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
