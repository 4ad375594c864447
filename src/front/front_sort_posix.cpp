// The collation of the process's locale on Linux: the text's characters by LC_CTYPE, folded to
// lower case, in the order of LC_COLLATE (wcsxfrm).

#include <cwchar>
#include <cwctype>
#include <cstdint>

#include "front/front_sort.h"

std::string CollationKey(const std::string& text) {
    std::wstring folded;
    std::mbstate_t state{};
    for (size_t i = 0; i < text.size();) {
        wchar_t c = 0;
        size_t length = std::mbrtowc(&c, text.data() + i, text.size() - i, &state);
        if (length == 0) {  // a NUL: the collation would end there
            i += 1;
            continue;
        }
        if (length > text.size() - i) {  // no character of the code set
            c = L'\uFFFD';
            length = 1;
            state = std::mbstate_t{};
        }
        folded += static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
        i += length;
    }
    const size_t units = std::wcsxfrm(nullptr, folded.c_str(), 0);
    std::wstring transformed(units + 1, L'\0');
    std::wcsxfrm(&transformed[0], folded.c_str(), transformed.size());
    transformed.resize(units);
    // Each unit as four bytes, most significant first, so that the bytes compare as the units.
    std::string key;
    key.reserve(4 * units);
    for (const wchar_t unit : transformed) {
        const uint32_t value = static_cast<uint32_t>(unit);
        for (int shift = 24; shift >= 0; shift -= 8) {
            key += static_cast<char>((value >> shift) & 0xFF);
        }
    }
    return key;
}
