#pragma once

// Message boxes of the window: the program's name as caption, an OK button and the icon,
// modal over the owner.

#include <windows.h>

#include <string>

#include "front/front_scoutcam_model.h"

void ShowMessage(HWND owner, const std::wstring& text, MessageIcon icon = ICON_WARNING);
