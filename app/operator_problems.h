#pragma once

#include <QObject>
#include <QString>

#include <map>
#include <optional>
#include <vector>

#include "window/problem_strip.h"

namespace otbor {

// Every kind of trouble the operator must act on. Each is either present, with a
// text, or not; the order here is their urgency, the most urgent first.
enum class ProblemKind {
    kOverheat,          // the dephlegmator above its threshold, or climbing to it: the cooling fails
    kCoolingWater,      // the cooling water's flow below its minimum: the cooling has failed
    kValve,             // the valve is not driven though it should be: no port, a failed write
    kHeaterOff,         // the heating permit was withdrawn, or the heater's line cannot be written
    kJarChange,         // the run program waits, the valve closed, for the next jar under it
    kValveLineChanged,  // another program changed the valve's line behind the program's back
    kCrashGuard,        // nothing would close the valve if the program died or hung
    kHungStopped,       // the program hung at its last run, and its guard stopped it
    kSensorData,        // the last cycle had no valid reading of a channel
    kSensorNumbers,     // the sensor file holds numbers with a decimal comma: not counted
    kPressureRefused,   // the pressure moves too far or too fast: the threshold is uncorrected
    kSensorFileKept,    // the sensor file could not be deleted
    kSave,              // the state or the log record was not saved
    kAlarmSilent,       // the alarm is on but no sound can play
    kCalibration,       // the valve's calibration cannot be read: the standard flow is used
    kValveSimulated,    // the valve is left alone on purpose: a simulation, or switched off
    kPackingCold,       // the packing far below its threshold: the law opens fully
    kPressureStale,     // no fresh plausible pressure: the threshold is uncorrected
    kCoolingWaterStale, // the flow file has no fresh reading: the water is not watched
    kSettingsRefused,   // a setting, or the settings file, could not be right: defaults used
    kModemManager,      // ModemManager runs and may open the valve's serial port
    kSleep,             // the computer may go to sleep
    kSlept,             // the computer slept: no pulses until the next cycle boundary
    kProgramPaused,     // the run program is paused, the valve closed, until the operator resumes it
    kProgramRefused,    // the run program refused the operator's command, and why
    kRunEnded,          // the run program has ended its run: the summary
};

// Red where take-off or its record is at risk, yellow where the operator should know but
// nothing is at risk now.
ProblemWeight WeightOf(ProblemKind kind);

// The one list of the operator's current problems. Whoever finds or clears a problem
// says so here; the window title, the window's problem strip and the notifications
// follow from the list alone.
class OperatorProblems : public QObject {
    Q_OBJECT

public:
    explicit OperatorProblems(QObject* parent = nullptr);

    // Raises `kind` or changes what is said of it. `title` is the few words the window
    // title shows; `detail` is the whole sentence for stderr and the notification;
    // `action` the button beside it in the window, if any. A change of the button
    // alone is no new problem: it changes only the list.
    void Set(ProblemKind kind, const QString& title, const QString& detail,
             const std::optional<ProblemAction>& action = std::nullopt);
    void Clear(ProblemKind kind);
    bool Has(ProblemKind kind) const;

    // The most urgent problem's short text first, then how many more there are, then
    // the program's name: "Нет данных датчиков (+1) — ШИМ-управление отбором". The
    // window is 253 px wide, and every window manager cuts a longer title at its end.
    // The name alone when all is well.
    QString Title() const;

    // Every current problem, the most urgent first, with its weight.
    std::vector<ShownProblem> Current() const;

    struct KindAndProblem {
        ProblemKind kind;
        ShownProblem problem;
    };
    // The same with each problem's kind.
    std::vector<KindAndProblem> CurrentWithKinds() const;

signals:
    // A problem appeared (or its text changed); `detail` says what it is.
    void Started(ProblemKind kind, const QString& title, const QString& detail);
    // A problem went away; `title` and `detail` are what it had been.
    void Cleared(ProblemKind kind, const QString& title, const QString& detail);
    // The title changed.
    void TitleChanged(const QString& title);
    // A problem appeared, changed its text or went away.
    void ListChanged();

private:
    struct Entry {
        QString title;
        QString detail;
        std::optional<ProblemAction> action;
    };

    std::map<ProblemKind, Entry> current_;
};

}  // namespace otbor
