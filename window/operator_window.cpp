#include "window/operator_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <utility>

#include "controller/commands.h"
#include "controller/evaluate_cycle.h"
#include "controller/text_forms.h"
#include "window/column_frame.h"
#include "window/program_frame.h"
#include "window/setpoint_spinner.h"

namespace otbor {
namespace {

const QString kTitle = QStringLiteral("ШИМ-управление отбором");
constexpr QSize kClientSize(253, 621);
// Until the window manager has framed the window its title bar and border are unknown;
// this much room is kept for them.
constexpr QSize kUnknownFrame(10, 40);
// The problems the window keeps room for under the layout before it puts the frames
// beside it: a trace port and a computer that may sleep give two, and one more comes.
constexpr int kRoomedProblemLines = 3;

const QColor kPink(0xFF, 0xC0, 0xC0);
const QColor kPaleYellow(0xFF, 0xFF, 0xC0);
const QColor kRed(0xFF, 0x80, 0x80);
const QColor kYellow(0xFF, 0xFF, 0x00);
const QColor kCyan(0x80, 0xFF, 0xFF);
const QColor kGreen(0x80, 0xFF, 0x80);

ReadoutLook Centred(std::optional<QColor> background = std::nullopt) {
    return {Weight::Bold, true, background};
}

constexpr ReadoutLook kRegular{Weight::Regular, false, std::nullopt};

}  // namespace

OperatorWindow::OperatorWindow(ControlState& state, QWidget* parent)
    : QWidget(parent),
      state_(state),
      scroll_(new QScrollArea(this)),
      layout_(new QWidget) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(kTitle);
    setFont(ControlFont(Weight::Regular));

    layout_->setObjectName(QStringLiteral("Layout"));
    layout_->setFixedSize(kClientSize);
    scroll_->setObjectName(QStringLiteral("LayoutScroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->setBackgroundRole(QPalette::Window);
    // A control that takes the focus (by Tab, say) scrolls into sight when the layout is
    // cut: all of it, where the scroll area would show only the note's cursor line.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* focused) {
        if (focused == nullptr || !layout_->isAncestorOf(focused)) return;
        const QRect place(focused->mapTo(layout_, QPoint(0, 0)), focused->size());
        scroll_->ensureVisible(place.center().x(), place.center().y(), place.width() / 2 + 1,
                               place.height() / 2 + 1);
    });

    // The parts in the order Tab takes their controls: the layout's, the frames', and
    // the problems' buttons, which come and go, after all of them.
    scroll_->setWidget(layout_);
    BuildTemperatureFrame();
    BuildPeriodFrame();
    BuildStatisticsFrame();
    BuildAlarmFrame();
    BuildNoteFrame();
    frames_ = new QWidget(this);
    frames_->setObjectName(QStringLiteral("AddedFrames"));
    BuildColumnFrame();
    BuildProgramFrame();
    frames_->setFixedSize(kClientSize.width(), column_->height() + program_->height());
    strip_ = new ProblemStrip(this);
    place_ = ChooseFramesPlace(Parts(), ScreenRoom(), ProblemStrip::HeightOfLines(kRoomedProblemLines));
    fittedSize_ = size();
    FitToScreen();
    Arrange();
    SetFocusOrder();
    ShowHeater(false, false);
    ShowState();
    spinners_[3]->setFocus();
}

void OperatorWindow::BuildTemperatureFrame() {
    QWidget* frame = AddFrame(layout_, "Frame1", QStringLiteral("Температура, градусов"), Weight::Bold,
                              {0, 0, 3735, 1215});
    AddCaption(frame, "Label9", QStringLiteral("За цикл"), {960, 240, 720, 195});
    AddCaption(frame, "Label8", QStringLiteral("Порог"), {1920, 240, 555, 195});
    AddCaption(frame, "Label10", QStringLiteral("Допуск"), {2880, 240, 675, 195});
    AddCaption(frame, "Label6", QStringLiteral("Дефлегм"), {120, 480, 840, 195});
    AddCaption(frame, "Label7", QStringLiteral("Насадка"), {120, 840, 780, 195});
    AddField(frame, "T(1)", state_.T[1], {960, 480, 735, 240}, Centred(kPink));
    AddField(frame, "T(2)", state_.T[2], {960, 840, 735, 240}, Centred(kPaleYellow));
    AddField(frame, "T2(1)", state_.T2[1], {1800, 480, 735, 240}, Centred(kRed));
    AddSpinner(frame, 1, QStringLiteral("Порог дефлегматора"), {2520, 480, 255, 240});
    AddField(frame, "T2(2)", state_.T2[2], {1800, 840, 735, 240}, Centred(kYellow));
    AddSpinner(frame, 2, QStringLiteral("Порог насадки"), {2520, 840, 255, 240});
    AddField(frame, "T2(3)", state_.T2[3], {2880, 840, 495, 240}, Centred(kCyan));
    AddSpinner(frame, 3, QStringLiteral("Допуск"), {3360, 840, 255, 240});
}

