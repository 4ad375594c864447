#include "cli_run.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <utility>
#include <vector>

#include "cli_console.h"
#include "cli_output.h"
#include "common/common_error.h"
#include "common/common_log.h"
#include "front/front_address.h"
#include "front/front_export.h"
#include "front/front_live.h"
#include "front/front_marks.h"
#include "front/front_plan_csv.h"
#include "front/front_plan_run.h"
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

// Attaches a collector of what the range lists, probes, and waits for the window or until a
// listed record is one that wanted accepts; returns what the main window would list.
std::vector<CDiscoveryBean> Collect(IDiscoveryClient* pClient, const SearchRange& range,
                                    int windowMs, const std::function<void()>& probe,
                                    CDeviceCollector::Wanted wanted = nullptr) {
    CDeviceCollector collector(range, std::move(wanted));
    pClient->Attach(&collector);
    probe();
    collector.Wait(windowMs);
    pClient->Detach(&collector);
    return collector.Devices();
}

// A search as the main window makes it: an Auto Search, a range or one address.
std::vector<CDiscoveryBean> RunSearch(IDiscoveryClient* pClient, const SearchRange& range,
                                      int windowMs, CDeviceCollector::Wanted wanted = nullptr) {
    return Collect(
        pClient, range, windowMs, [pClient, range] { SendSearch(pClient, range); },
        std::move(wanted));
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

// Whether a record is the device that --serial and --mac name, the MAC in any form the
// outputs show.
bool IsNamedDevice(const CDiscoveryBean& device, const CliOptions& options) {
    return device.m_serialNo == options.serialNo && SameMacAddr(device.m_macAddr, options.macAddr);
}

// The device at the --device address, from the answers of the whole window (several devices
// there are an IP conflict), and where its request goes: by unicast to that address, or, when
// several devices use it, by broadcast through the interface of the answer of the one that
// --serial and --mac name.
int FindDeviceAt(IDiscoveryClient* pClient, const CliOptions& options, CliIo& io,
                 CDiscoveryBean* pDevice, RequestTarget* pTarget) {
    const std::vector<CDiscoveryBean> devices =
        DevicesAt(pClient, options.deviceAddr, options.windowMs);
    const std::string address = HostToIpText(options.deviceAddr);
    const bool named = !options.serialNo.empty() || !options.macAddr.empty();
    CConflictIndex conflicts;
    std::vector<CDiscoveryBean> chosen;
    for (size_t i = 0; i < devices.size(); ++i) {
        conflicts.Add(static_cast<int>(i), devices[i]);
        if (!named || IsNamedDevice(devices[i], options)) {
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
    *pDevice = device;
    return EXIT_OK;
}

// The device named by --serial and --mac alone, found by a search through every interface (or
// of the --to address) that ends when it answers. The request must carry the MAC text in the
// very form that device sends, which the user's form (the list's 00-1B-..., upper case, ...)
// need not be.
int FindNamedDevice(IDiscoveryClient* pClient, const CliOptions& options, CliIo& io,
                    CDiscoveryBean* pDevice) {
    const auto named = [&options](const CDiscoveryBean& device) {
        return IsNamedDevice(device, options);
    };
    const SearchRange range{options.toAddr != 0, options.toAddr, options.toAddr};
    for (const CDiscoveryBean& device : RunSearch(pClient, range, options.windowMs, named)) {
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

// The device a configuration command acts on, and where its request goes.
int FindTarget(IDiscoveryClient* pClient, const CliOptions& options, CliIo& io,
               CDiscoveryBean* pDevice, RequestTarget* pTarget) {
    WarnReturnPath(pClient, io);
    if (options.byAddress) {
        return FindDeviceAt(pClient, options, io, pDevice, pTarget);
    }
    *pTarget = RequestTarget(options.toAddr);
    return FindNamedDevice(pClient, options, io, pDevice);
}

int Report(CliIo& io, int result) {
    io.out << GetErrMsg(result) << "\n";
    return result == RESULT_OK ? EXIT_OK : EXIT_NOT_CONFIRMED;
}

// The mask of a new address without --mask: that of the network of the interface the device
// answered on that holds the address, else the class mask; said on err before it is sent.
uint32_t ChooseMask(const CDiscoveryBean& device, uint32_t newIp, CliIo& io) {
    const uint32_t mask = SuggestMask(newIp, device.m_localNets);
    const LocalNet* pNet = NetworkOf(newIp, device.m_localNets);
    io.err << "scoutcam-cli: subnet mask " << HostToIpText(mask) << ": ";
    if (pNet != nullptr) {
        io.err << "that of " << device.m_interface << (device.m_interface.empty() ? "" : " ")
               << LocalNetText(*pNet) << ", where the device answered";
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
    RequestTarget target;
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
    const DeviceIdentity device = MakeDeviceIdentity(record);
    const int result = pClient->SetDeviceAddr(target, user, device, newAddr);
    // A "Succeed" may come from any host of the segment: the device must answer there too.
    const bool answers =
        result == RESULT_OK && DeviceAnswersAt(pClient, device, options.newIp, kConfirmWindowMs);
    io.out << AddressChangeText(result, answers, newAddr) << "\n";
    return result == RESULT_OK && answers ? EXIT_OK : EXIT_NOT_CONFIRMED;
}

int RestorePassword(IDiscoveryClient* pClient, const CliOptions& options,
                    const CSecretText& serialCode, CliIo& io) {
    CDiscoveryBean record;
    RequestTarget target;
    const int rc = FindTarget(pClient, options, io, &record, &target);
    if (rc != EXIT_OK) {
        return rc;
    }
    LOG_INFO("start resume password");
    return Report(io, pClient->SetDefaultPasswd(target, MakeDeviceIdentity(record), serialCode));
}

// The devices of an Auto Search, in address order.
std::vector<CDiscoveryBean> AutoSearch(IDiscoveryClient* pClient, int windowMs) {
    std::vector<CDiscoveryBean> devices = RunSearch(pClient, SearchRange{}, windowMs);
    SortForExport(&devices);
    return devices;
}

// The devices plan gives addresses: all, or those in an IP conflict, or those out of reach.
std::vector<CDiscoveryBean> PlannedDevices(const std::vector<CDiscoveryBean>& devices,
                                           CliPlanDevices which) {
    const DeviceMarks marks = MarkDevices(devices, false);
    std::vector<CDiscoveryBean> chosen;
    for (size_t i = 0; i < devices.size(); ++i) {
        const bool take = which == PLAN_ALL_DEVICES ||
                          (which == PLAN_ONLY_CONFLICTS && marks.conflict[i]) ||
                          (which == PLAN_ONLY_UNREACHABLE && !marks.reachable[i]);
        if (take) {
            chosen.push_back(devices[i]);
        }
    }
    return chosen;
}

void PrintProblems(CliIo& io, const std::vector<std::string>& problems) {
    for (const std::string& line : problems) {
        io.err << "scoutcam-cli: " << Printable(line) << "\n";
    }
}

int Plan(IDiscoveryClient* pClient, const CliOptions& options, CliIo& io) {
    WarnReturnPath(pClient, io);
    const std::vector<CDiscoveryBean> devices = AutoSearch(pClient, options.windowMs);
    const std::vector<CDiscoveryBean> chosen = PlannedDevices(devices, options.planDevices);
    if (chosen.empty()) {
        const char* const pWhich[] = {"", " in an IP conflict",
                                      " outside this computer's networks"};
        io.err << "scoutcam-cli: no device" << pWhich[options.planDevices]
               << " answered the search\n";
        return EXIT_NO_DEVICE;
    }
    const std::vector<LocalNet> localNets = pClient->LocalNetworks();
    AssignForm form{options.planStart, options.newMask, options.newGateway};
    if (!options.maskGiven) {
        form.mask = SuggestMask(options.planStart, localNets);
        io.err << "scoutcam-cli: subnet mask " << HostToIpText(form.mask)
               << " (--mask sets another)\n";
    }
    std::vector<PlanRow> rows;
    std::vector<std::string> problems;
    if (BuildAssignPlan(form, chosen, devices, localNets, &rows, &problems) != 0) {
        PrintProblems(io, problems);
        return EXIT_USAGE;
    }
    io.out << WritePlanCsv(rows, false);
    return EXIT_OK;
}

// Progress of a run on standard error, when it is a terminal: "12/200 ended", one line
// rewritten in place.
class CApplyProgress : public IPlanObserver {
public:
    explicit CApplyProgress(CliIo& io) : m_io(io) {}
    void OnPlanRow(size_t, const PlanRow& row, size_t ended, size_t total) override {
        if (m_io.progress && row.state == PLAN_ROW_DONE) {
            m_io.err << "\r" << ended << "/" << total << " ended" << std::flush;
        }
    }
    void OnPlanEnded(const PlanSummary&) override {
        if (m_io.progress) {
            m_io.err << "\n" << std::flush;
        }
    }

private:
    CliIo& m_io;
};

int Apply(IDiscoveryClient* pClient, const CliOptions& options, const CSecretText& password,
          CliIo& io) {
    UserInfo user;
    if (MakeOperator(password, user) != RESULT_OK) {
        io.err << "scoutcam-cli: the password cannot be longer than 127 bytes\n";
        return EXIT_USAGE;
    }
    WarnReturnPath(pClient, io);
    const std::vector<CDiscoveryBean> devices = AutoSearch(pClient, options.windowMs);
    std::vector<PlanRow> rows = options.planRows;
    MatchPlanRows(devices, &rows);
    const std::vector<std::string> problems = CheckPlan(rows, devices, pClient->LocalNetworks());
    if (!problems.empty()) {
        PrintProblems(io, problems);
        io.err << "scoutcam-cli: the plan is refused; nothing was sent\n";
        return EXIT_USAGE;
    }
    CApplyProgress progress(io);
    CPlanRunner runner(pClient);
    if (runner.Start(rows, password, &progress) != RESULT_OK) {
        return EXIT_USAGE;
    }
    runner.Wait();
    rows = runner.Rows();
    // A "Succeed" may come from any host of the segment: each device must answer at its new
    // address too.
    if (SummarizePlan(rows).changed > 0) {
        ConfirmPlanRows(AutoSearch(pClient, options.windowMs), &rows);
    }
    io.out << FormatPlanResults(rows, options.format);
    for (const PlanRow& row : rows) {
        if (!PlanRowSucceeded(row)) {
            return EXIT_NOT_CONFIRMED;
        }
    }
    return EXIT_OK;
}

// The plan file of apply, at most kMaxPlanBytes (one byte more shows it is larger), read into
// rows before the password is asked for. EXIT_OK, or EXIT_USAGE with the problems on err.
int ReadPlanFile(const std::string& path, CliIo& io, std::vector<PlanRow>* pRows) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        io.err << "scoutcam-cli: cannot read the plan file " << Printable(path) << "\n";
        return EXIT_USAGE;
    }
    std::string bytes(kMaxPlanBytes + 1, '\0');
    file.read(&bytes[0], static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<size_t>(file.gcount()));
    std::vector<std::string> problems;
    if (ReadPlanCsv(bytes, pRows, &problems) != 0) {
        for (const std::string& line : problems) {
            io.err << "scoutcam-cli: " << Printable(path) << ": " << line << "\n";
        }
        io.err << "scoutcam-cli: the plan is refused; nothing was sent\n";
        return EXIT_USAGE;
    }
    return EXIT_OK;
}

// The longest wait between two looks at the clock of --probe-every.
const int kWatchSliceMs = 1000;

// An Auto Search, then the events of the records until interrupted: the answers to it and to
// the searches of --probe-every, and the announcements the client hears.
int Watch(IDiscoveryClient* pClient, const CliOptions& options, CliIo& io) {
    const std::string liveText = LiveStateText(pClient->Live());
    if (!liveText.empty()) {
        io.err << "scoutcam-cli: " << liveText << "\n";
    }
    WarnReturnPath(pClient, io);
    CWatchPrinter printer(io.out, options.format == FORMAT_JSON);
    pClient->Attach(&printer);
    LOG_INFO("watch started(probe every:%d s)", options.probeEverySeconds);
    using Clock = std::chrono::steady_clock;
    const bool repeat = options.probeEverySeconds > 0;
    const auto every = std::chrono::seconds(options.probeEverySeconds);
    SendSearch(pClient, SearchRange());
    auto nextSearch = Clock::now() + every;
    for (;;) {
        int waitMs = kWatchSliceMs;
        if (repeat) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(nextSearch - Clock::now());
            waitMs = static_cast<int>(std::clamp<long long>(left.count(), 0, kWatchSliceMs));
        }
        if (io.waitInterrupt(waitMs)) {
            break;
        }
        if (repeat && Clock::now() >= nextSearch) {
            SendSearch(pClient, SearchRange());
            nextSearch = Clock::now() + every;
        }
    }
    pClient->Detach(&printer);
    LOG_INFO("watch interrupted");
    return EXIT_OK;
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
    if (pOptions->command == CMD_SEARCH || pOptions->command == CMD_WATCH ||
        pOptions->command == CMD_PLAN) {
        return CLI_RUN;
    }
    if (pOptions->command == CMD_APPLY &&
        ReadPlanFile(pOptions->planFile, io, &pOptions->planRows) != EXIT_OK) {
        return EXIT_USAGE;
    }
    const bool password = pOptions->command == CMD_SET_ADDRESS || pOptions->command == CMD_APPLY;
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
    case CMD_SEARCH: {
        pClient->SetSearchRepeat(options.repeat);
        WarnReturnPath(pClient, io);
        const SearchRange range{options.searchMode != SEARCH_AUTO, options.first, options.last};
        // A search of one address is over once the device there has answered.
        CDeviceCollector::Wanted wanted;
        if (options.searchMode == SEARCH_ADDRESS) {
            wanted = [](const CDiscoveryBean&) {
                return true;
            };
        }
        io.out << FormatDevices(RunSearch(pClient, range, options.windowMs, std::move(wanted)),
                                options.format, range.exact);
        break;
    }
    case CMD_SET_ADDRESS:
        rc = SetAddress(pClient, options, secret, io);
        break;
    case CMD_RESTORE_PASSWORD:
        rc = RestorePassword(pClient, options, secret, io);
        break;
    case CMD_PLAN:
        rc = Plan(pClient, options, io);
        break;
    case CMD_APPLY:
        rc = Apply(pClient, options, secret, io);
        break;
    case CMD_WATCH:
        rc = Watch(pClient, options, io);
        break;
    case CMD_HELP:
    case CMD_VERSION:
        break;
    }
    pClient->Stop();
    io.out.flush();
    return rc;
}
