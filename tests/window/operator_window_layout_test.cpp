#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QtTest/QTest>

#include "controller/control_state.h"
#include "tests/window/window_test_support.h"
#include "window/operator_window.h"

namespace {

using otbor::testing::Find;

enum class Font { Bold, Regular, None };

struct Placement {
    const char* name;
    const char* container;
    int left, top, width, height;  // twips
    const char* text;              // nullptr: the control shows no text
    Font font;
};

// The window as drawn, in twips from the container's top-left corner; "Layout" is the
// window's client area as drawn.
const Placement kPlacements[] = {
    {"Frame1", "Layout", 0, 0, 3735, 1215, "Температура, градусов", Font::Bold},
    {"Label9", "Frame1", 960, 240, 720, 195, "За цикл", Font::Bold},
    {"Label8", "Frame1", 1920, 240, 555, 195, "Порог", Font::Bold},
    {"Label10", "Frame1", 2880, 240, 675, 195, "Допуск", Font::Bold},
    {"Label6", "Frame1", 120, 480, 840, 195, "Дефлегм", Font::Bold},
    {"Label7", "Frame1", 120, 840, 780, 195, "Насадка", Font::Bold},
    {"T(1)", "Frame1", 960, 480, 735, 240, "55", Font::Bold},
    {"T(2)", "Frame1", 960, 840, 735, 240, "55", Font::Bold},
    {"T2(1)", "Frame1", 1800, 480, 735, 240, "78", Font::Bold},
    {"V(1)", "Frame1", 2520, 480, 255, 240, nullptr, Font::None},
    {"T2(2)", "Frame1", 1800, 840, 735, 240, "78", Font::Bold},
    {"V(2)", "Frame1", 2520, 840, 255, 240, nullptr, Font::None},
    {"T2(3)", "Frame1", 2880, 840, 495, 240, "0.3", Font::Bold},
    {"V(3)", "Frame1", 3360, 840, 255, 240, nullptr, Font::None},

    {"Frame2", "Layout", 0, 1200, 3735, 1695, "Периодичность, миллисекунд", Font::Bold},
    {"Label11", "Frame2", 240, 240, 2085, 195, "Длительность периода", Font::Bold},
    {"cikl", "Frame2", 2520, 240, 855, 255, "2500", Font::Bold},
    {"Label12", "Frame2", 360, 600, 1665, 195, "В том числе отбор", Font::Bold},
    {"otkr", "Frame2", 2520, 600, 855, 255, "0", Font::Bold},
    {"Label13", "Frame2", 360, 960, 1635, 195, "Периодов в цикле", Font::Bold},
    {"T2(0)", "Frame2", 2520, 960, 615, 240, "5", Font::Bold},
    {"V(0)", "Frame2", 3120, 960, 255, 240, nullptr, Font::None},
    {"Label14", "Frame2", 360, 1320, 1755, 195, "Идёт период номер", Font::Bold},
    {"ciklov", "Frame2", 2520, 1320, 615, 255, "0", Font::Bold},

    {"Frame4", "Layout", 0, 2880, 3735, 3375, "Статистика", Font::Bold},
    {"Label15", "Frame4", 120, 360, 2550, 195, "Периодов с начала замеров", Font::Bold},
    {"cici", "Frame4", 2760, 360, 615, 255, "0", Font::Bold},
    {"Label16", "Frame4", 120, 720, 1290, 195, "Время работы", Font::Bold},
    {"La", "Frame4", 2280, 720, 1095, 255, "0", Font::Bold},
    {"Label3", "Frame4", 120, 1080, 1185, 195, "Oбъем всего", Font::Bold},
    {"ml", "Frame4", 2280, 1080, 1095, 255, "0", Font::Bold},
    {"Label4", "Frame4", 120, 1440, 1365, 195, "Объем за цикл", Font::Bold},
    {"mlcikl", "Frame4", 2280, 1440, 1095, 255, "0", Font::Bold},
    {"Command1", "Frame4", 840, 1800, 2055, 375, "Cброс статистики", Font::Regular},
    {"Frame3", "Frame4", 240, 2280, 3255, 975, "Скорость отбора, мл/час", Font::Regular},
    {"Label2", "Frame3", 240, 240, 1635, 195, "С начала замеров", Font::Bold},
    {"srotb", "Frame3", 2160, 240, 855, 255, "0", Font::Bold},
    {"Label1(0)", "Frame3", 240, 600, 1560, 195, "В текущем цикле", Font::Bold},
    {"otb", "Frame3", 2160, 600, 855, 255, "0", Font::Bold},

    {"Frame5", "Layout", 0, 6240, 3735, 1335, "", Font::Bold},
    {"Che", "Frame5", 360, 0, 2415, 255, "Включение будильника", Font::Bold},
    {"Label5(2)", "Frame5", 120, 240, 2085, 195, "Включить звук, набрав", Font::Bold},
    {"T2(4)", "Frame5", 2280, 240, 735, 240, "500", Font::Bold},
    {"V(4)", "Frame5", 3000, 240, 255, 240, nullptr, Font::None},
    {"Label5(0)", "Frame5", 120, 600, 1590, 195, "Набрано уже,  мл", Font::Bold},
    {"volu", "Frame5", 2280, 600, 735, 255, "0", Font::Regular},
    {"Label5(1)", "Frame5", 120, 960, 1695, 255, "Осталось времени", Font::Bold},
    {"TimeRest", "Frame5", 2280, 960, 735, 255, "0", Font::Regular},

    {"Frame6", "Layout", 0, 7680, 3735, 1575, "", Font::Bold},
    {"Ch", "Frame6", 600, 0, 2295, 255, "Добавка текста в лог", Font::Bold},
    {"Text", "Frame6", 120, 240, 3495, 1215, "", Font::Regular},
};

QRect Pixels(const Placement& placement) {
    return {placement.left / 15, placement.top / 15, placement.width / 15, placement.height / 15};
}

std::optional<QString> ShownText(const QWidget* control) {
    if (auto* label = qobject_cast<const QLabel*>(control)) return label->text();
    if (auto* button = qobject_cast<const QAbstractButton*>(control)) return button->text();
    if (auto* frame = qobject_cast<const QGroupBox*>(control)) return frame->title();
    if (auto* note = qobject_cast<const QPlainTextEdit*>(control)) return note->toPlainText();
    return std::nullopt;
}

// Room a control leaves for its text, in pixels.
int TextRoom(const QWidget* control) {
    const QStyle* style = control->style();
    if (qobject_cast<const QCheckBox*>(control)) {
        return control->width() - style->pixelMetric(QStyle::PM_IndicatorWidth) -
               style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing);
    }
    if (qobject_cast<const QPushButton*>(control)) {
        return control->width() - 2 * style->pixelMetric(QStyle::PM_ButtonMargin);
    }
    if (qobject_cast<const QGroupBox*>(control)) return control->width() - 20;
    if (auto* label = qobject_cast<const QLabel*>(control)) return label->contentsRect().width();
    return control->width();
}

