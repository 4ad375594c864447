#pragma once

// What the device list marks and what follows from it, the same in both programs: addresses
// that several devices use (IP conflicts), devices outside the computer's networks, where a
// device command goes, and a device's web page. Plain C++, without Qt.

#include <cstddef>
#include <cstdint>
#include <string>
#include <map>
#include <unordered_map>
#include <vector>

#include "mc/mc_client.h"
#include "mc/mc_observer.h"

// The listed records by address, to tell which addresses several devices use: factory-new
// devices of one maker share a default address, and a mistyped address change leaves two
// devices on one. A device is told from another by its MAC text (separators and letter case
// aside), or by its serial number when it sent no MAC; records of one device (through two
// probes, or a recorder's channels) count once. Records without an address ("0.0.0.0") are
// left out. Each call costs the same however many rows are listed, also when a sender floods
// one address with made-up devices.
class CConflictIndex {
public:
    // The record listed under a key of the list arrives, changes (an address change) or goes.
    void Add(int key, const CDiscoveryBean& record);
    void Replace(int key, const CDiscoveryBean& record);
    void Remove(int key);
    void Clear();

    // How many devices use the address; 0 when no listed record has it.
    size_t DevicesAt(const std::string& address) const;
    // Whether several devices use the record's address.
    bool InConflict(const CDiscoveryBean& record) const;
    // How many addresses several devices use.
    size_t ConflictCount() const { return m_conflicts; }

private:
    struct Row {
        std::string address;
        std::string device;  // "address|device" is the key of m_rowsOfDevice
    };
    void Count(const Row& row, int change);

    std::unordered_map<int, Row> m_rows;
    // Rows of each device at each address, and the devices at each address.
    // Ordered maps: their cost grows with the logarithm of their size, whatever texts a sender
    // chooses.
    std::map<std::string, size_t> m_rowsOfDevice;
    std::map<std::string, size_t> m_devicesAt;
    size_t m_conflicts = 0;
};

// The reason of a row's conflict mark: "IP conflict: 3 devices use 192.168.1.64"; empty when
// the record's address is not in conflict.
std::string ConflictText(const CConflictIndex& conflicts, const CDiscoveryBean& record);

// The total line's addition: "IP conflicts: 2"; empty when there is none.
std::string ConflictCountText(const CConflictIndex& conflicts);

// Whether a listed device can be reached by unicast.
enum DeviceReach {
    REACH_YES,
    REACH_NO,       // outside the networks of the interface its answer came in on
    REACH_UNKNOWN,  // the interface's networks are unknown, or the address is no IPv4 address
};

// An Auto Search reaches the computer's own segments only. A device that answered it from an
// address in none of the subnets of the interface its answer came in on cannot be reached by
// unicast (web page, Exact Search) until it is given an address there; the broadcast address
// change reaches it. A device that answered an Exact Search answered a unicast probe: it is
// reached, also beyond a router. The programs mark REACH_NO only; nothing speaks against a
// device whose reach is unknown.
DeviceReach ReachOf(const CDiscoveryBean& record, bool exactSearch);

// One of the computer's networks: "198.18.0.1/16".
std::string LocalNetText(const LocalNet& net);

// The interface of the record's answer with its networks: "eth0 198.18.0.1/16"; the address
// the answer came to when the networks are unknown.
std::string LocalNetworksText(const CDiscoveryBean& record);

// The reason of a row's mark when the device cannot be reached: "Not in this computer's
// networks (eth0 198.18.0.1/16): change its address to reach it"; empty otherwise.
std::string ReachText(const CDiscoveryBean& record, bool exactSearch);

// The web page of a device: "https://ADDRESS" when every URI of its XAddrs is https, else
// "http://ADDRESS"; an IPv6 address stands in brackets.
std::string WebPageUrl(const CDiscoveryBean& record);

// Where a device command for a record goes. After an Auto Search by broadcast through every
// interface: the serial number and MAC in the request pick the device. After an Exact Search
// by unicast to the device's address, unless several devices use it (the one that answers
// the address resolution first would take the request, and the chosen one never hear it):
// then by broadcast through the interface its answer came in on. 0 with *pTarget, or the
// string id of the reason it cannot go, to be formatted with the record's address:
// IDS_NEEDS_IPV4 (unicast to an address that is no IPv4 address) or
// IDS_CONFLICT_NO_INTERFACE (in conflict, and the interface of its answer is unknown).
int DeviceCommandTarget(bool exactSearch, const CDiscoveryBean& record, bool inConflict,
                        RequestTarget* pTarget);

// The warning shown as a search starts, for an interface whose strict reverse-path filter
// drops the answers of devices outside its networks (IDiscoveryClient::
// StrictReturnPathInterfaces), with the remedy.
std::string ReturnPathText(const std::string& interfaceName);
