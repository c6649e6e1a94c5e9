#pragma once

#include <QFont>
#include <QGraphicsWidget>
#include <QString>

namespace otbor {

// The chart's title over the panels and their legends, one line as high as its type,
// shortened in the middle where the width is too small for all of it.
class ChartTitle : public QGraphicsWidget {
public:
    ChartTitle();

    const QString& Text() const { return text_; }
    void SetText(const QString& text);
    void SetFont(const QFont& font);

    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    QString text_;
    QFont font_;
};

}  // namespace otbor
