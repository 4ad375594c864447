#include "front/front_strings.h"

#include <map>

#include "common/common_error.h"
#include "common/common_log.h"

namespace {

struct StringEntry {
    int id;
    const char* text;
};

// English string table; the texts are shown to the user exactly as they stand here.
const StringEntry kStrings[] = {
    {IDS_ABOUTBOX, "About Scoutcam(&A)..."},
    {IDS_TIMEOUT, "Timeout"},
    {IDS_SUCCEED, "Succeed"},
    {IDS_FAILED, "Failed"},
    {IDS_NO_DEVICE, "No device answered the search."},
    {IDS_INVALID_HOST_IP, "It is not a valid host IP."},
    {IDS_INVALID_MASK, "It is not a valid mask address."},
    {IDS_INVALID_GATEWAY, "It is not a valid gateway address."},
    {IDS_RANGE_ORDER, "Start address cannot be larger than end address."},
    {IDS_BEING_MODIFIED, "Being Modified..."},
    {IDS_INVALID_PARAM, "Invalid parameter"},
    {IDS_SYSTEM_FAILED, "System failed"},
    {IDS_NOT_SUPPORTED, "Function not supported."},
    {IDS_NO_MEMORY, "Memory not enough."},
    {IDS_IO_FAILED, "I/O failed"},
    {IDS_ALREADY_ATTACHED, "Object already attched."},
    {IDS_ALREADY_EXISTS, "Object already exist."},
    {IDS_NOT_FOUND, "Object not found."},
    {IDS_SOCKET_BIND, "Socket bind failed."},
    {IDS_DEVICE_NO_IP, "Mandatory equipment IP address information."},
    {IDS_SERIAL_EXPIRED, "Device serial code is no longer invalid."},
    {IDS_SERIAL_INVALID, "Device serial code is invalid."},
    {IDS_PASSWORD_ERROR, "Device password error."},
    {IDS_IP_CONFLICT, "Device IP conflict."},
    {IDS_RANGE_SIZE, "A range can hold at most 257 addresses."},
    {IDS_HOMEPAGE_URL, "http://www.example.com/"},
    {IDS_HOMEPAGE_TIP, "Browse Korvane homepage"},
    {IDS_COL_IP, "IP Address"},
    {IDS_COL_TYPE, "Type"},
    {IDS_COL_SERIAL, "Serial Number"},
    {IDS_COL_MAC, "Physical Address"},
    {IDS_COL_VERSION, "Version"},
    {IDS_SEARCHING, "Searching devices..."},
    {IDS_STARTUP_FAILED, "Startup service  failed."},
    {IDS_BROWSER_FAILED, "Cannot start a browser for %s."},
    {IDS_CONFLICT_ROW, "IP conflict: %s devices use %s"},
    {IDS_CONFLICT_COUNT, "IP conflicts: %s"},
    {IDS_NOT_IN_NETWORKS, "Not in this computer's networks (%s): change its address to reach it"},
    {IDS_NEEDS_IPV4, "The device gave no IPv4 address (%s), which this command needs."},
    {IDS_CONFLICT_NO_INTERFACE,
     "Several devices use %s, and the network interface of this device's answer is unknown: "
     "the command cannot reach this device alone."},
    {IDS_RETURN_PATH,
     "Answers from devices outside the networks of %s are dropped (strict reverse-path "
     "filter). To receive them: sysctl net.ipv4.conf.%s.rp_filter=2"},
    {IDS_ZERO_ADDRESS, "0.0.0.0 is not a device address."},
    {IDS_GATEWAY_SUBNET, "The gateway is not in the subnet of the IP address and mask."},
    {IDS_ADDRESS_ANSWERS,
     "Succeed: the device answers at %s (subnet mask %s, default gateway %s)."},
    {IDS_ADDRESS_SILENT,
     "Succeed reported, but the device does not answer at %s (subnet mask %s, default gateway "
     "%s)."},
    {IDS_QUIT_CONFIRM, "Quit Scoutcam? The list of %s devices is not kept."},
    {IDS_NO_PASSWORD, "Type the device's administrator password."},
    {IDS_DEVICE_TITLE, "%s, serial number %s, at %s"},
    {IDS_COL_INTERFACE, "Interface"},
    {IDS_LEFT_AT, "Left at %s"},
    {IDS_LIVE_UNAVAILABLE,
     "Live updates unavailable: another program holds UDP port 3702 for itself."},
    {IDS_JOINED, "Joined since the search: the device announced itself."},
    {IDS_TOTAL_LEFT, "%s present, %s left"},
    {IDS_NOT_SENT_RANGE, "The probes could not be sent to %s to %s: %s"},
    {IDS_NOT_SENT_ADDRESS, "The probe could not be sent to %s: %s"},
    {IDS_NOT_SENT_INTERFACES, "The probes could not be sent through %s: %s"},
    {IDS_NOT_SENT_LOCAL, "The probes could not be sent to the local networks: %s"},
    {IDS_SEND_NO_ROUTE, "no route to that network"},
    {IDS_SEND_NETWORK_DOWN, "the network is down"},
    {IDS_SEND_NOT_PERMITTED, "permission denied"},
    {IDS_SEND_FAILED, "refused by the system (error %s)"},
    {IDS_FILE_READ_FAILED, "%s could not be read."},
    {IDS_FILE_WRITE_FAILED, "%s could not be written."},
    {IDS_PLAN_FILE_REFUSED, "The plan file %s is refused:"},
    {IDS_PLAN_REFUSED, "The plan is refused; nothing can be sent:"},
    {IDS_PLAN_READY, "%s of %s devices ready. Nothing is sent until you confirm."},
    {IDS_PLAN_CONFIRMING, "Searching the changed devices at their new addresses..."},
    {IDS_ASSIGN_REFUSED, "No addresses can be assigned:"},
    {IDS_MANY_SELECTED, "This command acts on one device: select one row."},
    {IDS_ASSIGN_DEVICES,
     "%s selected devices get addresses from the first address on, in list order."},
};

const std::map<int, int> kCodeToString = {
    {RESULT_OK, IDS_SUCCEED},
    {ERR_GENERAL, IDS_FAILED},
    {ERR_INVALID_PARAM, IDS_INVALID_PARAM},
    {ERR_SYSTEM, IDS_SYSTEM_FAILED},
    {ERR_NOT_SUPPORTED, IDS_NOT_SUPPORTED},
    {ERR_NO_MEMORY, IDS_NO_MEMORY},
    {ERR_IO, IDS_IO_FAILED},
    {ERR_ALREADY_ATTACHED, IDS_ALREADY_ATTACHED},
    {ERR_ALREADY_EXISTS, IDS_ALREADY_EXISTS},
    {ERR_NOT_FOUND, IDS_NOT_FOUND},
    {ERR_TIMEOUT, IDS_TIMEOUT},
    {ERR_SOCKET_BIND, IDS_SOCKET_BIND},
    {11001, IDS_DEVICE_NO_IP},
    {11002, IDS_SERIAL_EXPIRED},
    {11003, IDS_SERIAL_INVALID},
    {11004, IDS_PASSWORD_ERROR},
    {11005, IDS_IP_CONFLICT},
};

}  // namespace

const char* LoadResText(int id) {
    for (const StringEntry& entry : kStrings) {
        if (entry.id == id) {
            return entry.text;
        }
    }
    return "";
}

std::string FormatResText(int id, const std::string& value) {
    return FormatResTextWith(id, {value});
}

std::string FormatResTextWith(int id, const std::vector<std::string>& values) {
    std::string text = LoadResText(id);
    size_t at = 0;
    for (const std::string& value : values) {
        at = text.find("%s", at);
        if (at == std::string::npos) {
            break;
        }
        text.replace(at, 2, value);
        at += value.size();
    }
    return text;
}

int GetErrMsgId(int code) {
    auto it = kCodeToString.find(code);
    if (it == kCodeToString.end()) {
        LOG_WARN("unknown errcode(%d)", code);
        return IDS_FAILED;
    }
    return it->second;
}

const char* GetErrMsg(int code) {
    return LoadResText(GetErrMsgId(code));
}
