#pragma once

#include <optional>

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>

class QCheckBox;
class QGroupBox;
class QLabel;
class QWidget;

// Builders for the window's fixed layout. Places and sizes are given in twips, as the
// layout was drawn at 96 dpi with 15 twips to a pixel; Qt's device-independent pixels
// keep it in proportion on other screens. Every control gets its font set explicitly,
// because a child would otherwise inherit a bold font from its frame.

namespace otbor {

enum class Weight { Regular, Bold };

inline const QColor kCaptionBlue(0x00, 0x00, 0xFF);

struct Twips {
    int left;
    int top;
    int width;
    int height;
};

QRect ToPixels(Twips place);

// "Liberation Sans" stands in for "MS Sans Serif" 8.25 pt. A pixel size keeps the
// layout's proportions whatever DPI the screen reports.
QFont ControlFont(Weight weight);

// A frame whose children are placed from its outer top-left corner. An empty caption
// leaves the top edge free for a check box to sit on.
QGroupBox* AddFrame(QWidget* parent, const char* name, const QString& caption, Weight captionWeight,
                    Twips place);

// A static caption that labels its neighbour.
QLabel* AddCaption(QWidget* parent, const char* name, const QString& text, Twips place);

struct ReadoutLook {
    Weight weight = Weight::Bold;
    bool centred = false;
    std::optional<QColor> background;  // none: the dialog colours
};

// A bordered read-out of one quantity; its text is written from the state.
QLabel* AddReadout(QWidget* parent, const char* name, Twips place, ReadoutLook look);

// A bold blue check box, opaque so that it covers the frame edge it sits on. Its
// `toggled` is the operator's: a click, the keyboard's Space and a screen reader's
// Toggle all come as it (a screen reader's Toggle comes as no `clicked`), and the
// program shows a state in it with ShowChecked().
QCheckBox* AddFrameCheckBox(QWidget* parent, const char* name, const QString& text, Twips place);

// Ticks or unticks `box` to show what the program holds, without a `toggled`.
void ShowChecked(QCheckBox* box, bool checked);

}  // namespace otbor