void OperatorWindow::BuildPeriodFrame() {
    QWidget* frame = AddFrame(layout_, "Frame2", QStringLiteral("Периодичность, миллисекунд"),
                              Weight::Bold, {0, 1200, 3735, 1695});
    AddCaption(frame, "Label11", QStringLiteral("Длительность периода"), {240, 240, 2085, 195});
    AddField(frame, "cikl", state_.cikl, {2520, 240, 855, 255}, Centred());
    AddCaption(frame, "Label12", QStringLiteral("В том числе отбор"), {360, 600, 1665, 195});
    AddField(frame, "otkr", state_.otkr, {2520, 600, 855, 255}, Centred());
    AddCaption(frame, "Label13", QStringLiteral("Периодов в цикле"), {360, 960, 1635, 195});
    AddField(frame, "T2(0)", state_.T2[0], {2520, 960, 615, 240}, Centred());
    AddSpinner(frame, 0, QStringLiteral("Периодов в цикле"), {3120, 960, 255, 240});
    AddCaption(frame, "Label14", QStringLiteral("Идёт период номер"), {360, 1320, 1755, 195});
    AddField(frame, "ciklov", state_.ciklov, {2520, 1320, 615, 255}, Centred());
}

void OperatorWindow::BuildStatisticsFrame() {
    QWidget* frame =
        AddFrame(layout_, "Frame4", QStringLiteral("Статистика"), Weight::Bold, {0, 2880, 3735, 3375});
    AddCaption(frame, "Label15", QStringLiteral("Периодов с начала замеров"),
               {120, 360, 2550, 195});
    AddField(frame, "cici", state_.cici, {2760, 360, 615, 255});
    AddCaption(frame, "Label16", QStringLiteral("Время работы"), {120, 720, 1290, 195});
    AddField(frame, "La", state_.La, {2280, 720, 1095, 255});
    // The caption's first letter is a Latin O, as the operators have always seen it.
    AddCaption(frame, "Label3", QStringLiteral("Oбъем всего"), {120, 1080, 1185, 195});
    AddField(frame, "ml", state_.ml, {2280, 1080, 1095, 255});
    AddCaption(frame, "Label4", QStringLiteral("Объем за цикл"), {120, 1440, 1365, 195});
    AddField(frame, "mlcikl", state_.mlcikl, {2280, 1440, 1095, 255});

    // The caption's first letter is a Latin C, as the operators have always seen it.
    reset_ = new QPushButton(QStringLiteral("Cброс статистики"), frame);
    reset_->setObjectName(QStringLiteral("Command1"));
    reset_->setGeometry(ToPixels({840, 1800, 2055, 375}));
    reset_->setFont(ControlFont(Weight::Regular));
    reset_->setAutoDefault(false);
    connect(reset_, &QPushButton::clicked, this, &OperatorWindow::OnResetClicked);

    QWidget* rates = AddFrame(frame, "Frame3", QStringLiteral("Скорость отбора, мл/час"),
                              Weight::Regular, {240, 2280, 3255, 975});
    AddCaption(rates, "Label2", QStringLiteral("С начала замеров"), {240, 240, 1635, 195});
    AddField(rates, "srotb", state_.srotb, {2160, 240, 855, 255});
    AddCaption(rates, "Label1(0)", QStringLiteral("В текущем цикле"), {240, 600, 1560, 195});
    AddField(rates, "otb", state_.otb, {2160, 600, 855, 255});
}

void OperatorWindow::BuildAlarmFrame() {
    QWidget* frame = AddFrame(layout_, "Frame5", QString(), Weight::Bold, {0, 6240, 3735, 1335});
    alarm_ =
        AddFrameCheckBox(frame, "Che", QStringLiteral("Включение будильника"), {360, 0, 2415, 255});
    connect(alarm_, &QCheckBox::toggled, this, &OperatorWindow::OnAlarmClicked);
    AddCaption(frame, "Label5(2)", QStringLiteral("Включить звук, набрав"), {120, 240, 2085, 195});
    AddField(frame, "T2(4)", state_.T2[4], {2280, 240, 735, 240}, Centred(kPink));
    AddSpinner(frame, 4, QStringLiteral("Включить звук, набрав, мл"), {3000, 240, 255, 240});
    AddCaption(frame, "Label5(0)", QStringLiteral("Набрано уже,  мл"), {120, 600, 1590, 195});
    AddField(frame, "volu", state_.volu, {2280, 600, 735, 255}, kRegular);
    AddCaption(frame, "Label5(1)", QStringLiteral("Осталось времени"), {120, 960, 1695, 255});
    AddField(frame, "TimeRest", state_.TimeRest, {2280, 960, 735, 255}, kRegular);
}

