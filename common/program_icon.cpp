/*
 * Takes the icon from Qt's compiled-in resources and sets it, with the desktop entry's name,
 * application-wide.
 */
#include "common/program_icon.h"

#include <QGuiApplication>

namespace otbor {

QIcon ProgramIcon() { return QIcon(QStringLiteral(":/otbor.svg")); }

void SetProgramIdentity(const QString& desktopEntry) {
    QGuiApplication::setWindowIcon(ProgramIcon());
    QGuiApplication::setDesktopFileName(desktopEntry);
}

}  // namespace otbor
