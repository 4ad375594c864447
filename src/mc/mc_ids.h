#pragma once

// The message ids that answers to the client relate to. Configuration requests carry the
// client's own id for the life of the process; each search has a fresh one, so that a host
// that overheard one probe can answer to that search alone, and answers to an earlier search
// are taken for what they are: answers to another client's probe.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

class CMessageIds {
public:
    // clientUuid: the client's id; the first search id is made here too, so that no answer
    // is taken before a search has begun.
    explicit CMessageIds(const std::string& clientUuid);

    // "urn:uuid:" and the client's id.
    const std::string& Client() const { return m_client; }
    // A new search: makes a fresh id, which replaces the last search's; returns its UUID.
    std::string NewSearch();
    // The current search's id ("urn:uuid:" and its UUID) with the number of searches begun
    // before it, which changes with each new search.
    std::string Search(uint64_t* pGeneration) const;
    uint64_t Generation() const { return m_generation.load(); }

private:
    const std::string m_client;
    mutable std::mutex m_lock;
    std::string m_search;
    std::atomic<uint64_t> m_generation{0};
};

// One thread's copy of the current search id, taken afresh when a new search has begun.
class CSearchIdCopy {
public:
    explicit CSearchIdCopy(const CMessageIds* pIds) : m_pIds(pIds) {}
    // true when a new search has begun since the last call (or this is the first).
    bool Refresh() {
        if (m_fresh && m_pIds->Generation() == m_generation) {
            return false;
        }
        m_id = m_pIds->Search(&m_generation);
        m_fresh = true;
        return true;
    }
    const std::string& Id() const { return m_id; }
    uint64_t Generation() const { return m_generation; }

private:
    const CMessageIds* m_pIds;
    bool m_fresh = false;
    uint64_t m_generation = 0;
    std::string m_id;
};
