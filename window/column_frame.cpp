#include "window/column_frame.h"

#include "window/window_controls.h"

namespace otbor {
namespace {

constexpr int kWidth = 3735;
constexpr int kFirstRowTop = 210;
constexpr int kRowHeight = 315;
constexpr int kBottomMargin = 60;

}  // namespace

ColumnFrame::ColumnFrame(QWidget* parent, const QString& caption, const char* name)
    : CaptionedFrame(caption, parent) {
    setObjectName(QString::fromLatin1(name));
    setFont(ControlFont(Weight::Bold));
    setFixedSize(ToPixels({0, 0, kWidth, kFirstRowTop + kBottomMargin}).size());
}

int ColumnFrame::AddRow() {
    const int top = kFirstRowTop + rows_ * kRowHeight;
    ++rows_;
    setFixedHeight(ToPixels({0, 0, kWidth, kFirstRowTop + rows_ * kRowHeight + kBottomMargin}).height());
    return top;
}

}  // namespace otbor
