/*
 * Turns the simulator's command line into a SimOptions value. parse_sim_options starts from the
 * defaults of the struct and walks the arguments once, each option overwriting its field, with
 * small converters checking ports, sizes, the serial and the idle time. Bad input surfaces as
 * std::invalid_argument whose text names the option or argument concerned.
 */
#include "sim_options.hpp"

#include <stdexcept>

namespace kvx::sim {

// The values in parentheses repeat the defaults of SimOptions by hand, so a changed default has to
// be changed here as well.
const char* const SIM_USAGE =
    "Usage: velt-kvx-devsim --root DIR [options]\n"
    "  --root DIR               folder holding the device's files (flat)\n"
    "  --bind ADDRESS           address to listen on (127.0.0.1)\n"
    "  --ftp-port N             FTP service (721); 0 picks a free port\n"
    "  --modbus-port N          Modbus/TCP serial read (502); 0 picks a free port\n"
    "  --iec61850-port N        port opened when INIT.CID is active (102)\n"
    "  --iec104-port N          port opened when {prefix}.104 is active (2404)\n"
    "  --dnp3-port N            port opened when {prefix}.DNP is active (20000)\n"
    "  --device-version HEX     device firmware version (0E0D0203)\n"
    "  --comm-unit-version HEX  communication-unit version (0E0D0200)\n"
    "  --ram TEXT               free-RAM figure of the version reply (65536)\n"
    "  --serial HEX             serial number read over Modbus (1A2B)\n"
    "  --reboot-seconds S       how long every port stays closed on reboot (3)\n"
    "  --reboot-reply TEXT      reply to \"STOR reboot.com\" (\"B01 Rebooting\")\n"
    "  --damaged-fs             NLST and GVER fail with a 0xff error until a format\n"
    "  --modbus-exception       answer function 3 with an exception\n"
    "  --modbus-short           answer Modbus reads with 10 bytes only\n"
    "  --idle-seconds S         close an FTP connection silent this long (300)\n"
    "  --max-file-bytes N       refuse a STOR larger than this (67108864)\n"
    "The FTP login is read from VELT_KVX_FTP_USER and VELT_KVX_FTP_PASSWORD.\n";

namespace {
// stoi stops at the first character it cannot use, so the count of used characters is compared
// with the whole text: "80x" uses 2 of 3 and is refused. When stoi throws, port keeps its -1,
// which also refuses an empty text, where both counts are 0. Port 0 passes, as it asks for a free
// port.
int to_port(const std::string& option, const std::string& value) {
    std::size_t used = 0;
    int port = -1;
    try {
        port = std::stoi(value, &used);
    } catch (const std::exception&) {
    }
    if (used != value.size() || port < 0 || port > 65535)
        throw std::invalid_argument(option + ": not a port number: " + value);
    return port;
}

// Works like to_port, with -1 standing for a failed conversion. The test is written as !(value >=
// 0) because stod also accepts "nan", for which value < 0 would be false and let it through.
double to_seconds(const std::string& option, const std::string& text) {
    std::size_t used = 0;
    double value = -1;
    try {
        value = std::stod(text, &used);
    } catch (const std::exception&) {
    }
    if (used != text.size() || !(value >= 0)) throw std::invalid_argument(option + ": not a number of seconds: " + text);
    return value;
}

std::size_t to_size(const std::string& option, const std::string& text) {
    std::size_t used = 0;
    unsigned long long value = 0;
    try {
        value = std::stoull(text, &used);
    } catch (const std::exception&) {
    }
    // stoull does not fail on "-1" but wraps it to the largest value, hence the look at the first
    // character. An empty text leaves value at 0 and is refused before text[0] is read.
    if (used != text.size() || value == 0 || text[0] == '-')
        throw std::invalid_argument(option + ": not a positive number: " + text);
    return static_cast<std::size_t>(value);
}

// The serial number the Modbus register answers: one to four hex digits.
std::string hex_serial(const std::string& option, const std::string& text) {
    // Four digits are at most FFFF, which fits the single 16-bit register. The check also lets the
    // Modbus reply convert the text with std::stoul without handling a failure; the digits are
    // kept as typed.
    const bool hex = !text.empty() && text.size() <= 4 &&
                     text.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
    if (!hex) throw std::invalid_argument(option + ": not one to four hex digits: " + text);
    return text;
}
}  // namespace

SimOptions parse_sim_options(const std::vector<std::string>& args) {
    SimOptions o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the next argument and moves i onto it, so the loop does not read it as an option.
        // It runs only inside the branch that matched, which is why plain switches such as
        // --damaged-fs consume nothing. The reference a still names the option after i has moved,
        // so the converters can put it in their messages.
        const auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) throw std::invalid_argument(a + " needs a value");
            return args[++i];
        };
        if (a == "--root") o.root = value();
        else if (a == "--bind") o.bind_address = value();
        else if (a == "--ftp-port") o.ftp_port = to_port(a, value());
        else if (a == "--modbus-port") o.modbus_port = to_port(a, value());
        else if (a == "--iec61850-port") o.iec61850_port = to_port(a, value());
        else if (a == "--iec104-port") o.iec104_port = to_port(a, value());
        else if (a == "--dnp3-port") o.dnp3_port = to_port(a, value());
        else if (a == "--device-version") o.device_version = value();
        else if (a == "--comm-unit-version") o.comm_unit_version = value();
        else if (a == "--ram") o.ram = value();
        else if (a == "--serial") o.serial_hex = hex_serial(a, value());
        else if (a == "--reboot-seconds") {
            const std::string& v = value();
            try {
                o.reboot_seconds = std::stod(v);
            } catch (const std::exception&) {
                throw std::invalid_argument(a + ": not a number: " + v);
            }
        } else if (a == "--idle-seconds") o.idle_seconds = to_seconds(a, value());
        else if (a == "--max-file-bytes") o.max_file_bytes = to_size(a, value());
        else if (a == "--reboot-reply") o.reboot_reply = value();
        else if (a == "--damaged-fs") o.damaged_fs = true;
        else if (a == "--modbus-exception") o.modbus_exception = true;
        else if (a == "--modbus-short") o.modbus_short = true;
        else throw std::invalid_argument("unknown option " + a);
    }
    // Checked after the loop so that --root may stand anywhere among the options; it is the only
    // one without a default to fall back on.
    if (o.root.empty()) throw std::invalid_argument("--root is required");
    return o;
}

}  // namespace kvx::sim
