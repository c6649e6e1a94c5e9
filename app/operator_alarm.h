#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <filesystem>

#include "app/desktop_notifier.h"
#include "app/operator_problems.h"
#include "controller/control_state.h"
#include "devices/alsa_sound_player.h"
#include "devices/sound_player.h"

namespace otbor {

// The alarm as the operator meets it. The period tick asks for its sound on every tick
// at or past the alarm volume; besides the sound the operator gets one desktop
// notification of the volume collected, replaced as the volume grows and withdrawn when
// the alarm is switched off. A sound that cannot play is a problem of its own, looked
// for as soon as the alarm is switched on and cleared when it is switched off or a
// sound plays. (A sound server playing into a sink nobody hears cannot be told from a
// working one: there the notification is what reaches the operator.)
class OperatorAlarm : public QObject, public SoundPlayer {
    Q_OBJECT

public:
    OperatorAlarm(const ControlState& state, OperatorProblems& problems,
                  DesktopNotifier& notifier, QObject* parent = nullptr);

    // The tick reached the alarm volume.
    void Play(const std::filesystem::path& wavFile) override;
    // Cuts a sound in progress at once.
    void Stop() override;

    // The operator ticked (`on`) or unticked `Che`.
    void Switched(bool on);

private:
    void OnOutcome(SoundOutcome outcome);
    void ShowSilent(const QString& why);

    const ControlState& state_;
    OperatorProblems& problems_;
    DesktopNotifier& notifier_;
    QString notified_;  // what the notification shows; empty while none is shown
    // A sound server that has stopped answering holds the check inside the sound
    // library, where it cannot tell anything: no answer in time is an answer too.
    QTimer checkUnanswered_;
    // Last, so that its thread has ended before the rest goes.
    AlsaSoundPlayer sound_;
};

}  // namespace otbor
