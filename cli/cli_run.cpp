#include "cli_run.h"

#include <chrono>
#include <functional>
#include <iostream>
#include <optional>
#include <thread>
#include <vector>

#include "cli_console.h"
#include "cli_output.h"
#include "common/common_error.h"
#include "common/common_log.h"
#include "front/front_address.h"
#include "front/front_marks.h"
#include "front/front_request.h"
#include "front/front_search.h"
#include "front/front_strings.h"

namespace {

const int kReadyTimeoutMs = 5000;

// A secret from the terminal without echo, or else the first line of the input; false when the
// input ends before a character. Read a character at a time straight into the secret's memory.
bool ReadSecret(CliIo& io, const char* pPrompt, CSecretText* pSecret) {
    std::optional<CHiddenInput> hidden;
    if (io.terminal) {
        io.err << pPrompt << std::flush;
        hidden.emplace();
    }
    pSecret->Clear();
    bool got = false;
    for (int c = io.in.get(); c != std::istream::traits_type::eof(); c = io.in.get()) {
        got = true;
        if (c == '\n') {
            break;
        }
        pSecret->Append(static_cast<char>(c));
    }
    hidden.reset();
    if (io.terminal) {
        io.err << "\n";
    }
    if (!pSecret->Empty() && pSecret->View().back() == '\r') {
        pSecret->Shrink(1);
    }
    return got;
}

// Attaches a collector of what the range lists, probes, waits for the window and returns what
// the main window would list.
std::vector<CDiscoveryBean> Collect(IDiscoveryClient* pClient, const SearchRange& range,
                                    int windowMs, const std::function<void()>& probe) {
    CDeviceCollector collector(range);
    pClient->Attach(&collector);
    probe();
    std::this_thread::sleep_for(std::chrono::milliseconds(windowMs));
    pClient->Detach(&collector);
    return collector.Devices();
}

// The search command: an Auto Search, a range or one address.
std::vector<CDiscoveryBean> RunSearch(IDiscoveryClient* pClient, CliSearchMode mode, uint32_t first,
                                      uint32_t last, int windowMs) {
    const SearchRange range{mode != SEARCH_AUTO, first, last};
    return Collect(pClient, range, windowMs, [pClient, range] { SendSearch(pClient, range); });
}

// The devices that answer from an address: a probe to it, and the probes through every
// interface, as a probe to an address that several devices use reaches only the one that
// answers the address resolution first.
std::vector<CDiscoveryBean> DevicesAt(IDiscoveryClient* pClient, uint32_t address, int windowMs) {
    return Collect(pClient, SearchRange{true, address, address}, windowMs, [pClient, address] {
        pClient->Search(address);
        pClient->Search(0);
    });
}

// Said once as a search starts: interfaces whose reverse-path filter drops the answers of
// devices outside their networks.
void WarnReturnPath(IDiscoveryClient* pClient, CliIo& io) {
    for (const std::string& name : pClient->StrictReturnPathInterfaces()) {
        io.err << "scoutcam-cli: " << ReturnPathText(name) << "\n";
    }
}

// The device at the --device address, and where its request goes: by unicast to that
// address, or, when several devices use it, by broadcast through the interface of the answer
// of the one that --serial and --mac name.
int FindDeviceAt(IDiscoveryClient* pClient, const CliOptions& options, CliIo& io,
                 DeviceIdentity* pDevice, RequestTarget* pTarget) {
    WarnReturnPath(pClient, io);
    const std::vector<CDiscoveryBean> devices =
        DevicesAt(pClient, options.deviceAddr, options.windowMs);
    const std::string address = HostToIpText(options.deviceAddr);
    const bool named = !options.serialNo.empty() || !options.macAddr.empty();
    CConflictIndex conflicts;
    std::vector<CDiscoveryBean> chosen;
    for (size_t i = 0; i < devices.size(); ++i) {
        conflicts.Add(static_cast<int>(i), devices[i]);
        if (!named || (devices[i].m_serialNo == options.serialNo &&
                       devices[i].m_macAddr == options.macAddr)) {
            chosen.push_back(devices[i]);
        }
    }
    if (chosen.empty()) {
        io.err << "scoutcam-cli: no device answered from " << address
               << (named ? " with that serial number and MAC" : "") << "\n";
        return EXIT_NO_DEVICE;
    }
    if (chosen.size() > 1) {
        io.err << "scoutcam-cli: several devices answered from " << address
               << "; name one with --serial and --mac:\n"
               << FormatCandidates(chosen);
        return EXIT_NO_DEVICE;
    }
    const CDiscoveryBean& device = chosen[0];
    const bool inConflict = conflicts.InConflict(device);
    const int refusal = DeviceCommandTarget(true, device, inConflict, pTarget);
    if (refusal != 0) {
        io.err << "scoutcam-cli: " << FormatResText(refusal, address) << "\n";
        return EXIT_NO_DEVICE;
    }
    if (inConflict) {
        io.err << "scoutcam-cli: " << ConflictText(conflicts, device)
               << "; the request goes by broadcast through " << LocalNetworksText(device) << "\n";
    }
    *pDevice = MakeDeviceIdentity(device);
    return EXIT_OK;
}

// The device a configuration command acts on, and where its request goes.
int FindTarget(IDiscoveryClient* pClient, const CliOptions& options, CliIo& io,
               DeviceIdentity* pDevice, RequestTarget* pTarget) {
    if (options.byAddress) {
        return FindDeviceAt(pClient, options, io, pDevice, pTarget);
    }
    pDevice->m_serialNo = options.serialNo;
    pDevice->m_deviceId = options.macAddr;
    *pTarget = RequestTarget(options.toAddr);
    return EXIT_OK;
}

int Report(CliIo& io, int result) {
    io.out << GetErrMsg(result) << "\n";
    return result == RESULT_OK ? EXIT_OK : EXIT_NOT_CONFIRMED;
}

int SetAddress(IDiscoveryClient* pClient, const CliOptions& options, const CSecretText& password,
               CliIo& io) {
    UserInfo user;
    if (MakeOperator(password, user) != RESULT_OK) {
        io.err << "scoutcam-cli: the password cannot be longer than 127 bytes\n";
        return EXIT_USAGE;
    }
    DeviceIdentity device;
    RequestTarget target;
    const int rc = FindTarget(pClient, options, io, &device, &target);
    if (rc != EXIT_OK) {
        return rc;
    }
    const DeviceAddress newAddr =
        MakeDeviceAddress(options.newIp, options.newMask, options.newGateway);
    return Report(io, pClient->SetDeviceAddr(target, user, device, newAddr));
}

int RestorePassword(IDiscoveryClient* pClient, const CliOptions& options,
                    const CSecretText& serialCode, CliIo& io) {
    DeviceIdentity device;
    RequestTarget target;
    const int rc = FindTarget(pClient, options, io, &device, &target);
    if (rc != EXIT_OK) {
        return rc;
    }
    LOG_INFO("start resume password");
    return Report(io, pClient->SetDefaultPasswd(target, device, serialCode));
}

}  // namespace

