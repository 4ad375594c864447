#pragma once

// The program's string table and the text of each result code. Plain C++, without Qt, so that
// the window and the command line tell the user the same words.

#include <string>
#include <vector>

// Ids of the program's string table.
enum StringId : int {
    IDS_ABOUTBOX = 101,
    IDS_TIMEOUT = 102,
    IDS_SUCCEED = 103,
    IDS_FAILED = 104,
    IDS_NO_DEVICE = 105,
    IDS_INVALID_HOST_IP = 107,
    IDS_INVALID_MASK = 108,
    IDS_INVALID_GATEWAY = 109,
    IDS_RANGE_ORDER = 110,
    IDS_BEING_MODIFIED = 111,
    IDS_INVALID_PARAM = 113,
    IDS_SYSTEM_FAILED = 114,
    IDS_NOT_SUPPORTED = 115,
    IDS_NO_MEMORY = 116,
    IDS_IO_FAILED = 117,
    IDS_ALREADY_ATTACHED = 118,
    IDS_ALREADY_EXISTS = 119,
    IDS_NOT_FOUND = 120,
    IDS_SOCKET_BIND = 121,
    IDS_DEVICE_NO_IP = 122,
    IDS_SERIAL_EXPIRED = 123,
    IDS_SERIAL_INVALID = 124,
    IDS_PASSWORD_ERROR = 125,
    IDS_IP_CONFLICT = 126,
    IDS_RANGE_SIZE = 127,
    IDS_HOMEPAGE_URL = 128,
    IDS_HOMEPAGE_TIP = 129,
    IDS_COL_IP = 130,
    IDS_COL_TYPE = 131,
    IDS_COL_SERIAL = 132,
    IDS_COL_MAC = 133,
    IDS_COL_VERSION = 134,
    IDS_SEARCHING = 135,
    IDS_STARTUP_FAILED = 136,
    IDS_BROWSER_FAILED = 137,
    IDS_CONFLICT_ROW = 138,
    IDS_CONFLICT_COUNT = 139,
    IDS_NOT_IN_NETWORKS = 140,
    IDS_NEEDS_IPV4 = 141,
    IDS_CONFLICT_NO_INTERFACE = 142,
    IDS_RETURN_PATH = 143,
    IDS_ZERO_ADDRESS = 144,
    IDS_GATEWAY_SUBNET = 145,
    IDS_ADDRESS_ANSWERS = 146,
    IDS_ADDRESS_SILENT = 147,
    IDS_QUIT_CONFIRM = 148,
    IDS_NO_PASSWORD = 149,
    IDS_DEVICE_TITLE = 150,
    IDS_COL_INTERFACE = 151,
    IDS_LEFT_AT = 152,
    IDS_LIVE_UNAVAILABLE = 153,
    IDS_JOINED = 154,
    IDS_TOTAL_LEFT = 155,
    IDS_NOT_SENT_RANGE = 170,
    IDS_NOT_SENT_ADDRESS = 171,
    IDS_NOT_SENT_INTERFACES = 172,
    IDS_NOT_SENT_LOCAL = 173,
    IDS_SEND_NO_ROUTE = 174,
    IDS_SEND_NETWORK_DOWN = 175,
    IDS_SEND_NOT_PERMITTED = 176,
    IDS_SEND_FAILED = 177,
    IDS_FILE_READ_FAILED = 156,
    IDS_FILE_WRITE_FAILED = 157,
    IDS_PLAN_FILE_REFUSED = 158,
    IDS_PLAN_REFUSED = 159,
    IDS_PLAN_READY = 160,
    IDS_PLAN_CONFIRMING = 161,
    IDS_ASSIGN_REFUSED = 162,
    IDS_MANY_SELECTED = 163,
    IDS_ASSIGN_DEVICES = 164,
};

// The icon of a message box.
enum MessageIcon { ICON_INFORMATION, ICON_WARNING };

// The text stored under a string id (UTF-8); empty for an id that holds none.
const char* LoadResText(int id);

// The text stored under a string id with its "%s" replaced by value, taken as it is.
std::string FormatResText(int id, const std::string& value);
// The same with each "%s" in turn replaced by the next value.
std::string FormatResTextWith(int id, const std::vector<std::string>& values);

// The string id of the text that tells the user a result code; 104 ("Failed") for a code
// without a text of its own, which is logged.
int GetErrMsgId(int code);

// The text that tells the user a result code (UTF-8).
const char* GetErrMsg(int code);
