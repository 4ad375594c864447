#pragma once

// IPv4 addresses as the user enters and sees them: dotted text, the mask that goes with an
// address, and the checks of a new address and of a search range. Addresses are host byte
// order, the first dotted field in the most significant byte.

#include <cstdint>
#include <string>
#include <vector>

#include "common/common_util.h"  // HostToIpText and ParseIpv4
#include "mc/mc_observer.h"      // LocalNet

// The address of a dotted-quad text; 0xFFFFFFFF for a text that is none, which lies above
// every range.
uint32_t IpTextToHost(const std::string& text);

// The mask that goes with an address by its first field: 255.0.0.0 below 127, 255.255.0.0 up
// to 191, 255.255.255.0 from 192 on.
uint32_t DefaultMaskOf(uint32_t ip);

// The mask of a prefix length: 24 is 255.255.255.0; 0 (or less) is 0.0.0.0, 32 (or more)
// 255.255.255.255.
uint32_t PrefixMask(int32_t prefix);

// The first of the networks (those of the interface a device answered on,
// CDiscoveryBean::m_localNets) whose subnet holds the address; null when none does. Networks
// of a prefix outside 1..32 hold no address.
const LocalNet* NetworkOf(uint32_t address, const std::vector<LocalNet>& nets);

// The mask to offer with a device's new address: that of the network of the interface the
// device answered on that holds the new address (NetworkOf), so that a device on a /16 site
// stays on /16; otherwise the mask of the address's class (DefaultMaskOf).
uint32_t SuggestMask(uint32_t newIp, const std::vector<LocalNet>& nets);

// A device's new settings, checked in this order: a host address, a mask, and a gateway that
// is none (0) or a host address of the same subnet. 0 when they are consistent, else the
// string id of the first refusal (IDS_INVALID_HOST_IP, IDS_INVALID_MASK,
// IDS_INVALID_GATEWAY, IDS_GATEWAY_SUBNET).
int CheckNewAddress(uint32_t ip, uint32_t mask, uint32_t gateway);

// A field of the Edit Network Address dialog, for the focus after a refusal.
enum AddressField { FIELD_IP, FIELD_MASK, FIELD_GATEWAY, FIELD_PASSWORD };

// What OK in Edit Network Address checks: the new settings (CheckNewAddress), then that a
// password was typed (none would only be refused by the device, ten seconds later). 0, or the
// string id of the first refusal with *pField the field to correct.
int CheckAddressForm(uint32_t ip, uint32_t mask, uint32_t gateway, bool hasPassword,
                     AddressField* pField);

// The range of an exact search: ordered, at most 257 addresses, and above 0.0.0.0, which no
// device has (a search of it alone would be an Auto Search). 0, IDS_RANGE_ORDER,
// IDS_RANGE_SIZE or IDS_ZERO_ADDRESS.
int CheckRange(uint32_t begin, uint32_t end);

// Whether two MAC texts name the same MAC, as the list shows them: equal once the separators
// ':' and '-' are dropped and ASCII letters compared without case, so that 00-1B-EB-01-00-02,
// 00:1b:eb:01:00:02 and 001BEB010002 are one.
bool SameMacAddr(const std::string& a, const std::string& b);
// The form of a MAC text that SameMacAddr compares: without ':' and '-', ASCII letters in lower
// case.
std::string MacAddrKey(const std::string& mac);
