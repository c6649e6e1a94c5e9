#pragma once

#include "window/captioned_frame.h"

namespace otbor {

// The frame under the window's drawn layout, for the column's controls that the drawn
// layout has no place for: the heating permit, and whatever joins it. It is the
// layout's width and grows by a row for each AddRow(); the window grows with it. The run
// program's frame under it is one of the same kind, under its own caption.
class ColumnFrame : public CaptionedFrame {
    Q_OBJECT
public:
    explicit ColumnFrame(QWidget* parent, const QString& caption = QStringLiteral("Колонна"),
                         const char* name = "ColumnFrame");

    // Makes room for one more row of controls and gives its top, in twips from the
    // frame's top, for placing them with the builders of window_controls.h. A row is a
    // check box or a read-out high, with a little room between rows.
    int AddRow();

private:
    int rows_ = 0;
};

}  // namespace otbor