class OperatorWindowLayoutTest : public ::testing::Test {
protected:
    otbor::ControlState state;
    otbor::OperatorWindow window{state};
};

TEST_F(OperatorWindowLayoutTest, TitleAndClientArea) {
    EXPECT_EQ(window.objectName(), "Form1");
    EXPECT_EQ(window.windowTitle(), QStringLiteral("ШИМ-управление отбором"));
    window.show();
    QApplication::processEvents();
    const auto* layout = Find<QWidget>(window, "Layout");
    EXPECT_EQ(layout->mapTo(&window, QPoint(0, 0)), QPoint(0, 0));
    EXPECT_EQ(layout->size(), QSize(253, 621));
    // Under the drawn layout, the frame of the column's controls, as wide.
    const auto* column = Find<QWidget>(window, "ColumnFrame");
    EXPECT_EQ(column->mapTo(&window, QPoint(0, 0)), QPoint(0, 621));
    EXPECT_EQ(column->width(), Find<QWidget>(window, "Frame6")->width());
    EXPECT_GT(column->height(), 20);
    // And under it, as wide, the run program's.
    const auto* program = Find<QWidget>(window, "ProgramFrame");
    EXPECT_EQ(program->mapTo(&window, QPoint(0, 0)), QPoint(0, 621 + column->height()));
    EXPECT_EQ(program->width(), column->width());
    EXPECT_GT(program->height(), 20);
    EXPECT_EQ(window.size(), QSize(253, 621 + column->height() + program->height()));
    EXPECT_TRUE(window.isWindow());
    EXPECT_EQ(window.minimumSize(), QSize(0, 0)) << "the window must stay resizable";
    EXPECT_EQ(window.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
}

TEST_F(OperatorWindowLayoutTest, EveryControlAtItsPlaceWithItsText) {
    for (const Placement& placement : kPlacements) {
        SCOPED_TRACE(placement.name);
        auto* control = Find<QWidget>(window, placement.name);
        EXPECT_EQ(control->parentWidget()->objectName(), placement.container);
        EXPECT_EQ(control->geometry(), Pixels(placement));
        const std::optional<QString> text = ShownText(control);
        if (placement.text == nullptr) {
            EXPECT_FALSE(text.has_value());
        } else {
            ASSERT_TRUE(text.has_value());
            EXPECT_EQ(*text, QString::fromUtf8(placement.text));
        }
    }
}

TEST_F(OperatorWindowLayoutTest, LatinInitialsOfTwoCaptionsAreKept) {
    EXPECT_EQ(Find<QPushButton>(window, "Command1")->text().front(), QChar(u'C'));
    EXPECT_EQ(Find<QLabel>(window, "Label3")->text().front(), QChar(u'O'));
}

TEST_F(OperatorWindowLayoutTest, FontsAreLiberationSansBoldOrRegular) {
    for (const Placement& placement : kPlacements) {
        if (placement.font == Font::None) continue;
        SCOPED_TRACE(placement.name);
        const QWidget* control = Find<QWidget>(window, placement.name);
        const QFontInfo info = control->fontInfo();
        EXPECT_EQ(info.family(), "Liberation Sans");
        EXPECT_EQ(info.pixelSize(), 11);
        EXPECT_EQ(info.bold(), placement.font == Font::Bold);
        EXPECT_FALSE(info.italic());
    }
}

TEST_F(OperatorWindowLayoutTest, NoTextIsClipped) {
    for (const Placement& placement : kPlacements) {
        if (placement.text == nullptr || *placement.text == '\0') continue;
        SCOPED_TRACE(placement.name);
        const QWidget* control = Find<QWidget>(window, placement.name);
        const QFontMetrics metrics(control->font());
        EXPECT_LE(metrics.horizontalAdvance(*ShownText(control)), TextRoom(control));
        EXPECT_LE(metrics.height(), control->height());
    }
}

TEST_F(OperatorWindowLayoutTest, ReadoutsHoldTheirWidestUsualValues) {
    const struct {
        const char* name;
        const char* widest;
    } kWidest[] = {
        {"T(1)", "100.125"}, {"T(2)", "100.125"},      {"T2(1)", "100"},    {"T2(2)", "78.5"},
        {"T2(3)", "0.3"},    {"T2(0)", "20"},          {"T2(4)", "20000"},  {"cikl", "2500"},
        {"otkr", "750"},     {"ciklov", "20"},         {"cici", "99999"},   {"La", "00:00:00"},
        {"ml", "99999.99"},  {"mlcikl", "999.99"},     {"srotb", "1234.5"}, {"otb", "1234.5"},
        {"volu", "9999.99"}, {"TimeRest", "99:99:99"},
    };
    for (const auto& readout : kWidest) {
        SCOPED_TRACE(readout.name);
        const auto* label = Find<QLabel>(window, readout.name);
        EXPECT_LE(QFontMetrics(label->font()).horizontalAdvance(QString::fromUtf8(readout.widest)),
                  label->contentsRect().width());
    }
}

TEST_F(OperatorWindowLayoutTest, NoLabelOverlapsAnother) {
    for (const char* frame : {"Frame1", "Frame2", "Frame4", "Frame3", "Frame5", "Frame6"}) {
        const QList<QLabel*> labels =
            Find<QWidget>(window, frame)->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
        for (qsizetype i = 0; i < labels.size(); ++i) {
            for (qsizetype j = i + 1; j < labels.size(); ++j) {
                EXPECT_FALSE(labels[i]->geometry().intersects(labels[j]->geometry()))
                    << labels[i]->objectName().toStdString() << " and "
                    << labels[j]->objectName().toStdString();
            }
        }
    }
}

// The column's frame holds its controls side by side in rows: none overlaps another or
// leaves the frame's inside, and each holds its widest text.
TEST_F(OperatorWindowLayoutTest, TheColumnFramesControlsFitTheirRows) {
    const auto* column = Find<QWidget>(window, "ColumnFrame");
    const QRect inside = column->rect().adjusted(4, 12, -4, -2);
    const QList<QWidget*> controls = column->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    EXPECT_GE(controls.size(), 5);
    for (qsizetype i = 0; i < controls.size(); ++i) {
        const std::string name = controls[i]->objectName().toStdString();
        EXPECT_TRUE(inside.contains(controls[i]->geometry())) << name;
        for (qsizetype j = i + 1; j < controls.size(); ++j) {
            EXPECT_FALSE(controls[i]->geometry().intersects(controls[j]->geometry()))
                << name << " and " << controls[j]->objectName().toStdString();
        }
    }
    const struct {
        const char* name;
        const char* widest;
    } kWidest[] = {
        {"Heater", "Нагрев разрешён"},
        {"HeaterState", "не подключён"},
        {"WarmUpWait", "Ждать прогрева колонны"},
        {"Still", "куб 100.125"},
        {"PackingThreshold", "1013.2 гПа, порог 100.99 °C"},
        {"PackingThreshold", "1013.2 гПа, без поправки"},
        {"Remember", "Запомнить"},
    };
    for (const auto& control : kWidest) {
        SCOPED_TRACE(control.name);
        const auto* widget = Find<QWidget>(window, control.name);
        const QFontMetrics metrics(widget->font());
        EXPECT_LE(metrics.horizontalAdvance(QString::fromUtf8(control.widest)), TextRoom(widget));
        EXPECT_LE(metrics.height(), widget->height());
    }
}

QColor PixelAt(const QImage& image, const QWidget& window, const QWidget* control, QPoint at) {
    return image.pixelColor(control->mapTo(&window, at));
}

TEST_F(OperatorWindowLayoutTest, ReadoutsAreBoxedAndColoured) {
    const QColor kDialog = window.palette().color(QPalette::Window);
    const struct {
        const char* name;
        QColor background;
    } kReadouts[] = {
        {"T(1)", QColor(0xFFC0C0)},
        {"T(2)", QColor(0xFFFFC0)},
        {"T2(1)", QColor(0xFF8080)},
        {"T2(2)", QColor(0xFFFF00)},
        {"T2(3)", QColor(0x80FFFF)},
        {"T2(4)", QColor(0xFFC0C0)},
        {"T2(0)", kDialog},
        {"cikl", kDialog},
        {"otkr", kDialog},
        {"ciklov", kDialog},
        {"cici", kDialog},
        {"La", kDialog},
        {"ml", kDialog},
        {"mlcikl", kDialog},
        {"srotb", kDialog},
        {"otb", kDialog},
        {"volu", kDialog},
        {"TimeRest", kDialog},
    };
    const QImage image = window.grab().toImage();
    for (const auto& readout : kReadouts) {
        SCOPED_TRACE(readout.name);
        const auto* label = Find<QLabel>(window, readout.name);
        // A spinner covers the right edge of the read-out it sets, so look at the left.
        const QPoint bottomLeft(0, label->height() - 1);
        EXPECT_EQ(PixelAt(image, window, label, {0, 0}), QColor(Qt::black));
        EXPECT_EQ(PixelAt(image, window, label, bottomLeft), QColor(Qt::black));
        EXPECT_EQ(PixelAt(image, window, label, bottomLeft + QPoint(2, -2)), readout.background);
        EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(Qt::black));
    }
}

