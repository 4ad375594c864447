#include "front/front_file.h"

#include <cerrno>
#include <cstring>

#include "common/common_log.h"

FILE* OpenFileUtf8(const std::string& path, const char* pMode) {
    FILE* pFile = std::fopen(path.c_str(), pMode);
    if (pFile == nullptr) {
        LOG_ERROR("fopen(%s) failed(%s)", path.c_str(), std::strerror(errno));
    }
    return pFile;
}
