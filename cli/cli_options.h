#pragma once

// Command line of scoutcam-cli: what to do, parsed and checked before any packet leaves.

#include <cstdint>
#include <string>
#include <vector>

#include "front/front_plan.h"

enum CliCommand {
    CMD_HELP,
    CMD_VERSION,
    CMD_SEARCH,
    CMD_SET_ADDRESS,
    CMD_RESTORE_PASSWORD,
    CMD_PLAN,
    CMD_APPLY,
    CMD_WATCH,
};
enum CliFormat { FORMAT_TABLE, FORMAT_JSON, FORMAT_CSV };
enum CliSearchMode { SEARCH_AUTO, SEARCH_RANGE, SEARCH_ADDRESS };
// The devices that plan gives new addresses.
enum CliPlanDevices { PLAN_ALL_DEVICES, PLAN_ONLY_CONFLICTS, PLAN_ONLY_UNREACHABLE };

// Exit statuses, as --help lists them.
enum CliExit {
    EXIT_OK = 0,
    EXIT_NOT_CONFIRMED = 1,
    EXIT_USAGE = 2,
    EXIT_NO_DEVICE = 3,
    EXIT_CLIENT = 4,
};

struct CliOptions {
    CliCommand command = CMD_HELP;
    CliFormat format = FORMAT_TABLE;
    int windowMs = 3000;
    int repeat = 1;             // search: copies of each probe
    int probeEverySeconds = 0;  // watch: the Auto Search again this often; 0: once

    // search; addresses in host byte order
    CliSearchMode searchMode = SEARCH_AUTO;
    uint32_t first = 0;
    uint32_t last = 0;

    // target of a configuration command: either a device found at deviceAddr, or one named
    // by serial number and MAC (in any form the outputs show), found by a search of toAddr
    // (0: through every interface) and reached there (0: broadcast on every interface)
    bool byAddress = false;
    uint32_t deviceAddr = 0;
    std::string serialNo;
    std::string macAddr;
    uint32_t toAddr = 0;

    // set-address, host byte order; without --mask the mask is chosen for the device found
    uint32_t newIp = 0;
    bool maskGiven = false;
    uint32_t newMask = 0;
    uint32_t newGateway = 0;

    // plan: the first address (host byte order) and the devices it gives one (the mask and
    // the gateway above); apply: the plan file
    uint32_t planStart = 0;
    CliPlanDevices planDevices = PLAN_ALL_DEVICES;
    std::string planFile;
    // apply: the rows of the plan file, read before the password is asked for
    std::vector<PlanRow> planRows;
};

// 0 with *pOptions filled, or EXIT_USAGE with a one-line reason in *pError.
int ParseCommandLine(int argc, const char* const* argv, CliOptions* pOptions, std::string* pError);

const char* UsageText();

// "scoutcam-cli <version>" and a line feed.
const char* VersionText();
