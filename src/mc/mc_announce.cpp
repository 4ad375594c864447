#include "mc_announce.h"

namespace {

// xs:unsignedInt as text: decimal digits (leading zeros allowed) of a value up to 4294967295.
bool ParseUnsignedInt(const char* pText, uint32_t* pValue) {
    if (pText == nullptr || *pText == '\0') {
        return false;
    }
    uint64_t value = 0;
    for (const char* p = pText; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') {
            return false;
        }
        value = value * 10 + static_cast<uint64_t>(*p - '0');
        if (value > 0xFFFFFFFFu) {
            return false;
        }
    }
    *pValue = static_cast<uint32_t>(value);
    return true;
}

}  // namespace

bool ParseAppSequence(const char* pInstanceId, const char* pMessageNumber, AppSequence* pSequence) {
    AppSequence sequence;
    if (!ParseUnsignedInt(pInstanceId, &sequence.instanceId) ||
        !ParseUnsignedInt(pMessageNumber, &sequence.messageNumber)) {
        return false;
    }
    *pSequence = sequence;
    return true;
}

SequenceVerdict CompareSequence(const AppSequence& last, const AppSequence& next) {
    if (next.instanceId != last.instanceId) {
        return next.instanceId > last.instanceId ? SEQ_RESTART : SEQ_OLD;
    }
    return next.messageNumber > last.messageNumber ? SEQ_NEXT : SEQ_OLD;
}

CAnnounceTable::CAnnounceTable(size_t capacity) : m_capacity(capacity == 0 ? 1 : capacity) {}

void CAnnounceTable::Touch(Entry* pEntry) {
    m_ages.splice(m_ages.begin(), m_ages, pEntry->age);
}

SequenceVerdict CAnnounceTable::Order(const std::string& endpoint, const AppSequence& sequence) {
    std::lock_guard<std::mutex> guard(m_lock);
    const auto found = m_entries.find(endpoint);
    if (found != m_entries.end()) {
        const SequenceVerdict verdict = CompareSequence(found->second.sequence, sequence);
        if (verdict != SEQ_OLD) {
            found->second.sequence = sequence;
            Touch(&found->second);
        }
        return verdict;
    }
    if (m_entries.size() >= m_capacity) {
        m_entries.erase(m_ages.back());
        m_ages.pop_back();
    }
    m_ages.push_front(endpoint);
    Entry entry;
    entry.sequence = sequence;
    entry.age = m_ages.begin();
    m_entries.emplace(endpoint, entry);
    return SEQ_FIRST;
}

bool CAnnounceTable::MayResolve(const std::string& endpoint, int64_t nowMs) {
    std::lock_guard<std::mutex> guard(m_lock);
    const auto found = m_entries.find(endpoint);
    if (found == m_entries.end()) {
        return false;
    }
    Entry& entry = found->second;
    if (entry.resolveSent && nowMs - entry.resolvedAtMs < kResolveEveryMs) {
        return false;
    }
    const int64_t second = nowMs / 1000;
    if (second != m_budgetSecond) {
        m_budgetSecond = second;
        m_budgetUsed = 0;
    }
    if (m_budgetUsed >= kResolvesPerSecond) {
        return false;
    }
    ++m_budgetUsed;
    entry.resolveSent = true;
    entry.resolvedAtMs = nowMs;
    entry.awaited = true;
    return true;
}

bool CAnnounceTable::TakeResolved(const std::string& endpoint) {
    std::lock_guard<std::mutex> guard(m_lock);
    const auto found = m_entries.find(endpoint);
    if (found == m_entries.end() || !found->second.awaited) {
        return false;
    }
    found->second.awaited = false;
    return true;
}

size_t CAnnounceTable::Size() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_entries.size();
}
