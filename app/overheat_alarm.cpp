#include "app/overheat_alarm.h"

namespace otbor {
namespace {

const QString kTitle = QStringLiteral("Перегрев дефлегматора");

QString ReadingText(const DephlegmatorReading& reading) {
    if (!reading.finding.empty()) return QString::fromStdString(reading.finding);
    return QStringLiteral("средняя температура дефлегматора за цикл %1 °C выше порога %2 °C")
        .arg(QString::fromStdString(reading.average), QString::fromStdString(reading.threshold));
}

}  // namespace

OverheatAlarm::OverheatAlarm(OperatorProblems& problems, TonePlayer& sound, QObject* parent)
    : QObject(parent), problems_(problems), sound_(sound), siren_(OverheatTone()) {
    unanswered_.setSingleShot(true);
    unanswered_.setInterval(std::chrono::duration_cast<std::chrono::milliseconds>(
        siren_.Length() + kOutcomeDelayLimit));
    connect(&unanswered_, &QTimer::timeout, this, [this] {
        if (!episode_) return;
        episode_->soundProblem = QStringLiteral("звуковое устройство не отвечает");
        Show();
    });
}

void OverheatAlarm::Watch(DephlegmatorWatch& watch) {
    watch.OnOverheatStarted([this](const DephlegmatorReading& reading) { Started(reading); });
    watch.OnOverheatGoesOn([this](const DephlegmatorReading& reading) { GoesOn(reading); });
    watch.OnOverheatEnded([this](const DephlegmatorReading&) { Ended(); });
}

void OverheatAlarm::Started(const DephlegmatorReading& reading) {
    episode_ = Episode{reading, false, 0, {}};
    Sound();
    Show();
}

void OverheatAlarm::GoesOn(const DephlegmatorReading& reading) {
    episode_->reading = reading;
    Show();
}

void OverheatAlarm::Ended() {
    episode_.reset();
    unanswered_.stop();
    sound_.Stop();
    problems_.Clear(ProblemKind::kOverheat);
}

void OverheatAlarm::AtPeriod() {
    if (!episode_ || episode_->silenced) return;
    if (++episode_->periodsSinceSiren >= kPeriodsBetweenSirens) Sound();
}

void OverheatAlarm::Sound() {
    episode_->periodsSinceSiren = 0;
    sound_.PlayTone(siren_);
    if (!unanswered_.isActive()) unanswered_.start();
}

void OverheatAlarm::Silence() {
    if (!episode_) return;
    episode_->silenced = true;
    unanswered_.stop();
    sound_.Stop();
    Show();
}

void OverheatAlarm::TellOutcome(SoundOutcome outcome) {
    unanswered_.stop();
    if (!episode_ || episode_->silenced) return;
    episode_->soundProblem = outcome == SoundOutcome::kPlayed
                                 ? QString()
                                 : QStringLiteral("звуковое устройство не открывается или не "
                                                  "принимает звук");
    Show();
}

void OverheatAlarm::Stop() {
    unanswered_.stop();
    sound_.Stop();
}

void OverheatAlarm::Show() {
    QString detail = kTitle + QStringLiteral(": ") + ReadingText(episode_->reading) +
                     QStringLiteral(", отбор остановлен. Пар может уходить мимо дефлегматора: "
                                    "проверьте воду охлаждения — открыт ли кран, не пережат "
                                    "и не соскочил ли шланг, есть ли напор.");
    std::optional<ProblemAction> action;
    if (episode_->silenced) {
        detail += QStringLiteral(" Звук перегрева выключен до конца перегрева.");
    } else {
        if (!episode_->soundProblem.isEmpty()) {
            detail += QStringLiteral(" Звук перегрева не воспроизводится: %1.")
                          .arg(episode_->soundProblem);
        }
        action = ProblemAction{QStringLiteral("Выключить звук"),
                               QStringLiteral("Выключить звук перегрева дефлегматора"),
                               [this] { Silence(); }};
    }
    problems_.Set(ProblemKind::kOverheat, kTitle, detail, action);
}

}  // namespace otbor
