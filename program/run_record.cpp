#include "program/run_record.h"

#include <array>
#include <charconv>

#include "controller/text_forms.h"

namespace otbor::program {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;
using Phase = BodyState::Phase;

constexpr std::array<std::pair<Phase, std::string_view>, 3> kPhaseWords = {{
    {Phase::kSearching, "searching"},
    {Phase::kTaking, "taking"},
    {Phase::kStopped, "stopped"},
}};

// The record's numbers, each under its name.
template <typename Record, typename Visit>
void ForEachNumber(Record& record, Visit visit) {
    visit("run-seconds", record.runSeconds);
    visit("stage-seconds", record.stageSeconds);
    visit("heads-ml", record.headsMl);
    visit("body-ml", record.bodyMl);
    visit("tails-ml", record.tailsMl);
    visit("body-search-ml-h", record.body.searchMlH);
    visit("body-start-ml-h", record.body.startMlH);
    visit("body-factor", record.body.factor);
    visit("body-phase-seconds", record.body.phaseSeconds);
    visit("body-still-share", record.body.stillShare);
}

// The shortest text that reads back as the same double.
std::string Exact(double value) {
    char text[32];
    return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

std::string_view PhaseWord(Phase phase) {
    for (const auto& [each, word] : kPhaseWords) {
        if (each == phase) return word;
    }
    return "";
}

// "120 Стабилизация": the span's start, then its stage's name.
std::optional<StageSpan> SpanOf(std::string_view text) {
    const std::size_t blank = text.find(' ');
    if (blank == std::string_view::npos) return std::nullopt;
    const std::optional<double> from = PlainNumber(text.substr(0, blank));
    const std::optional<Stage> stage = StageNamed(text.substr(blank + 1));
    if (!from || !stage) return std::nullopt;
    return StageSpan{*stage, *from};
}

void Apply(RunRecord& record, const std::string& name, const std::string& value) {
    ForEachNumber(record, [&](std::string_view key, double& number) {
        if (key != name) return;
        if (const std::optional<double> read = PlainNumber(value)) number = *read;
    });
    if (name == "paused" && (value == "0" || value == "1")) record.paused = value == "1";
    if (name == "t0-c") record.t0C = PlainNumber(value);
    if (name == "body-phase") {
        for (const auto& [phase, word] : kPhaseWords) {
            if (word == value) record.body.phase = phase;
        }
    }
    if (name == "began") {
        if (const std::optional<StageSpan> span = SpanOf(value)) record.stages.push_back(*span);
    }
}

}  // namespace

Pairs RecordPairs(const RunRecord& record) {
    Pairs pairs{{"stage", std::string(StageName(record.stage))}, {"paused", record.paused ? "1" : "0"}};
    ForEachNumber(record, [&](std::string_view name, double number) {
        pairs.emplace_back(std::string(name), Exact(number));
    });
    if (record.t0C) pairs.emplace_back("t0-c", Exact(*record.t0C));
    pairs.emplace_back("body-phase", std::string(PhaseWord(record.body.phase)));
    for (const StageSpan& span : record.stages) {
        pairs.emplace_back("began", Exact(span.fromSeconds) + " " + std::string(StageName(span.stage)));
    }
    return pairs;
}

std::optional<RunRecord> RecordOf(const Pairs& pairs) {
    RunRecord record;
    bool staged = false;
    for (const auto& [name, value] : pairs) {
        if (name == "stage") {
            const std::optional<Stage> stage = StageNamed(value);
            if (!stage) return std::nullopt;
            record.stage = *stage;
            staged = true;
        } else {
            Apply(record, name, value);
        }
    }
    if (!staged) return std::nullopt;
    return record;
}

}  // namespace otbor::program
