#pragma once

#include <QApplication>

#include <memory>

namespace otbor {

// Whether the window has somewhere to open. Without a display Qt itself would abort
// with a message the operator may not read.
bool HasDisplay();

// The application, connected to the display. When the windowing system cannot be
// reached (a stale DISPLAY, a Wayland socket that is gone: what an autostart before
// the desktop is up meets), Qt would print English and abort; the program ends instead
// with one Russian line, begun with `program`, naming the display and exit status 1.
// Qt's own messages of a start that succeeds are passed on unchanged.
std::unique_ptr<QApplication> ConnectApplication(int& argc, char** argv, const char* program);

// Tells, in one Russian line begun with `program` and naming the display, that the
// display went away while the window was open (Qt then ends the program from inside
// its event loop, after its own English lines).
void PrintDisplayLost(const char* program);

// Tells, in the same way, that another program destroyed the window while the display
// stayed.
void PrintWindowDestroyed(const char* program);

}  // namespace otbor
