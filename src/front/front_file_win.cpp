#include "front/front_file.h"

#include <windows.h>

#include <cstdio>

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

FILE* OpenFileUtf8(const std::string& path, const char* pMode) {
    FILE* pFile = _wfopen(WidePath(path).c_str(), WidePath(pMode).c_str());
    if (pFile == nullptr) {
        LOG_ERROR("_wfopen(%s) failed", path.c_str());
    }
    return pFile;
}
