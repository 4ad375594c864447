#include "front/front_file.h"

#include <windows.h>

#include <cstdio>

#include "common/common_error.h"
#include "common/common_log.h"

namespace {

std::wstring WidePath(const std::string& path) {
    const int size =
        MultiByteToWideChar(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(size > 0 ? size : 0), L'\0');
    if (size > 0) {
        MultiByteToWideChar(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), &wide[0], size);
    }
    return wide;
}

}  // namespace

int ReadFileBytes(const std::string& path, size_t maxBytes, std::string* pBytes) {
    FILE* pFile = _wfopen(WidePath(path).c_str(), L"rb");
    if (pFile == nullptr) {
        LOG_ERROR("_wfopen(%s) failed", path.c_str());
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
    FILE* pFile = _wfopen(WidePath(path).c_str(), L"wb");
    if (pFile == nullptr) {
        LOG_ERROR("_wfopen(%s) failed", path.c_str());
        return ERR_IO;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), pFile) == bytes.size();
    if (std::fclose(pFile) != 0 || !written) {
        LOG_ERROR("fwrite(%s) failed", path.c_str());
        return ERR_IO;
    }
    return RESULT_OK;
}
