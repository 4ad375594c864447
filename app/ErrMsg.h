#pragma once

#include <QString>

#include "front/front_scoutcam_model.h"
#include "front/front_strings.h"

class QWidget;

// The text stored under a string id; empty for an id that holds none.
QString LoadResString(int id);

// Message box of the program: the program's name as caption, the icon and an OK button, modal
// over parent. Returns when the user closes it.
void ShowMessage(QWidget* parent, const QString& text, MessageIcon icon = ICON_WARNING);