void OperatorWindow::BuildNoteFrame() {
    QWidget* frame = AddFrame(layout_, "Frame6", QString(), Weight::Bold, {0, 7680, 3735, 1575});
    noteWanted_ =
        AddFrameCheckBox(frame, "Ch", QStringLiteral("Добавка текста в лог"), {600, 0, 2295, 255});
    connect(noteWanted_, &QCheckBox::toggled, this, [this](bool checked) { state_.Ch = checked; });

    note_ = new QPlainTextEdit(frame);
    note_->setObjectName(QStringLiteral("Text"));
    note_->setGeometry(ToPixels({120, 240, 3495, 1215}));
    note_->setFont(ControlFont(Weight::Regular));
    note_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    note_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab moves on to the next control, so the focus order goes all the way round.
    note_->setTabChangesFocus(true);
    connect(note_, &QPlainTextEdit::textChanged, this, &OperatorWindow::OnNoteEdited);
}

// Rows join it as other controls come; the window is as tall as they make it.
void OperatorWindow::BuildColumnFrame() {
    column_ = new ColumnFrame(frames_);
    AddHeaterRow();
    AddWarmUpRow();
    AddPressureRow();
}

// The stages a run may start at, in the order the frame's menu offers them.
void OperatorWindow::BuildProgramFrame() {
    program_ = new ProgramFrame(frames_, {QStringLiteral("с прогрева"), QStringLiteral("со стабилизации"),
                                           QStringLiteral("с голов"), QStringLiteral("с тела"),
                                           QStringLiteral("с хвостов")});
    program_->move(0, column_->height());
}

void OperatorWindow::AddHeaterRow() {
    const int row = column_->AddRow();
    heater_ = AddFrameCheckBox(column_, "Heater", QStringLiteral("Нагрев разрешён"),
                               {120, row, 2055, 255});
    heater_->setAccessibleName(heater_->text());
    connect(heater_, &QCheckBox::toggled, this, [this](bool checked) {
        emit HeaterClicked(checked);
    });
    heaterState_ = AddReadout(column_, "HeaterState", {2280, row, 1335, 255}, Centred());
    heaterState_->setAutoFillBackground(true);
    heaterState_->setAccessibleName(QStringLiteral("Состояние нагрева"));
}

// The still's temperature (the logger's third channel) shares the row.
void OperatorWindow::AddWarmUpRow() {
    const int row = column_->AddRow();
    warmUpWait_ = AddFrameCheckBox(column_, "WarmUpWait", QStringLiteral("Ждать прогрева колонны"),
                                   {120, row, 2460, 255});
    warmUpWait_->setAccessibleName(warmUpWait_->text());
    const QString explained =
        QStringLiteral("Клапан закрыт, пока насадка намного (больше чем на 3 °C) ниже порога");
    warmUpWait_->setToolTip(explained);
    warmUpWait_->setAccessibleDescription(explained);
    connect(warmUpWait_, &QCheckBox::toggled, this, [this](bool checked) {
        emit WarmUpWaitClicked(checked);
    });
    still_ = AddReadout(column_, "Still", {2640, row, 975, 255}, Centred());
    still_->setAccessibleName(QStringLiteral("Температура куба"));
    still_->setToolTip(QStringLiteral("Куб: третий датчик регистратора"));
}

void OperatorWindow::AddPressureRow() {
    const int row = column_->AddRow();
    packingThreshold_ = AddReadout(column_, "PackingThreshold", {120, row, 2400, 255}, kRegular);
    packingThreshold_->setAccessibleName(QStringLiteral("Давление и порог насадки"));
    remember_ = new QPushButton(QStringLiteral("Запомнить"), column_);
    remember_->setObjectName(QStringLiteral("Remember"));
    remember_->setGeometry(ToPixels({2595, row - 15, 1020, 285}));
    remember_->setFont(ControlFont(Weight::Regular));
    remember_->setAutoDefault(false);
    remember_->setAccessibleName(QStringLiteral("Запомнить порог насадки"));
    connect(remember_, &QPushButton::clicked, this, &OperatorWindow::RememberClicked);
    ShowPackingThreshold(QStringLiteral("без барометра"),
                         QStringLiteral("Барометра нет: порог насадки без поправки на давление"));
    OfferToRemember(false, QStringLiteral("Нет ещё ни одного цикла"));
}

