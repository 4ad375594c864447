#include "front/front_file.h"

#include "common/common_error.h"
#include "common/common_log.h"

int ReadFileBytes(const std::string& path, size_t maxBytes, std::string* pBytes) {
    FILE* pFile = OpenFileUtf8(path, "rb");
    if (pFile == nullptr) {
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
    FILE* pFile = OpenFileUtf8(path, "wb");
    if (pFile == nullptr) {
        return ERR_IO;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), pFile) == bytes.size();
    if (std::fclose(pFile) != 0 || !written) {
        LOG_ERROR("fwrite(%s) failed", path.c_str());
        return ERR_IO;
    }
    return RESULT_OK;
}
