#pragma once

#include <QIcon>

namespace otbor {

// A column with its take-off valve: the icon of the menu entries and of every window.
// Drawing it needs Qt's SVG icon plug-in at run time.
QIcon ProgramIcon();

// Gives the whole application its icon and the name of its menu entry (the desktop file
// without ".desktop"), by which Wayland desktops find the icon too.
void SetProgramIdentity(const QString& desktopEntry);

}  // namespace otbor
