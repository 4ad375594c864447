#include "cli_run.h"

#include <iostream>
#include <optional>
#include <utility>
#include <vector>

#include "cli_console.h"
#include "cli_net.h"
#include "cli_output.h"
#include "common/common_error.h"
#include "common/common_log.h"
#include "front/front_address.h"
#include "front/front_request.h"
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

// Probes for the window and returns what the main window would list. The search ends as soon
// as a listed record is one that wanted accepts.
std::vector<CDiscoveryBean> RunSearch(IDiscoveryClient* pClient, CliSearchMode mode, uint32_t first,
                                      uint32_t last, int windowMs,
                                      CDeviceCollector::Wanted wanted = nullptr) {
    CDeviceCollector collector(mode == SEARCH_AUTO ? 0 : first, mode == SEARCH_AUTO ? 0 : last,
                               std::move(wanted));
    pClient->Attach(&collector);
    if (mode == SEARCH_AUTO) {
        pClient->Search(0);
    } else if (first == last) {
        pClient->Search(first);
    } else {
        pClient->ExactSearch(first, last);
    }
    collector.Wait(windowMs);
    pClient->Detach(&collector);
    return collector.Devices();
}

// The device at --device: the one record that answered from that address in the whole window
// (two devices there would be a conflict that the user has to resolve).
int FindDeviceAt(IDiscoveryClient* pClient, const CliOptions& options, CliIo& io,
                 CDiscoveryBean* pDevice) {
    const std::vector<CDiscoveryBean> devices = RunSearch(
        pClient, SEARCH_ADDRESS, options.deviceAddr, options.deviceAddr, options.windowMs);
    const std::string address = HostToIpText(options.deviceAddr);
    if (devices.size() != 1) {
        io.err << (devices.empty() ? "scoutcam-cli: no device answered from " + address
                                   : "scoutcam-cli: several devices answered from " + address +
                                         "; name one with --serial, --mac and --to")
               << "\n";
        return EXIT_NO_DEVICE;
    }
    *pDevice = devices[0];
    return EXIT_OK;
}

// The device named by --serial and --mac, found by a search through every interface (or of
// the --to address) that ends when it answers. The request must carry the MAC text in the
// very form that device sends, which the user's form (the list's 00-1B-..., upper case, ...)
// need not be.
int FindNamedDevice(IDiscoveryClient* pClient, const CliOptions& options, CliIo& io,
                    CDiscoveryBean* pDevice) {
    const auto named = [&options](const CDiscoveryBean& device) {
        return device.m_serialNo == options.serialNo &&
               SameMacAddr(device.m_macAddr, options.macAddr);
    };
    const CliSearchMode mode = options.toAddr != 0 ? SEARCH_ADDRESS : SEARCH_AUTO;
    const std::vector<CDiscoveryBean> devices =
        RunSearch(pClient, mode, options.toAddr, options.toAddr, options.windowMs, named);
    for (const CDiscoveryBean& device : devices) {
        if (named(device)) {
            *pDevice = device;
            return EXIT_OK;
        }
    }
    io.err << "scoutcam-cli: no device with serial number " << options.serialNo << " and MAC "
           << options.macAddr << " answered"
           << (options.toAddr != 0 ? " from " + HostToIpText(options.toAddr) : std::string())
           << "\n";
    return EXIT_NO_DEVICE;
}

// The device a configuration command acts on, and where its request goes: unicast to
// --device or --to, else broadcast through every interface (0).
int FindTarget(IDiscoveryClient* pClient, const CliOptions& options, CliIo& io,
               CDiscoveryBean* pDevice, uint32_t* pTarget) {
    *pTarget = options.byAddress ? options.deviceAddr : options.toAddr;
    return options.byAddress ? FindDeviceAt(pClient, options, io, pDevice)
                             : FindNamedDevice(pClient, options, io, pDevice);
}

int Report(CliIo& io, int result) {
    io.out << GetErrMsg(result) << "\n";
    return result == RESULT_OK ? EXIT_OK : EXIT_NOT_CONFIRMED;
}

// The mask of a new address without --mask: that of our interface the device answered on
// where the address lies in its subnet, else the class mask; said on err before it is sent.
uint32_t ChooseMask(const CDiscoveryBean& device, uint32_t newIp, CliIo& io) {
    uint32_t localAddr = 0;
    const uint32_t localMask =
        ParseIpv4(device.m_localAddr, &localAddr) ? LocalMaskOf(localAddr) : 0;
    const uint32_t mask = SuggestMask(newIp, localAddr, localMask);
    io.err << "scoutcam-cli: subnet mask " << HostToIpText(mask) << ": ";
    if (mask == localMask) {
        io.err << "that of " << device.m_interface << (device.m_interface.empty() ? "" : " ")
               << device.m_localAddr << ", where the device answered";
    } else {
        io.err << "the class mask of " << HostToIpText(newIp);
    }
    io.err << " (--mask sets another)\n";
    return mask;
}

int SetAddress(IDiscoveryClient* pClient, const CliOptions& options, const CSecretText& password,
               CliIo& io) {
    UserInfo user;
    if (MakeOperator(password, user) != RESULT_OK) {
        io.err << "scoutcam-cli: the password cannot be longer than 127 bytes\n";
        return EXIT_USAGE;
    }
    CDiscoveryBean record;
    uint32_t target = 0;
    const int rc = FindTarget(pClient, options, io, &record, &target);
    if (rc != EXIT_OK) {
        return rc;
    }
    const uint32_t mask =
        options.maskGiven ? options.newMask : ChooseMask(record, options.newIp, io);
    const int refusal = CheckNewAddress(options.newIp, mask, options.newGateway);
    if (refusal != 0) {
        io.err << "scoutcam-cli: " << LoadResText(refusal) << "\n";
        return EXIT_USAGE;
    }
    const DeviceAddress newAddr = MakeDeviceAddress(options.newIp, mask, options.newGateway);
    const int result = pClient->SetDeviceAddr(target, user, MakeDeviceIdentity(record), newAddr);
    io.out << AddressChangeText(result, options.newIp, mask, options.newGateway) << "\n";
    return result == RESULT_OK ? EXIT_OK : EXIT_NOT_CONFIRMED;
}

int RestorePassword(IDiscoveryClient* pClient, const CliOptions& options,
                    const CSecretText& serialCode, CliIo& io) {
    CDiscoveryBean record;
    uint32_t target = 0;
    const int rc = FindTarget(pClient, options, io, &record, &target);
    if (rc != EXIT_OK) {
        return rc;
    }
    LOG_INFO("start resume password");
    return Report(io, pClient->SetDefaultPasswd(target, MakeDeviceIdentity(record), serialCode));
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
        io.err << "scoutcam-cli: the discovery client could not bind a UDP port of 3702..3801\n";
        return EXIT_CLIENT;
    }
    int rc = EXIT_OK;
    switch (options.command) {
    case CMD_SEARCH: {
        pClient->SetSearchRepeat(options.repeat);
        // A search of one address is over once the device there has answered.
        CDeviceCollector::Wanted wanted;
        if (options.searchMode == SEARCH_ADDRESS) {
            wanted = [](const CDiscoveryBean&) {
                return true;
            };
        }
        io.out << FormatDevices(RunSearch(pClient, options.searchMode, options.first, options.last,
                                          options.windowMs, std::move(wanted)),
                                options.format);
        break;
    }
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