TEST_F(OperatorWindowLayoutTest, ReadoutAlignment) {
    for (const char* name :
         {"T(1)", "T(2)", "T2(0)", "T2(1)", "T2(2)", "T2(3)", "T2(4)", "cikl", "otkr", "ciklov"}) {
        EXPECT_TRUE(Find<QLabel>(window, name)->alignment() & Qt::AlignHCenter) << name;
    }
    for (const char* name : {"cici", "La", "ml", "mlcikl", "srotb", "otb", "volu", "TimeRest"}) {
        EXPECT_TRUE(Find<QLabel>(window, name)->alignment() & Qt::AlignLeft) << name;
    }
}

bool HasBluePixel(const QImage& image, QRect area) {
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor colour = image.pixelColor(x, y);
            if (colour.blue() > 200 && colour.red() < 60 && colour.green() < 60) return true;
        }
    }
    return false;
}

TEST_F(OperatorWindowLayoutTest, CaptionsAndCheckBoxesAreBlue) {
    const QImage image = window.grab().toImage();
    for (const char* name : {"Frame1", "Frame2", "Frame4", "Frame3"}) {
        const auto* frame = Find<QGroupBox>(window, name);
        const QRect caption(frame->mapTo(&window, QPoint(0, 0)), QSize(frame->width(), 13));
        EXPECT_TRUE(HasBluePixel(image, caption)) << name;
    }
    for (const char* name : {"Che", "Ch"}) {
        const auto* box = Find<QCheckBox>(window, name);
        EXPECT_EQ(box->palette().color(QPalette::WindowText), QColor(0x0000FF)) << name;
        EXPECT_TRUE(HasBluePixel(image, QRect(box->mapTo(&window, QPoint(0, 0)), box->size())))
            << name;
    }
    EXPECT_FALSE(HasBluePixel(image, Find<QLabel>(window, "Label9")
                                         ->geometry()
                                         .translated(Find<QWidget>(window, "Frame1")->pos())))
        << "a caption inside a frame must not inherit the frame's blue";
}

