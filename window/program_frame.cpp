#include "window/program_frame.h"

#include <QLabel>
#include <QMenu>
#include <QPushButton>

#include "window/window_controls.h"

namespace otbor {
namespace {

constexpr ReadoutLook kPlain{Weight::Regular, false, std::nullopt};
constexpr ReadoutLook kStageLook{Weight::Bold, false, std::nullopt};

QPushButton* AddButton(QWidget* parent, const char* name, const QString& text, const QString& accessible,
                       Twips place) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(ToPixels(place));
    button->setFont(ControlFont(Weight::Regular));
    button->setAutoDefault(false);
    button->setAccessibleName(accessible);
    return button;
}

// A read-out whose whole text is its tooltip and what a screen reader says of it.
void ShowText(QLabel* label, const QString& text) {
    label->setText(text);
    label->setToolTip(text);
    label->setAccessibleDescription(text);
}

}  // namespace

ProgramFrame::ProgramFrame(QWidget* parent, const QStringList& startPoints)
    : ColumnFrame(parent, QStringLiteral("Прогон"), "ProgramFrame") {
    int row = AddRow();
    stage_ = AddReadout(this, "ProgramStage", {120, row, 2340, 255}, kStageLook);
    stage_->setAccessibleName(QStringLiteral("Стадия прогона"));
    settings_ = AddButton(this, "ProgramSettings", QStringLiteral("Настройки…"), QStringLiteral("Настройки прогона"),
                          {2535, row - 15, 1080, 285});
    row = AddRow();
    progress_ = AddReadout(this, "ProgramProgress", {120, row, 3495, 255}, kPlain);
    progress_->setAccessibleName(QStringLiteral("Ход стадии и чем она кончится"));
    row = AddRow();
    main_ = AddButton(this, "ProgramMain", QString(), QString(), {120, row - 15, 1470, 285});
    next_ = AddButton(this, "ProgramNext", QStringLiteral("Дальше"), QStringLiteral("Следующая стадия прогона"),
                      {1650, row - 15, 900, 285});
    stop_ = AddButton(this, "ProgramStop", QStringLiteral("Прекратить"), QStringLiteral("Прекратить прогон"),
                      {2610, row - 15, 1005, 285});

    startMenu_ = new QMenu(main_);
    startMenu_->setObjectName(QStringLiteral("ProgramStartMenu"));
    for (int i = 0; i < startPoints.size(); ++i) {
        QAction* action = startMenu_->addAction(startPoints[i]);
        connect(action, &QAction::triggered, this, [this, i] { emit StartAsked(i); });
    }
    // A pick the mouse did not make (a screen reader's Press on an item) closes the menu
    // as a click on the item does.
    connect(startMenu_, &QMenu::triggered, startMenu_, &QMenu::close);
    connect(main_, &QPushButton::clicked, this, &ProgramFrame::OnMainClicked);
    connect(next_, &QPushButton::clicked, this, &ProgramFrame::NextAsked);
    connect(stop_, &QPushButton::clicked, this, &ProgramFrame::StopAsked);
    connect(settings_, &QPushButton::clicked, this, &ProgramFrame::SettingsAsked);
    Show({});
}

// The main button is the one command the run wants most now; idle it opens the menu of
// the stages a run may start at.
void ProgramFrame::Show(const ProgramShown& shown) {
    shown_ = shown;
    const bool idle = !shown.started || shown.ended;
    ShowText(stage_, shown.started ? shown.stage + (shown.paused ? QStringLiteral(" — пауза") : QString()) +
                                         QStringLiteral(", ") + shown.time
                                   : QStringLiteral("Прогон не идёт"));
    ShowText(progress_, shown.started ? shown.progress + QStringLiteral("; до: ") + shown.ends
                                      : QStringLiteral("Отбор ведёт закон порога насадки"));
    const QString text = idle                ? QStringLiteral("Начать прогон…")
                         : shown.paused      ? QStringLiteral("Продолжить")
                         : shown.waitsForJar ? QStringLiteral("Ёмкость сменена")
                                             : QStringLiteral("Пауза");
    main_->setText(text);
    main_->setAccessibleName(idle ? QStringLiteral("Начать прогон") : text);
    main_->setAccessibleDescription(idle ? QStringLiteral("открывает список стадий, с которых можно начать") : QString());
    next_->setEnabled(shown.started && !shown.ended);
    stop_->setEnabled(shown.started);
}

// Idle, the menu pops up under the button and the click is over: a menu of the button's
// own would hold the click, and a screen reader's press with it, until the menu closed.
void ProgramFrame::OnMainClicked() {
    if (!shown_.started || shown_.ended) {
        startMenu_->popup(main_->mapToGlobal(QPoint(0, main_->height())));
        return;
    }
    if (shown_.paused) {
        emit ResumeAsked();
    } else if (shown_.waitsForJar) {
        emit JarChanged();
    } else {
        emit PauseAsked();
    }
}

QList<QWidget*> ProgramFrame::FocusOrder() const { return {main_, next_, stop_, settings_}; }

}  // namespace otbor
