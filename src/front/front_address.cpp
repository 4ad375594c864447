#include "front/front_address.h"

#include <algorithm>

#include "common/common_util.h"
#include "front/front_strings.h"

namespace {
const uint32_t kMaxRangeSpan = 256;  // end - begin: 257 addresses at most

}  // namespace

uint32_t IpTextToHost(const std::string& text) {
    uint32_t address = 0;
    return ParseIpv4(text, &address) ? address : 0xFFFFFFFFu;
}

uint32_t DefaultMaskOf(uint32_t ip) {
    const uint32_t first = ip >> 24;
    if (first < 127) {
        return 0xFF000000u;
    }
    if (first <= 191) {
        return 0xFFFF0000u;
    }
    return 0xFFFFFF00u;
}

uint32_t PrefixMask(int32_t prefix) {
    return prefix <= 0 ? 0 : 0xFFFFFFFFu << (32 - std::min<int32_t>(prefix, 32));
}

const LocalNet* NetworkOf(uint32_t address, const std::vector<LocalNet>& nets) {
    for (const LocalNet& net : nets) {
        if (net.prefix >= 1 && net.prefix <= 32 &&
            IsSameSubnet(address, net.address, PrefixMask(net.prefix))) {
            return &net;
        }
    }
    return nullptr;
}

uint32_t SuggestMask(uint32_t newIp, const std::vector<LocalNet>& nets) {
    const LocalNet* pNet = NetworkOf(newIp, nets);
    return pNet != nullptr ? PrefixMask(pNet->prefix) : DefaultMaskOf(newIp);
}

int CheckNewAddress(uint32_t ip, uint32_t mask, uint32_t gateway) {
    if (!IsValidHostAddr(ip)) {
        return IDS_INVALID_HOST_IP;
    }
    if (!IsValidMask(mask)) {
        return IDS_INVALID_MASK;
    }
    if (gateway == 0) {
        return 0;
    }
    if (!IsValidHostAddr(gateway)) {
        return IDS_INVALID_GATEWAY;
    }
    if (!IsSameSubnet(ip, gateway, mask)) {
        return IDS_GATEWAY_SUBNET;
    }
    return 0;
}

int CheckAddressForm(uint32_t ip, uint32_t mask, uint32_t gateway, bool hasPassword,
                     AddressField* pField) {
    const int refusal = CheckNewAddress(ip, mask, gateway);
    switch (refusal) {
    case 0:
        break;
    case IDS_INVALID_HOST_IP:
        *pField = FIELD_IP;
        return refusal;
    case IDS_INVALID_MASK:
        *pField = FIELD_MASK;
        return refusal;
    default:
        *pField = FIELD_GATEWAY;
        return refusal;
    }
    if (!hasPassword) {
        *pField = FIELD_PASSWORD;
        return IDS_NO_PASSWORD;
    }
    return 0;
}

int CheckRange(uint32_t begin, uint32_t end) {
    if (begin > end) {
        return IDS_RANGE_ORDER;
    }
    if (end - begin > kMaxRangeSpan) {
        return IDS_RANGE_SIZE;
    }
    if (begin == 0) {
        return IDS_ZERO_ADDRESS;
    }
    return 0;
}

std::string MacAddrKey(const std::string& mac) {
    std::string key;
    for (char c : mac) {
        if (c == ':' || c == '-') {
            continue;
        }
        key += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return key;
}

bool SameMacAddr(const std::string& a, const std::string& b) {
    return MacAddrKey(a) == MacAddrKey(b);
}
