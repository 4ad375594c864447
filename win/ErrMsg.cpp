#include "ErrMsg.h"

void ShowMessage(HWND owner, const std::wstring& text, MessageIcon icon) {
    MessageBoxW(owner, text.c_str(), L"Scoutcam",
                MB_OK | (icon == ICON_INFORMATION ? MB_ICONINFORMATION : MB_ICONEXCLAMATION));
}
