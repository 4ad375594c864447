// The collation of the user's locale on Windows: the sort key that LCMapStringEx gives for the
// text, ignoring case.

#include <windows.h>

#include "common/common_charset.h"
#include "common/common_log.h"
#include "front/front_sort.h"

std::string CollationKey(const std::string& text) {
    const std::u16string wide = ConvertToWString(CHARSET_UTF8, text.c_str());
    if (wide.empty()) {
        return std::string();
    }
    const wchar_t* pWide = reinterpret_cast<const wchar_t*>(wide.c_str());
    const int length = static_cast<int>(wide.size());
    const DWORD flags = LCMAP_SORTKEY | NORM_IGNORECASE;
    const int size = LCMapStringEx(LOCALE_NAME_USER_DEFAULT, flags, pWide, length, nullptr, 0,
                                   nullptr, nullptr, 0);
    std::string key(size > 0 ? static_cast<size_t>(size) : 0, '\0');
    // With LCMAP_SORTKEY the output is bytes, though the call takes a wide-character buffer.
    if (size <= 0 ||
        LCMapStringEx(LOCALE_NAME_USER_DEFAULT, flags, pWide, length,
                      reinterpret_cast<LPWSTR>(&key[0]), size, nullptr, nullptr, 0) != size) {
        LOG_ERROR("LCMapStringEx failed(error:%lu)", GetLastError());
        return std::string(reinterpret_cast<const char*>(wide.data()), 2 * wide.size());
    }
    key.pop_back();  // the key's terminating zero
    return key;
}
