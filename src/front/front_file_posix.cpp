#include "front/front_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/common_error.h"
#include "common/common_log.h"

int ReadFileBytes(const std::string& path, size_t maxBytes, std::string* pBytes) {
    FILE* pFile = std::fopen(path.c_str(), "rb");
    if (pFile == nullptr) {
        LOG_ERROR("fopen(%s) failed(%s)", path.c_str(), std::strerror(errno));
        return ERR_IO;
    }
    pBytes->assign(maxBytes + 1, '\0');
    const size_t got = std::fread(&(*pBytes)[0], 1, pBytes->size(), pFile);
    const bool failed = std::ferror(pFile) != 0;
    std::fclose(pFile);
    pBytes->resize(got);
    if (failed) {
        LOG_ERROR("fread(%s) failed", path.c_str());
        return ERR_IO;
    }
    return RESULT_OK;
}

int WriteFileBytes(const std::string& path, const std::string& bytes) {
    FILE* pFile = std::fopen(path.c_str(), "wb");
    if (pFile == nullptr) {
        LOG_ERROR("fopen(%s) failed(%s)", path.c_str(), std::strerror(errno));
        return ERR_IO;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), pFile) == bytes.size();
    if (std::fclose(pFile) != 0 || !written) {
        LOG_ERROR("fwrite(%s) failed", path.c_str());
        return ERR_IO;
    }
    return RESULT_OK;
}
