// velt-kvx-devsim: a simulated device of the family on loopback, for tests,
// demonstrations and training without hardware. See README.md.
#include <csignal>
#include <filesystem>
#include <iostream>

#include <asio.hpp>

#include "sim_device.hpp"
#include "sim_options.hpp"

int main(int argc, char** argv) {
    using namespace kvx::sim;
    SimOptions options;
    try {
        options = parse_sim_options(std::vector<std::string>(argv + 1, argv + argc));
        if (!std::filesystem::is_directory(options.root))
            throw std::invalid_argument("not a folder: " + options.root.string());
    } catch (const std::exception& e) {
        std::cerr << "velt-kvx-devsim: " << e.what() << "\n" << SIM_USAGE;
        return 2;
    }
    try {
        asio::io_context io;
        SimDevice device(io, options);
        device.start();
        asio::signal_set signals(io, SIGINT, SIGTERM);
        signals.async_wait([&io](std::error_code, int) { io.stop(); });
        // People leave the simulator running for training: a failure in one
        // connection's handler is reported and the others go on.
        for (;;) {
            try {
                io.run();
                break;
            } catch (const std::exception& e) {
                trace(std::string("error: ") + e.what() + " (the simulator goes on)");
            }
        }
    } catch (const std::exception& e) {
        std::cerr << "velt-kvx-devsim: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
