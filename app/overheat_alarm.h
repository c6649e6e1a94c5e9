#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <optional>

#include "app/operator_problems.h"
#include "controller/dephlegmator_watch.h"
#include "devices/alsa_sound_player.h"
#include "devices/tone_player.h"

namespace otbor {

// The overheating of the dephlegmator as the operator meets it: the red problem
// «Перегрев дефлегматора» first in the window (and so a critical desktop notification,
// replaced while the episode lasts and withdrawn at its end), and the overheating's
// own siren at once and then every fourth period (10 s) until the episode ends.
//
// The siren does not ask «Включение будильника»: a column that boils past its cooling
// is no matter of a receiver getting full. The button beside the problem silences it
// for this episode; the problem stays. A siren that cannot play is said in the detail.
class OverheatAlarm : public QObject {
    Q_OBJECT

public:
    static constexpr int kPeriodsBetweenSirens = 4;

    OverheatAlarm(OperatorProblems& problems, TonePlayer& sound, QObject* parent = nullptr);

    // Follows the watch's episodes from now on.
    void Watch(DephlegmatorWatch& watch);

    // Runs at the start of every period tick, before the boundary's judgement.
    void AtPeriod();

    // The operator's button: no siren until the episode has ended.
    void Silence();

    // What became of the last siren (from the player, on the loop's thread).
    void TellOutcome(SoundOutcome outcome);

    // Cuts a siren in progress (the program ends).
    void Stop();

private:
    struct Episode {
        DephlegmatorReading reading;
        bool silenced = false;
        int periodsSinceSiren = 0;
        QString soundProblem;  // why the siren is not heard; empty while it is
    };

    void Started(const DephlegmatorReading& reading);
    void GoesOn(const DephlegmatorReading& reading);
    void Ended();
    void Sound();
    void Show();

    OperatorProblems& problems_;
    TonePlayer& sound_;
    const SoundSamples siren_;
    std::optional<Episode> episode_;
    // A sound server that has stopped answering tells nothing; no answer in time is one.
    QTimer unanswered_;
};

}  // namespace otbor
