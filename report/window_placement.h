#pragma once

#include <QRect>

namespace otbor {

// Where the report's window goes on a screen's available area (in device-independent
// pixels, so at any scale factor): within it whole, as large as the chart wants and no
// larger, and at its right edge, leaving the controller's narrow window room on the
// left wherever the chart still has a usable width beside it.
QRect ReportWindowGeometry(const QRect& available);

}  // namespace otbor