int PrepareCommand(int argc, const char* const* argv, CliIo& io, CliOptions* pOptions,
                   CSecretText* pSecret) {
    std::string error;
    if (ParseCommandLine(argc, argv, pOptions, &error) != 0) {
        io.err << "scoutcam-cli: " << error << "\nTry 'scoutcam-cli --help'.\n";
        return EXIT_USAGE;
    }
    if (pOptions->command == CMD_HELP) {
        io.out << UsageText();
        return EXIT_OK;
    }
    if (pOptions->command == CMD_VERSION) {
        io.out << VersionText();
        return EXIT_OK;
    }
    if (pOptions->command == CMD_SEARCH) {
        return CLI_RUN;
    }
    const bool password = pOptions->command == CMD_SET_ADDRESS;
    if (!ReadSecret(io, password ? "Admin password: " : "Serial code: ", pSecret)) {
        io.err << "scoutcam-cli: no " << (password ? "password" : "serial code")
               << " on standard input\n";
        return EXIT_USAGE;
    }
    return CLI_RUN;
}

int RunCommand(const CliOptions& options, const CSecretText& secret, IDiscoveryClient* pClient,
               CliIo& io) {
    if (pClient == nullptr || pClient->WaitReady(kReadyTimeoutMs) != RESULT_OK) {
        io.err << "scoutcam-cli: the discovery client could not bind a UDP port\n";
        return EXIT_CLIENT;
    }
    int rc = EXIT_OK;
    switch (options.command) {
    case CMD_SEARCH:
        pClient->SetSearchRepeat(options.repeat);
        WarnReturnPath(pClient, io);
        io.out << FormatDevices(
            RunSearch(pClient, options.searchMode, options.first, options.last, options.windowMs),
            options.format, options.searchMode != SEARCH_AUTO);
        break;
    case CMD_SET_ADDRESS:
        rc = SetAddress(pClient, options, secret, io);
        break;
    case CMD_RESTORE_PASSWORD:
        rc = RestorePassword(pClient, options, secret, io);
        break;
    case CMD_HELP:
    case CMD_VERSION:
        break;
    }
    pClient->Stop();
    io.out.flush();
    return rc;
}
