#include "mc_answer.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string_view>

#include "common/common_charset.h"
#include "common/common_error.h"
#include "common/common_log.h"
#include "common/common_util.h"
#include "mc_local.h"
#include "mc_message_table.h"
#include "mc_net.h"
#include "soap_wire.h"

namespace {

// Scope prefixes, in the order in which an item is tested against them.
enum ScopeKind { SCOPE_HARDWARE, SCOPE_NAME, SCOPE_MACADDR, SCOPE_VERSION, SCOPE_SERIAL };
const char* const kScopePrefixes[] = {
    "onvif://www.onvif.org/hardware/", "onvif://www.onvif.org/name/",
    "onvif://www.onvif.org/macaddr/",  "onvif://www.onvif.org/version/",
    "onvif://www.onvif.org/serial/",
};
const int kScopeCount = 5;

// Names that mark a device as the maker's own.
const char* const kBrands[] = {"Ostrel", "Korvane"};

// The item less the length of its prefix; empty when it is shorter.
std::string AfterPrefix(const std::string& item, int kind) {
    const size_t length = std::strlen(kScopePrefixes[kind]);
    return item.size() > length ? item.substr(length) : std::string();
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The host of a URI "scheme://[user@]host[:port][/path]": an IPv6 literal without its
// brackets, a dotted address or a name; empty when the URI has none.
std::string HostOfUri(const std::string& uri) {
    const size_t scheme = uri.find("://");
    if (scheme == std::string::npos || scheme == 0) {
        return std::string();
    }
    std::string authority = uri.substr(scheme + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    const size_t user = authority.rfind('@');
    if (user != std::string::npos) {
        authority.erase(0, user + 1);
    }
    if (!authority.empty() && authority[0] == '[') {
        const size_t close = authority.find(']');
        return close == std::string::npos ? std::string() : authority.substr(1, close - 1);
    }
    return authority.substr(0, authority.find(':'));
}

// Most bytes of a hardware (model) text that are converted and kept: a model name needs far
// fewer, and a long text of characters the locale's code set lacks costs the converter time.
const size_t kMaxHardwareBytes = 256;

// A hardware scope item as it is kept: its prefix and at most kMaxHardwareBytes bytes more,
// cut before a UTF-8 character that does not fit whole.
std::string BoundHardwareItem(const std::string& item) {
    size_t length = std::strlen(kScopePrefixes[SCOPE_HARDWARE]) + kMaxHardwareBytes;
    if (item.size() <= length) {
        return item;
    }
    // A UTF-8 character has at most three continuation bytes (10xxxxxx) after its first.
    for (int i = 0; i < 3 && (static_cast<unsigned char>(item[length]) & 0xC0) == 0x80; ++i) {
        --length;
    }
    LOG_WARN_LIMITED("hardware scope(%zu bytes) cut to %zu", item.size(), length);
    return item.substr(0, length);
}

// Fills hardware, serial number, version, MAC and the brand flag of a record from the
// blank-separated ONVIF scopes of a probe match.
void FillFromScopes(const char* pScopes, CDiscoveryBean* pRecord) {
    std::map<int, std::string> values;
    const char* p = pScopes;
    while (*p != '\0') {
        while (IsBlank(*p)) {
            ++p;
        }
        const char* pStart = p;
        while (*p != '\0' && !IsBlank(*p)) {
            ++p;
        }
        const std::string item(pStart, p);
        for (int kind = 0; kind < kScopeCount && !item.empty(); ++kind) {
            if (item.find(kScopePrefixes[kind]) == std::string::npos) {
                continue;
            }
            if (values.count(kind) == 0) {
                values[kind] = kind == SCOPE_HARDWARE ? BoundHardwareItem(item) : item;
            }
            break;
        }
    }
    pRecord->m_foreign = 1;
    for (const auto& entry : values) {
        const std::string value = AfterPrefix(entry.second, entry.first);
        switch (entry.first) {
        case SCOPE_HARDWARE:
            // Converted in one pass, bounded: a long text of characters the locale's code set
            // lacks costs the converter time.
            pRecord->m_hardwareText = value;
            pRecord->m_hardware = ConvertToString(CHARSET_UTF8, CHARSET_ANSI, value.c_str());
            break;
        case SCOPE_NAME:
            for (const char* pBrand : kBrands) {
                if (value.find(pBrand) != std::string::npos) {
                    pRecord->m_foreign = 0;
                }
            }
            break;
        case SCOPE_MACADDR:
            pRecord->m_macAddr = value;
            break;
        case SCOPE_VERSION:
            pRecord->m_version = value;
            break;
        case SCOPE_SERIAL:
            pRecord->m_serialNo = value;
            break;
        }
    }
}

}  // namespace

std::string AddressOfXAddrs(const char* pXAddrs, std::vector<std::string>* pUris) {
    pUris->clear();
    std::string first;
    std::string dotted;
    const char* p = pXAddrs;
    while (*p != '\0') {
        while (IsBlank(*p)) {
            ++p;
        }
        const char* pStart = p;
        while (*p != '\0' && !IsBlank(*p)) {
            ++p;
        }
        if (p == pStart) {
            continue;
        }
        pUris->emplace_back(pStart, p);
        const std::string host = HostOfUri(pUris->back());
        uint32_t address = 0;
        if (dotted.empty() && ParseIpv4(host, &address)) {
            dotted = host;
        }
        if (first.empty()) {
            first = host;
        }
    }
    return dotted.empty() ? first : dotted;
}

namespace {

// The endpoint reference of a message, when it is one the client keeps: not empty, at most
// kMaxEndpointBytes.
const char* UsableEndpoint(const char* pAddress) {
    if (pAddress == nullptr || *pAddress == '\0' || std::strlen(pAddress) > kMaxEndpointBytes) {
        return nullptr;
    }
    return pAddress;
}

// The record of a probe match or a resolve match, whose records share these members.
template <typename TMatch>
bool FieldsToRecord(const TMatch& stMatch, CDiscoveryBean* pRecord) {
    const char* pEndpoint = UsableEndpoint(stMatch.wsa__EndpointReference.Address);
    pRecord->m_endpoint = pEndpoint != nullptr ? pEndpoint : "";
    if (stMatch.tns__XAddrs == nullptr) {
        LOG_ERROR_LIMITED("tns__XAddrs is null");
        return false;
    }
    const std::string host = AddressOfXAddrs(stMatch.tns__XAddrs, &pRecord->m_xaddrs);
    if (!host.empty()) {
        pRecord->m_ipAddr = host;
    }
    if (stMatch.tns__Scopes == nullptr) {
        LOG_ERROR_LIMITED("tns_Scopes is null");
        return false;
    }
    if (stMatch.tns__Scopes->__item == nullptr || *stMatch.tns__Scopes->__item == '\0') {
        LOG_ERROR_LIMITED("tns_Scopes->__item is null");
        return false;
    }
    FillFromScopes(stMatch.tns__Scopes->__item, pRecord);
    return true;
}

}  // namespace

bool MatchToRecord(const tns__ProbeMatchType& stMatch, CDiscoveryBean* pRecord) {
    return FieldsToRecord(stMatch, pRecord);
}

bool IsWantedDevice(const char* pTypes, const CDiscoveryBean& record) {
    if (record.m_foreign == 0) {
        return true;
    }
    const std::string_view wanted = "NetworkVideoTransmitter";
    const char* p = pTypes != nullptr ? pTypes : "";
    while (*p != '\0') {
        while (IsBlank(*p)) {
            ++p;
        }
        const char* pStart = p;
        while (*p != '\0' && !IsBlank(*p)) {
            ++p;
        }
        std::string_view name(pStart, static_cast<size_t>(p - pStart));
        const size_t colon = name.rfind(':');
        if (colon != std::string_view::npos) {
            name.remove_prefix(colon + 1);
        }
        if (name == wanted) {
            return true;
        }
    }
    return false;
}

// The answer handlers the serve routine calls: the source check first, then what the answer
// carries goes into the outcome.
class CAnswerPath::CHandler : public ISoapAnswerHandler {
public:
    CHandler(const std::string& messageId, AnswerPathKind kind)
        : m_messageId(messageId), m_kind(kind) {}

    // Where the datagram being served came in, and what it gives.
    void Begin(const Arrival* pArrival, AnswerOutcome* pOutcome) {
        m_pArrival = pArrival;
        m_pOutcome = pOutcome;
    }

    int OnHello(struct soap* pSoap, struct tns__HelloType* pstHello) override {
        if (pstHello == nullptr) {
            LOG_ERROR_LIMITED("pstHello is null");
            return ERR_INVALID_PARAM;
        }
        return OnAnnouncement(pSoap, *pstHello, RECORD_HELLO);
    }
    int OnBye(struct soap* pSoap, struct tns__ByeType* pstBye) override {
        if (pstBye == nullptr) {
            LOG_ERROR_LIMITED("pstBye is null");
            return ERR_INVALID_PARAM;
        }
        return OnAnnouncement(pSoap, *pstBye, RECORD_BYE);
    }
    // The answer to a Resolve of the client's: read like a probe match.
    int OnResolveMatches(struct soap* pSoap, struct tns__ResolveMatchesType* pstMatches) override {
        if (m_kind != PATH_ANSWERS || !RelatesToClient(pSoap)) {
            return ERR_INVALID_PARAM;
        }
        if (pstMatches == nullptr || pstMatches->tns__ResolveMatch == nullptr) {
            LOG_ERROR_LIMITED("pstResolveMatches is null");
            return ERR_INVALID_PARAM;
        }
        LogAccepted("ResolveMatches");
        CDiscoveryBean record;
        if (!FieldsToRecord(*pstMatches->tns__ResolveMatch, &record) || record.m_endpoint.empty()) {
            return ERR_INVALID_PARAM;
        }
        record.m_kind = RECORD_HELLO;  // completes the Hello that named the endpoint
        m_pOutcome->resolved = true;
        m_pOutcome->endpoint = record.m_endpoint;
        AddRecord(std::move(record));
        return RESULT_OK;
    }
    int OnProbeMatches(struct soap* pSoap, struct tns__ProbeMatchesType* pstProbeMatches) override {
        return OnMatches(pSoap, pstProbeMatches, "ProbeMatches");
    }
    int OnKorvaneProbeMatches(struct soap* pSoap,
                              struct tns__ProbeMatchesType* pstProbeMatches) override {
        return OnMatches(pSoap, pstProbeMatches, "KorvaneProbeMatches");
    }
    int OnSetDeviceAddrRsp(struct soap* pSoap, struct tns__SetDeviceAddrRspType* pstRsp) override {
        return OnConfigRsp(pSoap, pstRsp, "SetDeviceAddrRsp");
    }
    int OnSetDefaultCfgRsp(struct soap* pSoap, struct tns__SetDefaultCfgRspType* pstRsp) override {
        return OnConfigRsp(pSoap, pstRsp, "SetDefaultCfgRsp");
    }
    int OnSetDefaultPasswdRsp(struct soap* pSoap,
                              struct tns__SetDefaultPasswdRspType* pstRsp) override {
        return OnConfigRsp(pSoap, pstRsp, "SetDefaultPasswdRsp");
    }

private:
    // true when the message (its header in the context) relates to the client's message id.
    bool RelatesToClient(const struct soap* pSoap) const {
        const struct SOAP_ENV__Header* pstHeader = pSoap->header;
        if (pstHeader == nullptr) {
            return false;
        }
        const char* pRelatesTo = nullptr;
        if (pstHeader->wsa__RelatesTo != nullptr) {
            pRelatesTo = pstHeader->wsa__RelatesTo->__item;
        } else if (pstHeader->wsa5__RelatesTo != nullptr) {
            pRelatesTo = pstHeader->wsa5__RelatesTo->__item;
        }
        return pRelatesTo != nullptr && m_messageId == pRelatesTo;
    }

    // Where the datagram came in (the networks of that interface, looked up once per
    // datagram: localNets), on a record of it.
    void AddRecord(CDiscoveryBean record, const std::vector<LocalNet>& localNets) {
        record.m_interface = m_pArrival->interfaceName;
        if (m_pArrival->localAddress != 0) {
            record.m_localAddr = AddressText(m_pArrival->localAddress);
        }
        record.m_localNets = localNets;
        m_pOutcome->records.push_back(std::move(record));
    }
    void AddRecord(CDiscoveryBean record) {
        AddRecord(std::move(record), LocalNetsOf(m_pArrival->localAddress));
    }

    // Hello and Bye: a usable endpoint and a well-formed AppSequence, a device the probe would
    // ask for (a Bye without Types names a device by its endpoint alone). A Hello is read like a
    // probe match; one without XAddrs asks for a Resolve instead of a record.
    template <typename TAnnouncement>
    int OnAnnouncement(struct soap* pSoap, const TAnnouncement& stAnnouncement, RecordKind kind) {
        const char* pElement = kind == RECORD_HELLO ? "Hello" : "Bye";
        if (m_kind != PATH_ANNOUNCEMENTS) {
            return ERR_INVALID_PARAM;
        }
        const char* pEndpoint = UsableEndpoint(stAnnouncement.wsa__EndpointReference.Address);
        if (pEndpoint == nullptr) {
            LOG_WARN_LIMITED("announcement(%s) without a usable endpoint dropped", pElement);
            return ERR_INVALID_PARAM;
        }
        const struct tns__AppSequenceType* pstSequence =
            pSoap->header != nullptr ? pSoap->header->tns__AppSequence : nullptr;
        AppSequence sequence;
        if (pstSequence == nullptr ||
            !ParseAppSequence(pstSequence->InstanceId, pstSequence->MessageNumber, &sequence)) {
            LOG_WARN_LIMITED("announcement(%s) without a valid AppSequence dropped", pElement);
            return ERR_INVALID_PARAM;
        }
        CDiscoveryBean record;
        const bool resolve = kind == RECORD_HELLO && stAnnouncement.tns__XAddrs == nullptr;
        if (kind == RECORD_HELLO && !resolve) {
            if (!FieldsToRecord(stAnnouncement, &record)) {
                return ERR_INVALID_PARAM;
            }
        } else {
            // A Bye, or a Hello to be resolved: whatever of the device it carries; without a
            // name scope it is no device of the maker's.
            record.m_foreign = 1;
            const std::string host =
                stAnnouncement.tns__XAddrs != nullptr
                    ? AddressOfXAddrs(stAnnouncement.tns__XAddrs, &record.m_xaddrs)
                    : std::string();
            if (!host.empty()) {
                record.m_ipAddr = host;
            }
            if (stAnnouncement.tns__Scopes != nullptr &&
                stAnnouncement.tns__Scopes->__item != nullptr) {
                FillFromScopes(stAnnouncement.tns__Scopes->__item, &record);
            }
        }
        const bool typed = stAnnouncement.tns__Types != nullptr || kind == RECORD_HELLO;
        if (typed && !IsWantedDevice(stAnnouncement.tns__Types, record)) {
            LOG_DEBUG_LIMITED("announcement(%s) of another kind of device ignored", pElement);
            return RESULT_OK;
        }
        LogAccepted(pElement);
        record.m_kind = kind;
        record.m_endpoint = pEndpoint;
        m_pOutcome->announced = true;
        m_pOutcome->endpoint = pEndpoint;
        m_pOutcome->sequence = sequence;
        m_pOutcome->source = m_pArrival->sourceAddress;
        if (resolve) {
            m_pOutcome->resolve = true;
        } else {
            AddRecord(std::move(record));
        }
        return RESULT_OK;
    }

    int OnMatches(struct soap* pSoap, const tns__ProbeMatchesType* pstProbeMatches,
                  const char* pElement) {
        if (m_kind != PATH_ANSWERS || !RelatesToClient(pSoap)) {
            return ERR_INVALID_PARAM;
        }
        if (pstProbeMatches == nullptr) {
            LOG_ERROR_LIMITED("pstProbeMatches is null");
            return ERR_INVALID_PARAM;
        }
        LogAccepted(pElement);
        TakeMatches(*pstProbeMatches);
        return RESULT_OK;
    }

    // Each probe match (at most kMatchesPerDatagram) as a record that names the interface its
    // datagram came in on and that interface's networks.
    void TakeMatches(const tns__ProbeMatchesType& stProbeMatches) {
        const int count = std::min(stProbeMatches.__sizeProbeMatch, kMatchesPerDatagram);
        if (count < stProbeMatches.__sizeProbeMatch) {
            LOG_WARN_LIMITED("probe matches(%d) beyond %d dropped", stProbeMatches.__sizeProbeMatch,
                             kMatchesPerDatagram);
        }
        const std::vector<LocalNet> localNets = LocalNetsOf(m_pArrival->localAddress);
        for (int i = 0; i < count; ++i) {
            CDiscoveryBean record;
            if (MatchToRecord(stProbeMatches.tns__ProbeMatch[i], &record)) {
                AddRecord(std::move(record), localNets);
            }
        }
    }

    void LogAccepted(const char* pElement) const {
        LOG_DEBUG_LIMITED("answer(%s) from %s:%u on %s %s", pElement,
                          AddressText(m_pArrival->sourceAddress).c_str(),
                          static_cast<unsigned>(m_pArrival->sourcePort), m_pArrival->interfaceName,
                          AddressText(m_pArrival->localAddress).c_str());
    }

    // The three configuration responses share their record layout. A response whose body
    // element is nil (xsi:nil) arrives as a null record.
    template <typename TRsp>
    int OnConfigRsp(struct soap* pSoap, const TRsp* pstRsp, const char* pElement) {
        if (m_kind != PATH_ANSWERS) {
            return ERR_INVALID_PARAM;
        }
        if (!RelatesToClient(pSoap)) {
            LOG_DEBUG_LIMITED("answer(%s) not for this client", pElement);
            return ERR_INVALID_PARAM;
        }
        if (pstRsp == nullptr) {
            LOG_ERROR_LIMITED("pstRsp is null");
            return ERR_INVALID_PARAM;
        }
        const struct tns__OpUserInfo* pstUser = pstRsp->tns__OpUserInfo;
        const struct tns__DeviceInfo* pstDevice = pstRsp->tns__DeviceInfo;
        if (pstUser == nullptr || pstDevice == nullptr || pstDevice->tns__DeviceId == nullptr) {
            return ERR_INVALID_PARAM;
        }
        LogAccepted(pElement);
        m_pOutcome->completes = true;
        m_pOutcome->msgSeq = static_cast<int32_t>(pstUser->tns__MsgSeq);
        m_pOutcome->deviceId = pstDevice->tns__DeviceId;
        m_pOutcome->source = m_pArrival->sourceAddress;
        m_pOutcome->result = ConvertResult(pstRsp->tns__result);
        return RESULT_OK;
    }

    const std::string m_messageId;
    const AnswerPathKind m_kind;
    const Arrival* m_pArrival = nullptr;
    AnswerOutcome* m_pOutcome = nullptr;
};

CAnswerPath::CAnswerPath(const std::string& messageId, AnswerPathKind kind)
    : m_pHandler(new CHandler(messageId, kind)), m_pSoap(soap_new()) {
    if (m_pSoap == nullptr) {
        LOG_ERROR("new pSoap failed");
        return;
    }
    SoapInitContext(m_pSoap);
    SoapSetAnswerHandler(m_pSoap, m_pHandler.get());
}

CAnswerPath::~CAnswerPath() {
    if (m_pSoap != nullptr) {
        soap_destroy(m_pSoap);
        soap_end(m_pSoap);
        soap_free(m_pSoap);
    }
}

int CAnswerPath::Serve(const char* pData, size_t size, const Arrival& arrival,
                       AnswerOutcome* pOutcome) {
    *pOutcome = AnswerOutcome();
    if (m_pSoap == nullptr) {
        return ERR_NO_MEMORY;
    }
    m_pHandler->Begin(&arrival, pOutcome);
    const int rc = SoapServe(m_pSoap, pData, size);
    m_pHandler->Begin(nullptr, nullptr);
    // The message memory goes now; the toolkit's temporary data (namespace stack, hash
    // tables) is cleared when the next message begins, so soap_end would clear it twice.
    soap_destroy(m_pSoap);
    soap_dealloc(m_pSoap, nullptr);
    return rc;
}
