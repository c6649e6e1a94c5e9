#include "app/phone_stop_watch.h"

#include <cstdio>
#include <utility>
#include <variant>

#include "common/phone_stop_file.h"

namespace otbor {
namespace {

// The latest press in the file, nothing without one; or why the file cannot be read.
std::variant<std::optional<std::string>, std::string> LatestPress(const std::filesystem::path& directory) {
    auto read = ReadPhoneStops(directory);
    if (auto* problem = std::get_if<std::string>(&read)) return std::move(*problem);
    const auto& marks = std::get<0>(read);
    if (marks.empty()) return std::optional<std::string>();
    return std::optional<std::string>(marks.front());
}

}  // namespace

PhoneStopWatch::PhoneStopWatch(std::filesystem::path directory, QObject* parent)
    : QObject(parent), directory_(std::move(directory)), watch_(directory_, kPhoneStopFileName) {
    connect(&watch_, &FileArrivalWatch::Arrived, this, &PhoneStopWatch::Look);
}

void PhoneStopWatch::Start() {
    const auto latest = LatestPress(directory_);
    if (const auto* press = std::get_if<0>(&latest)) seen_ = *press;
    if (const auto problem = watch_.Start()) {
        std::fprintf(stderr, "otbor: %s; остановку с телефона программа увидит в начале периода\n",
                     problem->c_str());
    }
}

void PhoneStopWatch::Look() {
    const auto latest = LatestPress(directory_);
    if (const auto* problem = std::get_if<std::string>(&latest)) {
        if (*problem != toldProblem_) {
            toldProblem_ = *problem;
            std::fprintf(stderr, "otbor: %s: остановка с телефона не прочитана\n", problem->c_str());
        }
        return;
    }
    toldProblem_.clear();
    const std::optional<std::string>& press = std::get<0>(latest);
    if (!press || press == seen_) return;
    seen_ = press;
    emit Pressed();
}

}  // namespace otbor