void OperatorWindow::ShowHeater(bool wired, bool permitted) {
    heater_->setEnabled(wired);
    ShowChecked(heater_, wired && permitted);
    const QString state = !wired      ? QStringLiteral("не подключён")
                          : permitted ? QStringLiteral("разрешён")
                                      : QStringLiteral("выключен");
    heaterState_->setText(state);
    QPalette palette = heaterState_->palette();
    palette.setColor(QPalette::Window, !wired      ? this->palette().color(QPalette::Window)
                                       : permitted ? kGreen
                                                   : kRed);
    heaterState_->setPalette(palette);
    heater_->setAccessibleDescription(QStringLiteral("нагрев ") + state);
}

void OperatorWindow::ShowWarmUpWait(bool wait) { ShowChecked(warmUpWait_, wait); }

void OperatorWindow::ShowPackingThreshold(const QString& shown, const QString& explained) {
    packingThreshold_->setText(shown);
    packingThreshold_->setToolTip(explained);
    packingThreshold_->setAccessibleDescription(explained);
}

// A disabled button still shows its tooltip: the operator learns why it cannot be used.
void OperatorWindow::OfferToRemember(bool possible, const QString& explained) {
    remember_->setEnabled(possible);
    remember_->setToolTip(explained);
    remember_->setAccessibleDescription(explained);
}

void OperatorWindow::MoveSpinnerTo(int index, int position) { OnSpinnerMoved(index, position); }

void OperatorWindow::AddField(QWidget* frame, const char* name, const std::string& text,
                              Twips place, ReadoutLook look) {
    readouts_.push_back({AddReadout(frame, name, place, look), &text});
}

void OperatorWindow::AddSpinner(QWidget* frame, int index, const QString& accessibleName, Twips place) {
    auto* spinner = new SetpointSpinner(kSpinners.at(static_cast<std::size_t>(index)), frame);
    spinner->setObjectName(QStringLiteral("V(%1)").arg(index));
    spinner->setAccessibleName(accessibleName);
    spinner->setGeometry(ToPixels(place));
    connect(spinner, &SetpointSpinner::Moved, this,
            [this, index](int position) { OnSpinnerMoved(index, position); });
    spinners_.at(static_cast<std::size_t>(index)) = spinner;
}

void OperatorWindow::SetFocusOrder() {
    QWidget* const order[] = {spinners_[3], spinners_[1], spinners_[2], spinners_[0], reset_,
                              alarm_,       spinners_[4], note_,        noteWanted_,  heater_,
                              warmUpWait_,  remember_};
    for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
    QWidget* before = remember_;
    for (QWidget* next : program_->FocusOrder()) setTabOrder(std::exchange(before, next), next);
}

void OperatorWindow::ShowState() {
    for (const Readout& readout : readouts_) {
        readout.label->setText(QString::fromStdString(*readout.text));
    }
    for (std::size_t i = 0; i < spinners_.size(); ++i) spinners_[i]->SetPosition(state_.V[i]);
    // The third reading is the still's.
    const bool stillRead = LenientNumber(state_.T3) > kValidReadingAbove;
    still_->setText(QStringLiteral("куб ") + (stillRead ? QString::fromStdString(state_.T3) : QStringLiteral("—")));
    ShowChecked(alarm_, state_.Che);
    ShowChecked(noteWanted_, state_.Ch);
    const QString note = QString::fromStdString(state_.Text);
    if (note != note_->toPlainText()) {
        const QSignalBlocker quiet(note_);
        note_->setPlainText(note);
    }
}

void OperatorWindow::ShowProblems(const std::vector<ShownProblem>& problems) {
    const int before = NaturalHeight(Parts(), place_);
    TakeOperatorsHeight();
    strip_->Show(problems);
    if (NaturalHeight(Parts(), place_) != before) {
        FitToScreen();
        KeepOnScreen();
    }
    Arrange();  // also when the window's size stays, at the screen's foot
}

WindowParts OperatorWindow::Parts() const {
    return {kClientSize, frames_->size(), style()->pixelMetric(QStyle::PM_ScrollBarExtent),
            [this](int width) { return strip_->HeightFor(width); }};
}

void OperatorWindow::Arrange() {
    // A pixel lost to rounding comes off the strip's foot, so that no scroll bar shows
    // for it.
    const int roundedOff = HasFittedSize() ? std::max(0, fittedSize_.height() - height()) : 0;
    const PartPlaces places = PlaceParts(Parts(), place_, size(), roundedOff);
    scroll_->setGeometry(places.layoutView);
    frames_->move(places.frames.topLeft());
    strip_->setGeometry(places.strip);
}

