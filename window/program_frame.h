#pragma once

#include <QString>
#include <QStringList>

#include "window/column_frame.h"

class QLabel;
class QMenu;
class QPushButton;

namespace otbor {

// What the run program's frame shows, in the program's own words.
struct ProgramShown {
    bool started = false;      // a run goes on (or has ended and is not given up)
    bool paused = false;
    bool waitsForJar = false;  // a jar change waits for the operator
    bool ended = false;        // at «Конец»
    QString stage;             // «Тело»
    QString time;              // in the stage: "1:05:30"
    QString progress;          // how far the stage has come
    QString ends;              // what ends it
};

// The run program in the window, under the column's frame, in three rows: the stage with
// its time in it; how far it has come and what ends it; and the run's commands: «Начать прогон…»
// (from the start or from a stage the operator picks), which becomes «Пауза»,
// «Продолжить» or «Ёмкость сменена» while a run goes on; «Дальше» to the next stage;
// «Прекратить» to give the run up; «Настройки…» for the run's settings.
class ProgramFrame : public ColumnFrame {
    Q_OBJECT
public:
    // `startPoints` name the stages a run may begin at, in the start menu's order.
    ProgramFrame(QWidget* parent, const QStringList& startPoints);

    void Show(const ProgramShown& shown);

    // Its controls in the order Tab takes them.
    QList<QWidget*> FocusOrder() const;

signals:
    void StartAsked(int point);  // the index of the start point picked
    void PauseAsked();
    void ResumeAsked();
    void JarChanged();
    void NextAsked();
    void StopAsked();
    void SettingsAsked();

private:
    void OnMainClicked();

    QLabel* stage_;
    QLabel* progress_;
    QPushButton* main_;
    QMenu* startMenu_;
    QPushButton* next_;
    QPushButton* stop_;
    QPushButton* settings_;
    ProgramShown shown_;
};

}  // namespace otbor
