#pragma once

#include <QGroupBox>

namespace otbor {

// A group frame drawn the same on every style: an etched edge, and the caption in
// blue on the top edge in the frame's own font (the styles' group boxes force a bold
// caption and take its colour from the palette the children inherit). The edge runs
// through the middle of the caption line, also when there is no caption, so that a
// check box placed at the top covers it just as a caption would.
class CaptionedFrame : public QGroupBox {
    Q_OBJECT
public:
    CaptionedFrame(const QString& caption, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace otbor
