#pragma once

#include <QLabel>

namespace otbor {

// A bordered read-out that draws its one line of text itself: the label's own drawing
// puts the text at the top of the box, shifted by an indent, so that at larger scales
// the digits sat on the lower border. Here the digits are centred between the borders
// at every scale, and a text wider than the box (a negative time left, say) is drawn in
// a smaller size of the same font rather than cut; the box keeps its place and size.
class ReadoutLabel : public QLabel {
    Q_OBJECT
public:
    explicit ReadoutLabel(QWidget* parent);

    // The font the text is drawn in now: the label's own, or a smaller one when the
    // text would not fit.
    QFont ShownFont() const;
    // Where the text is drawn in ShownFont(): its advance wide, its line high.
    QRectF TextRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect TextRoom() const;
};

}  // namespace otbor
