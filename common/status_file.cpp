#include "common/status_file.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <string_view>
#include <system_error>

#include "common/file_replacement.h"
#include "common/small_file.h"
#include "devices/system_error_text.h"

namespace otbor {
namespace {

// Raised only when a reader of the old format could not read the new one.
constexpr int kFormat = 1;

void PutNumber(QJsonObject& object, const char* key, const std::optional<double>& value) {
    if (value) object[key] = *value;
}

std::optional<double> NumberAt(const QJsonObject& object, const char* key) {
    const QJsonValue value = object[key];
    if (!value.isDouble()) return std::nullopt;
    return value.toDouble();
}

std::optional<bool> BoolAt(const QJsonObject& object, const char* key) {
    const QJsonValue value = object[key];
    if (!value.isBool()) return std::nullopt;
    return value.toBool();
}

std::string TextAt(const QJsonObject& object, const char* key) {
    return object[key].toString().toStdString();
}

QJsonObject AlarmJson(const StatusAlarm& alarm) {
    QJsonObject json{{"on", alarm.on}, {"reached", alarm.reached},
                     {"time_left", QString::fromStdString(alarm.timeLeft)}};
    PutNumber(json, "volume_ml", alarm.volumeMl);
    PutNumber(json, "collected_ml", alarm.collectedMl);
    return json;
}

StatusAlarm AlarmOf(const QJsonObject& json) {
    return {json["on"].toBool(), json["reached"].toBool(), NumberAt(json, "volume_ml"),
            NumberAt(json, "collected_ml"), TextAt(json, "time_left")};
}

QJsonArray ProblemsJson(const std::vector<StatusProblem>& problems) {
    QJsonArray json;
    for (const StatusProblem& problem : problems) {
        json.append(QJsonObject{{"kind", QString::fromStdString(problem.kind)},
                                {"colour", QString::fromStdString(problem.colour)},
                                {"text", QString::fromStdString(problem.text)},
                                {"detail", QString::fromStdString(problem.detail)}});
    }
    return json;
}

std::vector<StatusProblem> ProblemsOf(const QJsonArray& json) {
    std::vector<StatusProblem> problems;
    for (const QJsonValue& value : json) {
        const QJsonObject problem = value.toObject();
        problems.push_back({TextAt(problem, "kind"), TextAt(problem, "colour"),
                            TextAt(problem, "text"), TextAt(problem, "detail")});
    }
    return problems;
}

// The read-outs, each under its key in the file.
template <typename Snapshot, typename Visit>
void ForEachReadout(Snapshot& snapshot, Visit visit) {
    visit("dephlegmator_c", snapshot.dephlegmatorC);
    visit("packing_c", snapshot.packingC);
    visit("dephlegmator_threshold_c", snapshot.dephlegmatorThresholdC);
    visit("packing_threshold_c", snapshot.packingThresholdC);
    visit("tolerance_c", snapshot.toleranceC);
    visit("open_time_ms", snapshot.openTimeMs);
    visit("cycle_periods", snapshot.cyclePeriods);
    visit("period_in_cycle", snapshot.periodInCycle);
    visit("volume_ml", snapshot.volumeMl);
    visit("cycle_volume_ml", snapshot.cycleVolumeMl);
    visit("rate_ml_h", snapshot.rateMlH);
    visit("average_rate_ml_h", snapshot.averageRateMlH);
    visit("pressure_hpa", snapshot.pressureHpa);
}

QJsonObject ProgramJson(const StatusProgram& program) {
    QJsonObject json{{"stage", QString::fromStdString(program.stage)},
                     {"paused", program.paused},
                     {"waiting_for_jar", program.waitingForJar},
                     {"stage_seconds", program.stageSeconds},
                     {"ends", QString::fromStdString(program.ends)},
                     {"progress", QString::fromStdString(program.progress)},
                     {"heads_ml", program.headsMl},
                     {"body_ml", program.bodyMl},
                     {"tails_ml", program.tailsMl}};
    if (!program.jar.empty()) json["jar"] = QString::fromStdString(program.jar);
    return json;
}

std::optional<StatusProgram> ProgramOf(const QJsonValue& value) {
    if (!value.isObject()) return std::nullopt;
    const QJsonObject json = value.toObject();
    return StatusProgram{TextAt(json, "stage"),
                         json["paused"].toBool(),
                         json["waiting_for_jar"].toBool(),
                         json["stage_seconds"].toDouble(),
                         TextAt(json, "ends"),
                         TextAt(json, "progress"),
                         TextAt(json, "jar"),
                         json["heads_ml"].toDouble(),
                         json["body_ml"].toDouble(),
                         json["tails_ml"].toDouble()};
}

std::string WriteProblem(const std::filesystem::path& file, int errorNumber) {
    return "не записан файл состояния для других программ " + file.string() + ": " +
           SystemErrorText(errorNumber);
}

}  // namespace

QByteArray StatusJson(const StatusSnapshot& snapshot) {
    QJsonObject json{{"format", kFormat},
                     {"program", "otbor"},
                     {"version", QString::fromStdString(snapshot.version)},
                     {"time", snapshot.time.toUTC().toString(Qt::ISODateWithMs)},
                     {"running", snapshot.running},
                     {"period_ms", snapshot.periodMs},
                     {"alarm", AlarmJson(snapshot.alarm)},
                     {"problems", ProblemsJson(snapshot.problems)}};
    ForEachReadout(snapshot, [&](const char* key, const std::optional<double>& value) {
        PutNumber(json, key, value);
    });
    if (snapshot.dephlegmatorOverheated) json["dephlegmator_overheated"] = *snapshot.dephlegmatorOverheated;
    if (snapshot.heaterPermitted) json["heater_permitted"] = *snapshot.heaterPermitted;
    if (snapshot.program) json["run_program"] = ProgramJson(*snapshot.program);
    return QJsonDocument(json).toJson(QJsonDocument::Indented);
}

std::optional<StatusSnapshot> ReadStatusJson(const QByteArray& json) {
    const QJsonDocument document = QJsonDocument::fromJson(json);
    const QJsonObject object = document.object();
    if (!document.isObject() || object["format"].toInt() != kFormat) return std::nullopt;
    StatusSnapshot snapshot;
    snapshot.version = TextAt(object, "version");
    snapshot.time = QDateTime::fromString(object["time"].toString(), Qt::ISODateWithMs);
    if (!snapshot.time.isValid()) return std::nullopt;
    snapshot.running = object["running"].toBool();
    snapshot.periodMs = object["period_ms"].toInt(snapshot.periodMs);
    ForEachReadout(snapshot, [&](const char* key, std::optional<double>& value) {
        value = NumberAt(object, key);
    });
    snapshot.alarm = AlarmOf(object["alarm"].toObject());
    snapshot.problems = ProblemsOf(object["problems"].toArray());
    snapshot.dephlegmatorOverheated = BoolAt(object, "dephlegmator_overheated");
    snapshot.heaterPermitted = BoolAt(object, "heater_permitted");
    snapshot.program = ProgramOf(object["run_program"]);
    return snapshot;
}

std::optional<std::string> WriteStatusFile(const std::filesystem::path& directory,
                                           const StatusSnapshot& snapshot) {
    const std::filesystem::path file = directory / kStatusFileName;
    const QByteArray json = StatusJson(snapshot);
    const std::error_code error =
        ReplaceFile(file, std::string_view(json.constData(), static_cast<std::size_t>(json.size())),
                    Durability::kUnflushed);
    if (error) return WriteProblem(file, error.value());
    return std::nullopt;
}

std::optional<StatusSnapshot> ReadStatusFile(const std::filesystem::path& directory,
                                             std::string* refusal) {
    const SmallFile read = ReadSmallFile(directory / kStatusFileName, kStatusFileBound, Links::kFollow);
    if (refusal != nullptr) *refusal = read.Refusal();
    if (!read.Read()) return std::nullopt;
    return ReadStatusJson(QByteArray::fromStdString(read.text));
}

}  // namespace otbor