TEST_F(OperatorWindowLayoutTest, ResizingMovesNothing) {
    window.show();
    QApplication::processEvents();
    std::vector<std::pair<QWidget*, QRect>> before;
    for (const Placement& placement : kPlacements) {
        QWidget* control = Find<QWidget>(window, placement.name);
        before.emplace_back(control, control->geometry());
    }
    window.resize(640, 480);
    QApplication::processEvents();
    window.showMaximized();
    QApplication::processEvents();
    window.resize(100, 100);
    QApplication::processEvents();
    for (const auto& [control, geometry] : before) {
        EXPECT_EQ(control->geometry(), geometry) << control->objectName().toStdString();
    }
}

TEST_F(OperatorWindowLayoutTest, OnlyInputsTakeTheFocus) {
    const QStringList inputs = {"V(0)",     "V(1)", "V(2)", "V(3)", "V(4)",
                                "Command1", "Che",  "Ch",   "Text"};
    for (const Placement& placement : kPlacements) {
        const auto* control = Find<QWidget>(window, placement.name);
        EXPECT_EQ(control->focusPolicy() != Qt::NoFocus, inputs.contains(placement.name))
            << placement.name;
    }
}

TEST_F(OperatorWindowLayoutTest, FocusStartsOnTheToleranceAndGoesRoundInOrder) {
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_EQ(QApplication::focusWidget(), Find<QWidget>(window, "V(3)"));

    // The heating permit without a heater output, «Запомнить» before a cycle, and the run
    // program's «Дальше» and «Прекратить» without a run, are disabled.
    const char* kOrder[] = {"V(1)", "V(2)", "V(0)",       "Command1",    "Che",
                            "V(4)", "Text", "Ch",         "WarmUpWait",  "ProgramMain",
                            "ProgramSettings", "V(3)"};
    for (const char* name : kOrder) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_EQ(QApplication::focusWidget()->objectName(), name);
    }
}

}  // namespace
