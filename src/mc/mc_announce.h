#pragma once

// The devices' announcements (Hello, Bye) as the client orders them: each carries its sender's
// application sequence, and per endpoint reference a message older than the last one taken is
// ignored, so that a Bye that arrives after the same device's newer Hello does not remove it.
// The table is bounded: a flood of made-up endpoints pushes out the least recently heard ones
// and costs bounded memory, each message a look-up in an ordered map. It also keeps the budget
// of Resolve requests, the only thing the client ever sends because of an announcement.

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <mutex>
#include <string>

// Endpoints tracked at most: as many as the device list holds.
const size_t kMaxAnnouncedEndpoints = 65536;
// Longest endpoint reference taken; longer ones drop their message. Devices send a
// "urn:uuid:" and 36 characters.
const size_t kMaxEndpointBytes = 256;
// One Resolve per endpoint in this long at most, and this many a second over all endpoints.
const int64_t kResolveEveryMs = 10000;
const int kResolvesPerSecond = 20;

// WS-Discovery's AppSequence: InstanceId grows at each restart of the device, MessageNumber
// with each message it sends.
struct AppSequence {
    uint32_t instanceId = 0;
    uint32_t messageNumber = 0;
};

// Reads the two attributes as the schema types them (xs:unsignedInt: decimal digits, at most
// 4294967295, no sign or blank). false when either is absent or malformed.
bool ParseAppSequence(const char* pInstanceId, const char* pMessageNumber, AppSequence* pSequence);

enum SequenceVerdict {
    SEQ_FIRST,    // the first message heard from the endpoint (or it had been pushed out)
    SEQ_NEXT,     // a higher MessageNumber of the same instance
    SEQ_RESTART,  // a higher InstanceId: the device restarted
    SEQ_OLD,      // not newer than the last message taken: ignored
};

// The verdict of a message with sequence `next` after one with `last` (SEQ_FIRST is never
// given here). A repeated message (same numbers, as SOAP over UDP repeats datagrams) is old.
SequenceVerdict CompareSequence(const AppSequence& last, const AppSequence& next);

// Thread-safe: the announcements are ordered on one thread, ResolveMatches on another.
class CAnnounceTable {
public:
    explicit CAnnounceTable(size_t capacity = kMaxAnnouncedEndpoints);
    CAnnounceTable(const CAnnounceTable&) = delete;
    CAnnounceTable& operator=(const CAnnounceTable&) = delete;

    // The verdict of an endpoint's message; unless it is SEQ_OLD the message's sequence is
    // remembered as the endpoint's last (pushing out the least recently heard endpoint when
    // the table is full).
    SequenceVerdict Order(const std::string& endpoint, const AppSequence& sequence);
    // Whether a Resolve for the endpoint may go now (nowMs on a steady clock): the endpoint is
    // known (Order took one of its messages), had no Resolve in the last kResolveEveryMs, and
    // fewer than kResolvesPerSecond went in the current second. A true marks the Resolve as
    // awaiting its answer.
    bool MayResolve(const std::string& endpoint, int64_t nowMs);
    // Whether a resolution answer for the endpoint answers a Resolve that awaits it; true once.
    bool TakeResolved(const std::string& endpoint);
    size_t Size();

private:
    struct Entry {
        AppSequence sequence;
        int64_t resolvedAtMs = 0;
        bool resolveSent = false;
        bool awaited = false;
        std::list<std::string>::iterator age;
    };
    // Moves an entry to the front of the ages (most recently heard).
    void Touch(Entry* pEntry);

    const size_t m_capacity;
    std::mutex m_lock;
    std::map<std::string, Entry> m_entries;
    std::list<std::string> m_ages;  // endpoints, most recently heard first
    int64_t m_budgetSecond = -1;
    int m_budgetUsed = 0;
};
