#pragma once

// Answer handling of the discovery client: each received datagram is parsed, an answer is
// accepted only when it relates to the client's own message id, and what it carries is taken
// out of the toolkit's records into an outcome that the client hands on.

#include <cstddef>
#include <cstdint>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "mc_announce.h"
#include "mc_ids.h"
#include "mc_observer.h"
#include "mc_receive.h"

struct soap;
struct tns__ProbeMatchType;

// What one datagram gave: the device records of its probe matches (at most kMatchesPerDatagram,
// each naming where the datagram came in), or the completion of a configuration request; on
// the listening path, one device's announcement.
struct AnswerOutcome {
    std::vector<CDiscoveryBean> records;
    // An announcement (Hello or Bye) of a wanted device: its endpoint and sequence, which
    // order it before its record (records[0], none for a Hello without XAddrs) goes on.
    bool announced = false;
    std::string endpoint;
    AppSequence sequence;
    // A Hello without XAddrs: its endpoint is to be resolved, by a Resolve to source.
    bool resolve = false;
    // A resolution answer: records[0], if any, is the device that a Resolve named.
    bool resolved = false;
    bool completes = false;  // a configuration answer: the four fields below
    int32_t msgSeq = 0;
    std::string deviceId;
    uint32_t source = 0;  // the answer's sender, host byte order
    int result = 0;       // the device's result converted to a result code
};

// Probe matches taken from one datagram at most; a real device sends one (a recorder perhaps
// one per channel), a flood sends as many as fit.
const int kMatchesPerDatagram = 256;

// Which messages a path takes: the answers to this client (probe matches, resolution and
// configuration answers), or the devices' announcements heard on the discovery port.
enum AnswerPathKind { PATH_ANSWERS, PATH_ANNOUNCEMENTS };

// Records one source address may give in one search. A camera sends one probe match, a
// recorder one per channel (a few dozen, a large one a few hundred), each once per probe it
// hears (two per interface, and the search's copies). So a host that floods the list, having
// overheard the search's id, fills this share and no more, and the list's cap (65,536 records)
// stays for the real devices. Matches whose XAddrs name another host count against the source
// of their datagram all the same: that is the only address a host cannot choose freely.
const int kRecordsPerSource = 512;
// Source addresses counted in one search. Each has given a record, so beyond this many the
// list is full anyway; records from further sources are dropped.
const size_t kSourcesPerSearch = 65536;

// The sources that have given their whole share of a search, marked by the parsing thread and
// looked up by the receive thread, which drops their later answers to that search before they
// cost queue memory or a parse: a flood at full rate from one host costs a byte search each.
class CFullSources {
public:
    void Mark(uint32_t source, uint64_t generation);
    // Whether source gave its share of the search of that generation (CMessageIds).
    bool IsFull(uint32_t source, uint64_t generation) const;

private:
    std::atomic<bool> m_any{false};  // nothing to look up until a source is marked
    mutable std::mutex m_lock;
    uint64_t m_generation = 0;
    std::unordered_set<uint32_t> m_sources;
};

// Each source address's share of the records of one search.
class CSourceShare {
public:
    explicit CSourceShare(ReceiveCounters* pCounters = nullptr, CFullSources* pFull = nullptr)
        : m_pCounters(pCounters), m_pFull(pFull) {}
    // A new search (of that generation): every source's share is whole again.
    void Reset(uint64_t generation);
    // Keeps of *pRecords, which came from source (host byte order), what its share still
    // takes; the rest is dropped, counted, and logged once per source and search.
    void Apply(uint32_t source, std::vector<CDiscoveryBean>* pRecords);
    // Whether source has given its whole share of this search.
    bool Full(uint32_t source) const;
    uint64_t Dropped() const { return m_dropped; }

private:
    void Drop(size_t count);

    ReceiveCounters* m_pCounters;
    CFullSources* m_pFull;
    uint64_t m_generation = 0;
    std::unordered_map<uint32_t, int> m_counts;  // records given, at most the share
    bool m_sourcesFull = false;                  // said once per search
    uint64_t m_dropped = 0;
};

// Serves received datagrams one at a time, on one thread; each thread that parses has a path of
// its own.
class CAnswerPath {
public:
    // pIds: the client's message ids, which the RelatesTo of every answer to the client names
    // (probe matches that of the current search; resolution and configuration answers the
    // client's own). kind: the answers, or the announcements. pCounters, when given, counts the
    // records dropped beyond their source's share; pFull, when given, learns the sources that
    // gave their share (for the receive thread).
    explicit CAnswerPath(const CMessageIds* pIds, AnswerPathKind kind = PATH_ANSWERS,
                         ReceiveCounters* pCounters = nullptr, CFullSources* pFull = nullptr);
    ~CAnswerPath();
    CAnswerPath(const CAnswerPath&) = delete;
    CAnswerPath& operator=(const CAnswerPath&) = delete;

    // Parses one datagram, checks its source and puts what an accepted answer carries in
    // *pOutcome (emptied first), its records as far as their source's share of the current
    // search takes them (an answer to the search from a source that gave its share is dropped
    // unparsed); an accepted answer is logged with the interface it came in on. 0 when it was
    // handled or ignored (a request, such as the client's own probe heard back); 10000 when it was
    // dropped (refused, unknown, malformed, not for this client, incomplete); 10005 when it is no
    // message at all; 10004 when the path has no runtime context.
    int Serve(const char* pData, size_t size, const Arrival& arrival, AnswerOutcome* pOutcome);

private:
    class CHandler;
    std::unique_ptr<CHandler> m_pHandler;
    struct soap* m_pSoap = nullptr;
    const AnswerPathKind m_kind;
    CSearchIdCopy m_searchId;
    CSourceShare m_share;
    ReceiveCounters* m_pCounters;
};

// The device's address from the text of XAddrs, a blank-separated list of URIs, which go to
// *pUris: the host of the first URI whose host is a dotted IPv4 address (any scheme, any
// port), else the host of the first URI that names one (an IPv6 address without its
// brackets, or a name); empty when none does.
std::string AddressOfXAddrs(const char* pXAddrs, std::vector<std::string>* pUris);

// The device record of one probe match: its address and the URIs of its XAddrs, and hardware,
// MAC, version, serial number and the brand flag from its ONVIF scopes. false, logged, when
// the match has no XAddrs, no scopes or empty scopes.
bool MatchToRecord(const tns__ProbeMatchType& stMatch, CDiscoveryBean* pRecord);

// Whether an announced device is one the client looks for, as its probe asks: a type of Types
// whose local name is NetworkVideoTransmitter, or a name scope that marks the maker's device
// (record.m_foreign 0, from the record's scopes).
bool IsWantedDevice(const char* pTypes, const CDiscoveryBean& record);
