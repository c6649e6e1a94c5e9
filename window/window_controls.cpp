#include "window/window_controls.h"

#include "window/captioned_frame.h"
#include "window/readout_label.h"

#include <QCheckBox>
#include <QLabel>
#include <QPalette>
#include <QSignalBlocker>

namespace otbor {
namespace {

constexpr int kTwipsPerPixel = 15;

void Place(QWidget* widget, const char* name, Twips place) {
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(ToPixels(place));
}

void SetColours(QWidget* widget, std::optional<QColor> background, QColor text) {
    QPalette palette = widget->palette();
    if (background) palette.setColor(QPalette::Window, *background);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::ButtonText, text);
    widget->setPalette(palette);
}

}  // namespace

QRect ToPixels(Twips place) {
    return {place.left / kTwipsPerPixel, place.top / kTwipsPerPixel, place.width / kTwipsPerPixel,
            place.height / kTwipsPerPixel};
}

QFont ControlFont(Weight weight) {
    QFont font(QStringLiteral("Liberation Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    font.setWeight(weight == Weight::Bold ? QFont::Bold : QFont::Normal);
    return font;
}

QGroupBox* AddFrame(QWidget* parent, const char* name, const QString& caption, Weight captionWeight,
                    Twips place) {
    auto* frame = new CaptionedFrame(caption, parent);
    Place(frame, name, place);
    frame->setFont(ControlFont(captionWeight));
    return frame;
}

QLabel* AddCaption(QWidget* parent, const char* name, const QString& text, Twips place) {
    auto* label = new QLabel(text, parent);
    Place(label, name, place);
    label->setFont(ControlFont(Weight::Bold));
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

QLabel* AddReadout(QWidget* parent, const char* name, Twips place, ReadoutLook look) {
    auto* label = new ReadoutLabel(parent);
    Place(label, name, place);
    label->setFont(ControlFont(look.weight));
    label->setFrameStyle(QFrame::Box | QFrame::Plain);
    label->setLineWidth(1);
    label->setAlignment((look.centred ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter);
    if (look.background) {
        label->setAutoFillBackground(true);
        SetColours(label, look.background, Qt::black);
    }
    return label;
}

QCheckBox* AddFrameCheckBox(QWidget* parent, const char* name, const QString& text, Twips place) {
    auto* box = new QCheckBox(text, parent);
    Place(box, name, place);
    box->setFont(ControlFont(Weight::Bold));
    box->setAutoFillBackground(true);
    SetColours(box, std::nullopt, kCaptionBlue);
    return box;
}

void ShowChecked(QCheckBox* box, bool checked) {
    const QSignalBlocker quiet(box);
    box->setChecked(checked);
}

}  // namespace otbor
