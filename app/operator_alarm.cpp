/*
 * Joins the alarm's sound, its desktop notification and the "no sound" problem. Play, asked on
 * each tick past the alarm volume, starts the sound and renews the notification when its text
 * differs. Switched opens an alarm session with a sound check and a timer, and closes it by
 * undoing what the session showed. The sound thread's verdict is queued to this object's thread
 * and ends in OnOutcome; if none comes in time, the timer speaks instead.
 */
#include "app/operator_alarm.h"

#include <QMetaObject>

#include "controller/text_forms.h"

namespace otbor {

OperatorAlarm::OperatorAlarm(const ControlState& state, OperatorProblems& problems,
                             DesktopNotifier& notifier, QObject* parent)
    : QObject(parent),
      state_(state),
      problems_(problems),
      notifier_(notifier),
      sound_([this](SoundOutcome outcome) {
          // From the sound thread onto the loop's; dropped should this object go first.
          QMetaObject::invokeMethod(this, [this, outcome] { OnOutcome(outcome); },
                                    Qt::QueuedConnection);
      }) {
    // One check gets one timeout verdict; an outcome that arrives later still reaches OnOutcome
    // and can clear the problem.
    checkUnanswered_.setSingleShot(true);
    checkUnanswered_.setInterval(kOutcomeDelayLimit);
    connect(&checkUnanswered_, &QTimer::timeout, this, [this] {
        ShowSilent(QStringLiteral("звуковое устройство не отвечает"));
    });
}

// The volume in whole millilitres, so that the notification changes about once a
// period at the most, not with every hundredth.
void OperatorAlarm::Play(const std::filesystem::path& wavFile) {
    sound_.Play(wavFile);
    const QString text =
        QStringLiteral("Набрано %1 мл — смените приёмную ёмкость")
            .arg(QString::fromStdString(RoundedText(LenientNumber(state_.volu), 0)));
    // Volumes of 100.2 and 100.4 ml both give "100", so the second tick leaves the notification
    // alone.
    if (text == notified_) return;
    notified_ = text;
    notifier_.ShowAlarm(text, QStringLiteral("Сменив ёмкость, снимите и снова поставьте "
                                             "галочку «Включение будильника»"));
}

void OperatorAlarm::Stop() { sound_.Stop(); }

void OperatorAlarm::Switched(bool on) {
    if (on) {
        sound_.Check();
        checkUnanswered_.start();
        return;
    }
    checkUnanswered_.stop();
    sound_.Stop();  // unticking silences a sound in progress at once
    problems_.Clear(ProblemKind::kAlarmSilent);
    if (!notified_.isEmpty()) notifier_.WithdrawAlarm();
    // Emptied so that the next session notifies even at the same volume.
    notified_.clear();
}

void OperatorAlarm::OnOutcome(SoundOutcome outcome) {
    checkUnanswered_.stop();
    if (outcome == SoundOutcome::kPlayed) {
        problems_.Clear(ProblemKind::kAlarmSilent);
    } else {
        ShowSilent(QStringLiteral("звуковое устройство не открывается или не принимает звук"));
    }
}

void OperatorAlarm::ShowSilent(const QString& why) {
    // An outcome or timeout may arrive after the alarm was unticked and must not raise again what
    // Switched has cleared.
    if (!state_.Che) return;
    problems_.Set(ProblemKind::kAlarmSilent, QStringLiteral("Будильник без звука"),
                  QStringLiteral("будильник включён, но звук не воспроизводится: %1; о наборе "
                                 "объёма скажет только уведомление рабочего стола")
                      .arg(why));
}

}  // namespace otbor