// The room the screen has for the window's inside, within its title bar and border and
// clear of the panels.
QSize OperatorWindow::ScreenRoom() const {
    const QScreen* shownOn = screen();
    if (shownOn == nullptr) return {QWIDGETSIZE_MAX, QWIDGETSIZE_MAX};
    const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    // At a fractional scale the margins come rounded to whole pixels of the layout, and
    // may be a screen pixel short.
    const qreal scale = devicePixelRatioF();
    const int rounding = scale == std::floor(scale) ? 0 : 1;
    const QSize frameSize = frame.isNull() ? kUnknownFrame
                                           : QSize(frame.left() + frame.right() + rounding,
                                                   frame.top() + frame.bottom() + rounding);
    return shownOn->availableGeometry().size() - frameSize;
}

// The height the window wants, cut to the screen; a cut layout scrolls, and the window
// widens by the scroll bar so that nothing scrolls sideways. A width the operator gave
// is kept where it is wide enough.
QSize OperatorWindow::FittedSize() const {
    const WindowParts parts = Parts();
    const int height = std::min(NaturalHeight(parts, place_) + operatorsExtraHeight_, ScreenRoom().height());
    const int needed = NeededWidth(parts, place_, height);
    return {HasFittedSize() ? needed : std::max(width(), needed), height};
}

void OperatorWindow::FitToScreen() {
    fittedSize_ = FittedSize();
    resize(fittedSize_);
}

// A window that grew past the screen's edge moves back as far as it grew.
void OperatorWindow::KeepOnScreen() {
    if (!isVisible() || screen() == nullptr) return;
    const QRect available = screen()->availableGeometry();
    const QMargins frame = windowHandle()->frameMargins();
    const int right = geometry().right() + frame.right();
    const int bottom = geometry().bottom() + frame.bottom();
    QPoint place = pos();
    if (right > available.right()) place.setX(std::max(available.left(), x() - (right - available.right())));
    if (bottom > available.bottom()) place.setY(std::max(available.top(), y() - (bottom - available.bottom())));
    if (place != pos()) move(place);
}

void OperatorWindow::resizeEvent(QResizeEvent* /*event*/) { Arrange(); }

// A size other than the one the window was last given is the operator's own: the
// window keeps the height he chose, as far above or below its natural height.
void OperatorWindow::TakeOperatorsHeight() {
    if (!HasFittedSize()) operatorsExtraHeight_ = height() - NaturalHeight(Parts(), place_);
}

// At a fractional scale the screen's pixels, rounded back, may leave the window a pixel
// short of the size it was given: that is still the size given.
bool OperatorWindow::HasFittedSize() const {
    return std::abs(width() - fittedSize_.width()) <= 1 &&
           std::abs(height() - fittedSize_.height()) <= 1;
}

// The room may have changed since the window was last fitted: the window manager's frame
// is known once it has framed the window, and the window may have moved to another
// screen, where the frames may have to stand elsewhere.
void OperatorWindow::Refit() {
    TakeOperatorsHeight();
    const FramesPlace place =
        ChooseFramesPlace(Parts(), ScreenRoom(), ProblemStrip::HeightOfLines(kRoomedProblemLines));
    if (place != place_) {
        place_ = place;
        operatorsExtraHeight_ = 0;
        FitToScreen();
        Arrange();
        return;
    }
    const QSize fitted = FittedSize();
    if (std::abs(height() - fitted.height()) > 1 || std::abs(width() - fitted.width()) > 1) FitToScreen();
}

void OperatorWindow::showEvent(QShowEvent* /*event*/) { Refit(); }

void OperatorWindow::moveEvent(QMoveEvent* /*event*/) { Refit(); }

void OperatorWindow::OnSpinnerMoved(int index, int position) {
    MoveSpinner(state_, index, position);
    ShowState();
    emit SpinnerMoved(index);
}

void OperatorWindow::OnAlarmClicked(bool checked) {
    state_.Che = checked;
    ResetAlarm(state_);
    ShowState();
    emit AlarmClicked(checked);
}

void OperatorWindow::OnResetClicked() {
    ResetStatistics(state_);
    ShowState();
}

void OperatorWindow::OnNoteEdited() { state_.Text = note_->toPlainText().toStdString(); }

void OperatorWindow::closeEvent(QCloseEvent* event) {
    if (!closing_) {
        closing_ = true;
        emit Closing();
    }
    event->accept();
}

}  // namespace otbor
