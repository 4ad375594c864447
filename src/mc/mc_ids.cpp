#include "mc_ids.h"

#include "common/common_util.h"
#include "mc_request.h"

CMessageIds::CMessageIds(const std::string& clientUuid)
    : m_client(MessageId(clientUuid)), m_search(MessageId(CreateUuidString())) {}

std::string CMessageIds::NewSearch() {
    const std::string uuid = CreateUuidString();
    std::lock_guard<std::mutex> guard(m_lock);
    m_search = MessageId(uuid);
    ++m_generation;
    return uuid;
}

std::string CMessageIds::Search(uint64_t* pGeneration) const {
    std::lock_guard<std::mutex> guard(m_lock);
    *pGeneration = m_generation.load();
    return m_search;
}
