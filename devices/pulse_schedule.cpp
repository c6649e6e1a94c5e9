#include "devices/pulse_schedule.h"

#include <algorithm>

namespace otbor {

void PulseSchedule::AddPulse(Clock::time_point start, Clock::duration length) {
    if (length <= Clock::duration::zero()) {
        HoldClosed(start);
        return;
    }
    waiting_.push_back({start, length});
}

// A pulse on or waiting ends closed anyway, and its start reads the line back.
void PulseSchedule::HoldClosed(Clock::time_point at) {
    if (open_ || !waiting_.empty()) return;
    closedLevelAt_ = closedLevelAt_ ? std::min(*closedLevelAt_, at) : at;
}

bool PulseSchedule::TakeBackWaiting() {
    if (waiting_.empty()) return false;
    const Clock::time_point start = waiting_.front().start;
    waiting_.clear();
    HoldClosed(start);
    return true;
}

void PulseSchedule::Close() {
    pulseTakenBack_ = pulseTakenBack_ || !waiting_.empty();
    waiting_.clear();
    closedLevelAt_.reset();
    closeWanted_ = true;
}

void PulseSchedule::SetHeater(bool permitted) {
    if (!withHeater_) return;
    heaterChanged_ = heaterChanged_ || permitted != heaterPermitted_;
    heaterPermitted_ = permitted;
}

bool PulseSchedule::PeriodWriteDue(Clock::time_point now) const {
    return (closedLevelAt_ && *closedLevelAt_ <= now) ||
           (!waiting_.empty() && waiting_.front().start <= now);
}

PulseSchedule::Write PulseSchedule::HeaterWrite(bool readBackFirst) {
    heaterChanged_ = false;
    return Write{static_cast<std::uint8_t>(heaterPermitted_ ? 1 : 0), readBackFirst, false,
                 Line::kHeater};
}

std::optional<PulseSchedule::Write> PulseSchedule::TakeDue(Clock::time_point now) {
    if (closeWanted_) {
        closeWanted_ = false;
        lastCut_.reset();
        if (open_) {
            lastCut_ = std::min(now - open_->since, open_->length);
        } else if (pulseTakenBack_) {
            lastCut_ = Clock::duration::zero();
        }
        pulseTakenBack_ = false;
        open_.reset();
        return Write{0, false, true};
    }
    if (open_) {
        if (now < open_->since + open_->length) return std::nullopt;
        open_.reset();
        return Write{0, false, false};
    }
    if (withHeater_ && PeriodWriteDue(now) && !heaterWrittenThisPeriod_) {
        heaterWrittenThisPeriod_ = true;
        return HeaterWrite(true);
    }
    if (withHeater_ && heaterChanged_) return HeaterWrite(false);
    heaterWrittenThisPeriod_ = false;
    if (closedLevelAt_ && *closedLevelAt_ <= now) {
        closedLevelAt_.reset();
        return Write{0, true, false};
    }
    if (!waiting_.empty() && waiting_.front().start <= now) {
        open_ = Opening{now, waiting_.front().length};
        waiting_.pop_front();
        return Write{1, true, false};
    }
    return std::nullopt;
}

void PulseSchedule::OpenedAt(Clock::time_point moment) {
    if (open_) open_->since = moment;
}

std::optional<PulseSchedule::Clock::time_point> PulseSchedule::NextDeadline() const {
    if (closeWanted_) return Clock::time_point::min();
    if (open_) return open_->since + open_->length;
    if (heaterChanged_) return Clock::time_point::min();
    std::optional<Clock::time_point> next = closedLevelAt_;
    if (!waiting_.empty() && (!next || waiting_.front().start < *next)) next = waiting_.front().start;
    return next;
}

bool PulseSchedule::Idle() const {
    return !open_ && waiting_.empty() && !closedLevelAt_ && !closeWanted_ && !heaterChanged_;
}

}  // namespace otbor
