#include "cli_options.h"

#include <cstdlib>

#include "common/common_version.h"
#include "front/front_address.h"
#include "front/front_strings.h"
#include "mc/mc_client.h"

namespace {

const char kUsage[] =
    "Usage: scoutcam-cli COMMAND [OPTIONS]\n"
    "\n"
    "Finds IP cameras and network video transmitters and configures one device.\n"
    "\n"
    "Commands:\n"
    "  search                       Auto Search: probe through every network interface\n"
    "  search --range FIRST LAST    probe every address from FIRST to LAST (at most 257)\n"
    "  search --address A           probe the one address A; ends once it has answered\n"
    "  set-address DEVICE --ip IP [--mask MASK] [--gateway GW]\n"
    "                               change a device's IP address, subnet mask and default\n"
    "                               gateway. Without --mask: the mask of the interface\n"
    "                               the device answered on when IP lies in its subnet,\n"
    "                               else the one of the address class (said on standard\n"
    "                               error). The gateway defaults to none (0.0.0.0). The\n"
    "                               admin password is read from a prompt or standard\n"
    "                               input. Prints the address, mask and gateway set.\n"
    "  restore-password DEVICE      restore a device's default password; the serial code\n"
    "                               is read from a prompt or standard input\n"
    "  watch [--json] [--probe-every SECONDS]\n"
    "                               an Auto Search, then one line per event until\n"
    "                               interrupted (Ctrl+C, SIGINT or SIGTERM; status 0):\n"
    "                               answer (a device answered a probe), hello (a device\n"
    "                               announced itself: it joined or came back), bye (a\n"
    "                               listed device said it leaves), moved (a listed device\n"
    "                               answered or announced itself at another address); each\n"
    "                               with the time and the device's fields. --probe-every\n"
    "                               repeats the Auto Search (1 to 86400 s) for devices\n"
    "                               that never announce themselves. Announcements are\n"
    "                               heard on UDP port 3702, shared with other discovery\n"
    "                               services; where another program holds it for itself,\n"
    "                               watch says so once and shows answers only\n"
    "  plan --start IP [--mask MASK] [--gateway GW] [--only-conflicts | --only-unreachable]\n"
    "                               Auto Search, then print a plan as CSV (serial, mac,\n"
    "                               current, ip, mask, gateway) that gives each device found\n"
    "                               the next free address from IP on, in address order: an\n"
    "                               address is free unless a device that keeps its address\n"
    "                               uses it, it is this computer's, the gateway, or the\n"
    "                               network or broadcast address of the mask. Only the\n"
    "                               devices in an IP conflict, or only those outside this\n"
    "                               computer's networks, with the options. Without --mask:\n"
    "                               the mask of this computer's network that holds IP, else\n"
    "                               that of its class. Sends no configuration request\n"
    "  apply PLAN.csv               Auto Search, match each row of the plan (a header, then\n"
    "                               columns mac and/or serial, ip, mask, gateway; the MAC in\n"
    "                               any form) to one device found, check the plan, read the\n"
    "                               admin password once (prompt or standard input) and change\n"
    "                               the addresses by broadcast through the interface each\n"
    "                               device answered on, at most 16 at once, each waiting up\n"
    "                               to 10 s. Prints one result per row (table, --json or\n"
    "                               --csv); progress on standard error when it is a terminal.\n"
    "                               Rows that match no device or several are not sent. A\n"
    "                               plan that gives one address to two devices, or an address\n"
    "                               a device outside the plan keeps, or that fails the address\n"
    "                               checks, is refused with one line per problem\n"
    "\n"
    "DEVICE is one of:\n"
    "  --device IP                  the device that answers from IP (to a probe to IP and\n"
    "                               to the probes through every interface); the request\n"
    "                               goes to IP by unicast. When several devices answer from\n"
    "                               IP (an IP conflict), the command names them and sends\n"
    "                               nothing: name one with --serial and --mac\n"
    "  --device IP --serial SERIAL --mac MAC\n"
    "                               the device with this serial number and MAC (in any\n"
    "                               form, as below) that answers from IP; when other\n"
    "                               devices use IP too, the request goes by broadcast\n"
    "                               through the interface its answer came in on, never by\n"
    "                               unicast to IP\n"
    "  --serial SERIAL --mac MAC [--to IP]\n"
    "                               the device with this serial number and MAC, the MAC\n"
    "                               as any output shows it (00-1B-EB-01-00-02,\n"
    "                               00:1b:eb:01:00:02, 001BEB010002; any case). A search\n"
    "                               through every interface (or of IP) finds it and ends\n"
    "                               when it answers; the request carries the MAC text as\n"
    "                               the device sent it and goes by broadcast through\n"
    "                               every interface, or by unicast to IP\n"
    "\n"
    "Options:\n"
    "  --window MS                  search window in milliseconds (default 3000); also\n"
    "                               the longest search for the DEVICE of a command\n"
    "  --repeat N                   search: send each probe N times (1 to 5, default 1), the\n"
    "                               copies 50 to 500 ms apart within the first 1.75 s, for\n"
    "                               links that lose datagrams\n"
    "  --json                       search and apply output as JSON; watch: one JSON\n"
    "                               object a line\n"
    "  --csv                        search and apply output as CSV\n"
    "  -h, --help                   show this text and exit\n"
    "  --version                    show the version and exit\n"
    "\n"
    "search shows each device with the interface its answer came in on and the local\n"
    "address there (table: Interface; JSON: interface, localAddress; CSV: Interface,\n"
    "Local address; CSV also the MAC text as the device sent it, MAC as sent), and marks\n"
    "(table: Notes; JSON: conflict, reachable; CSV: IP conflict, Reachable) a device\n"
    "whose address other devices use too (an IP conflict), and after an Auto Search one\n"
    "whose address is in none of the networks of that interface: it is reached by\n"
    "broadcast only, until its address is changed (set-address by --serial and --mac).\n"
    "The rows are in the order of their IP addresses.\n"
    "\n"
    "Passwords and serial codes are never taken from the command line. On a terminal\n"
    "they are asked for without echo; otherwise the first line of standard input is used.\n"
    "\n"
    "Exit status:\n"
    "  0  search finished, watch interrupted, or the device answered \"Succeed\"\n"
    "  1  the device did not confirm (refusal, failure or timeout); the text is printed\n"
    "  2  invalid arguments or input\n"
    "  3  no device answered from the --device address, or several did; or none with\n"
    "     the --serial and --mac given\n"
    "  4  the discovery client could not start (it could bind no UDP port)\n"
    "  apply: 0 every row of the plan succeeded; 1 any did not (refused, no answer, not\n"
    "  sent); 2 the plan was refused and nothing was sent. plan: 3 no device to plan\n"
    "\n"
    "Files:\n"
    "  $TMPDIR/scoutcam.log         the log; without TMPDIR in $XDG_RUNTIME_DIR, else in\n"
    "                               /tmp/scoutcam-<uid> (a private folder),\n"
    "                               emptied at each start and beyond 2 MiB\n";

const char kVersion[] = "scoutcam-cli " SCOUTCAM_VERSION "\n";

const int kMaxWindowMs = 600000;
const int kMaxProbeEverySeconds = 86400;

// Reads the value of an option, advancing *pIndex past it.
bool TakeValue(int argc, const char* const* argv, int* pIndex, std::string* pValue,
               std::string* pError) {
    const char* pName = argv[*pIndex];
    if (*pIndex + 1 >= argc) {
        *pError = std::string("option ") + pName + " needs a value";
        return false;
    }
    *pIndex += 1;
    *pValue = argv[*pIndex];
    return true;
}

bool TakeAddress(int argc, const char* const* argv, int* pIndex, uint32_t* pAddress,
                 std::string* pError) {
    const char* pName = argv[*pIndex];
    std::string value;
    if (!TakeValue(argc, argv, pIndex, &value, pError)) {
        return false;
    }
    if (!ParseIpv4(value, pAddress)) {
        *pError = std::string("option ") + pName + ": not an IPv4 address: " + value;
        return false;
    }
    return true;
}

// A decimal number of at most nine digits in [1, max].
bool ParseCount(const std::string& text, int max, int* pValue) {
    if (text.empty() || text.size() > 9) {
        return false;
    }
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    const long value = std::strtol(text.c_str(), nullptr, 10);
    if (value < 1 || value > max) {
        return false;
    }
    *pValue = static_cast<int>(value);
    return true;
}

// Checks of the Network Segment dialog, for --address too.
bool CheckSearchRange(const CliOptions& options, std::string* pError) {
    const int refusal = CheckRange(options.first, options.last);
    if (refusal != 0) {
        *pError = LoadResText(refusal);
        return false;
    }
    return true;
}

// Checks of the Edit Network Address dialog. Without --mask, the mask and the gateway are
// checked once the mask is chosen for the device.
bool CheckSetAddress(const CliOptions& options, std::string* pError) {
    const int refusal = options.maskGiven
                            ? CheckNewAddress(options.newIp, options.newMask, options.newGateway)
                            : CheckNewAddress(options.newIp, DefaultMaskOf(options.newIp), 0);
    if (refusal != 0) {
        *pError = LoadResText(refusal);
        return false;
    }
    return true;
}

// The first address of a plan, with its mask and gateway when --mask is given (else once the
// mask is chosen).
bool CheckPlanStart(const CliOptions& options, std::string* pError) {
    const int refusal =
        options.maskGiven ? CheckNewAddress(options.planStart, options.newMask, options.newGateway)
                          : CheckNewAddress(options.planStart, DefaultMaskOf(options.planStart), 0);
    if (refusal != 0) {
        *pError = "--start: " + std::string(LoadResText(refusal));
        return false;
    }
    return true;
}

struct Seen {
    bool start = false;
    bool only = false;
    bool gateway = false;
    bool range = false;
    bool address = false;
    bool device = false;
    bool serial = false;
    bool mac = false;
    bool to = false;
    bool ip = false;
    bool format = false;
    bool repeat = false;
    bool probeEvery = false;
};

// plan and apply take their own options, and --window; apply --json and --csv too.
bool CheckPlanCombination(const CliOptions& options, const Seen& seen, std::string* pError) {
    const bool plan = options.command == CMD_PLAN;
    const bool apply = options.command == CMD_APPLY;
    const bool other = seen.range || seen.address || seen.device || seen.serial || seen.mac ||
                       seen.to || seen.ip || seen.repeat || seen.probeEvery;
    if (!plan && !apply) {
        if (seen.start || seen.only || !options.planFile.empty()) {
            *pError = "--start, --only-conflicts and --only-unreachable belong to plan";
            return false;
        }
        return true;
    }
    if (plan && (other || seen.format)) {
        *pError =
            "plan takes only --start, --mask, --gateway, --only-conflicts, "
            "--only-unreachable and --window";
        return false;
    }
    if (apply && (other || seen.start || seen.only || options.maskGiven || seen.gateway)) {
        *pError = "apply takes only the plan file, --window, --json and --csv";
        return false;
    }
    if (plan && !seen.start) {
        *pError = "plan needs --start";
        return false;
    }
    if (apply && options.planFile.empty()) {
        *pError = "apply needs the plan file";
        return false;
    }
    return true;
}

bool CheckCombination(const CliOptions& options, const Seen& seen, std::string* pError) {
    if (!CheckPlanCombination(options, seen, pError)) {
        return false;
    }
    if (options.command == CMD_PLAN || options.command == CMD_APPLY) {
        return true;
    }
    const bool configure =
        options.command == CMD_SET_ADDRESS || options.command == CMD_RESTORE_PASSWORD;
    if (options.command == CMD_WATCH &&
        (seen.range || seen.address || seen.device || seen.serial || seen.mac || seen.to ||
         seen.ip || options.maskGiven || seen.repeat || options.format == FORMAT_CSV)) {
        *pError = "watch takes only --json, --probe-every and --window";
        return false;
    }
    if (options.command != CMD_WATCH && seen.probeEvery) {
        *pError = "--probe-every belongs to watch";
        return false;
    }
    if (options.command == CMD_SEARCH &&
        (seen.device || seen.serial || seen.mac || seen.to || seen.ip || options.maskGiven)) {
        *pError = "search takes only --range, --address, --window, --repeat, --json and --csv";
        return false;
    }
    if (configure && (seen.range || seen.address || seen.repeat || seen.format)) {
        *pError = "--range, --address, --repeat, --json and --csv belong to search";
        return false;
    }
    if (seen.range && seen.address) {
        *pError = "give either --range or --address";
        return false;
    }
    if (options.command == CMD_RESTORE_PASSWORD && (seen.ip || options.maskGiven)) {
        *pError = "--ip, --mask and --gateway belong to set-address";
        return false;
    }
    if (!configure) {
        return true;
    }
    if (seen.device && seen.to) {
        *pError = "give either --device or --to";
        return false;
    }
    if (seen.serial != seen.mac || !(seen.device || seen.serial)) {
        *pError = "name the device with --device IP, or with --serial and --mac";
        return false;
    }
    if (options.command == CMD_SET_ADDRESS && !seen.ip) {
        *pError = "set-address needs --ip";
        return false;
    }
    return true;
}

int ParseArguments(int argc, const char* const* argv, CliOptions* pOptions, std::string* pError) {
    CliOptions options;
    Seen seen;
    bool haveCommand = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        std::string value;
        if (arg == "-h" || arg == "--help") {
            pOptions->command = CMD_HELP;
            return 0;
        } else if (arg == "--version") {
            pOptions->command = CMD_VERSION;
            return 0;
        } else if (!haveCommand && arg == "search") {
            options.command = CMD_SEARCH;
            haveCommand = true;
        } else if (!haveCommand && arg == "set-address") {
            options.command = CMD_SET_ADDRESS;
            haveCommand = true;
        } else if (!haveCommand && arg == "restore-password") {
            options.command = CMD_RESTORE_PASSWORD;
            haveCommand = true;
        } else if (!haveCommand && arg == "watch") {
            options.command = CMD_WATCH;
            haveCommand = true;
        } else if (arg == "--probe-every") {
            if (!TakeValue(argc, argv, &i, &value, pError)) {
                return EXIT_USAGE;
            }
            if (!ParseCount(value, kMaxProbeEverySeconds, &options.probeEverySeconds)) {
                *pError = "--probe-every: not a number of seconds from 1 to 86400: " + value;
                return EXIT_USAGE;
            }
            seen.probeEvery = true;
        } else if (!haveCommand && arg == "plan") {
            options.command = CMD_PLAN;
            haveCommand = true;
        } else if (!haveCommand && arg == "apply") {
            options.command = CMD_APPLY;
            haveCommand = true;
        } else if (options.command == CMD_APPLY && options.planFile.empty() && !arg.empty() &&
                   arg[0] != '-') {
            options.planFile = arg;
        } else if (arg == "--start") {
            if (!TakeAddress(argc, argv, &i, &options.planStart, pError)) {
                return EXIT_USAGE;
            }
            seen.start = true;
        } else if (arg == "--only-conflicts" || arg == "--only-unreachable") {
            if (seen.only) {
                *pError = "give either --only-conflicts or --only-unreachable";
                return EXIT_USAGE;
            }
            seen.only = true;
            options.planDevices =
                arg == "--only-conflicts" ? PLAN_ONLY_CONFLICTS : PLAN_ONLY_UNREACHABLE;
        } else if (arg == "--window") {
            if (!TakeValue(argc, argv, &i, &value, pError)) {
                return EXIT_USAGE;
            }
            if (!ParseCount(value, kMaxWindowMs, &options.windowMs)) {
                *pError = "--window: not a number of milliseconds from 1 to 600000: " + value;
                return EXIT_USAGE;
            }
        } else if (arg == "--repeat") {
            if (!TakeValue(argc, argv, &i, &value, pError)) {
                return EXIT_USAGE;
            }
            if (!ParseCount(value, kMaxSearchCopies, &options.repeat)) {
                *pError = "--repeat: not a number of copies from 1 to " +
                          std::to_string(kMaxSearchCopies) + ": " + value;
                return EXIT_USAGE;
            }
            seen.repeat = true;
        } else if (arg == "--json" || arg == "--csv") {
            if (seen.format) {
                *pError = "give at most one of --json and --csv";
                return EXIT_USAGE;
            }
            seen.format = true;
            options.format = arg == "--json" ? FORMAT_JSON : FORMAT_CSV;
        } else if (arg == "--range") {
            if (i + 2 >= argc || argv[i + 1][0] == '-' || argv[i + 2][0] == '-') {
                *pError = "--range needs two addresses, FIRST and LAST (one address: --address)";
                return EXIT_USAGE;
            }
            if (!TakeAddress(argc, argv, &i, &options.first, pError) ||
                !TakeAddress(argc, argv, &i, &options.last, pError)) {
                return EXIT_USAGE;
            }
            seen.range = true;
            options.searchMode = SEARCH_RANGE;
        } else if (arg == "--address") {
            if (!TakeAddress(argc, argv, &i, &options.first, pError)) {
                return EXIT_USAGE;
            }
            options.last = options.first;
            seen.address = true;
            options.searchMode = SEARCH_ADDRESS;
        } else if (arg == "--device") {
            if (!TakeAddress(argc, argv, &i, &options.deviceAddr, pError)) {
                return EXIT_USAGE;
            }
            seen.device = true;
            options.byAddress = true;
        } else if (arg == "--serial") {
            if (!TakeValue(argc, argv, &i, &options.serialNo, pError)) {
                return EXIT_USAGE;
            }
            seen.serial = true;
        } else if (arg == "--mac") {
            if (!TakeValue(argc, argv, &i, &options.macAddr, pError)) {
                return EXIT_USAGE;
            }
            seen.mac = true;
        } else if (arg == "--to") {
            if (!TakeAddress(argc, argv, &i, &options.toAddr, pError)) {
                return EXIT_USAGE;
            }
            seen.to = true;
        } else if (arg == "--ip") {
            if (!TakeAddress(argc, argv, &i, &options.newIp, pError)) {
                return EXIT_USAGE;
            }
            seen.ip = true;
        } else if (arg == "--mask") {
            if (!TakeAddress(argc, argv, &i, &options.newMask, pError)) {
                return EXIT_USAGE;
            }
            options.maskGiven = true;
        } else if (arg == "--gateway") {
            if (!TakeAddress(argc, argv, &i, &options.newGateway, pError)) {
                return EXIT_USAGE;
            }
            seen.gateway = true;
        } else if (arg == "--password" || arg == "--serial-code") {
            *pError = arg +
                      ": secrets are read from a prompt or standard input, never from "
                      "the command line";
            return EXIT_USAGE;
        } else {
            *pError = haveCommand ? "unknown argument: " + arg : "unknown command: " + arg;
            return EXIT_USAGE;
        }
    }
    if (!haveCommand) {
        *pError = "no command given (search, watch, set-address, restore-password, plan or apply)";
        return EXIT_USAGE;
    }
    if (!CheckCombination(options, seen, pError)) {
        return EXIT_USAGE;
    }
    if (options.command == CMD_SEARCH && options.searchMode != SEARCH_AUTO &&
        !CheckSearchRange(options, pError)) {
        return EXIT_USAGE;
    }
    if (seen.to && options.toAddr == 0) {
        *pError = "--to: 0.0.0.0 is not a device address";
        return EXIT_USAGE;
    }
    if (seen.device && options.deviceAddr == 0) {
        *pError = "--device: 0.0.0.0 is not a device address";
        return EXIT_USAGE;
    }
    if (options.command == CMD_SET_ADDRESS && !CheckSetAddress(options, pError)) {
        return EXIT_USAGE;
    }
    if (options.command == CMD_PLAN && !CheckPlanStart(options, pError)) {
        return EXIT_USAGE;
    }
    *pOptions = options;
    return 0;
}

}  // namespace

// The reason quotes what was typed; its control characters are shown as '?' so that it stays
// one line on the terminal.
int ParseCommandLine(int argc, const char* const* argv, CliOptions* pOptions, std::string* pError) {
    const int rc = ParseArguments(argc, argv, pOptions, pError);
    for (char& c : *pError) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            c = '?';
        }
    }
    return rc;
}

const char* UsageText() {
    return kUsage;
}

const char* VersionText() {
    return kVersion;
}
