#include "controller/cooling_water_watch.h"

namespace otbor {

const CoolingWater& CoolingWaterWatch::Look(const TimedValueRead& file, Clock::time_point at,
                                            long long utcNow) {
    last_.file = Freshness(file, utcNow);
    if (file.file == TimedValueRead::File::kRead) last_.reading = file.reading;
    switch (last_.file) {
    case CoolingWater::File::kNone:
        lowSince_.reset();
        last_ = {};
        break;
    case CoolingWater::File::kFresh:
        if (file.reading.value >= minimum_) {
            lowSince_.reset();
            last_.stopped = false;
        } else {
            if (!lowSince_) lowSince_ = at;
            last_.stopped = last_.stopped || at - *lowSince_ >= kLowFor;
        }
        break;
    case CoolingWater::File::kOld:
    case CoolingWater::File::kAhead:
    case CoolingWater::File::kMalformed: break;
    }
    return last_;
}

// Compared, not subtracted: a time read from a file may lie anywhere.
CoolingWater::File CoolingWaterWatch::Freshness(const TimedValueRead& file, long long utcNow) {
    switch (file.file) {
    case TimedValueRead::File::kMissing: return CoolingWater::File::kNone;
    case TimedValueRead::File::kMalformed: return CoolingWater::File::kMalformed;
    case TimedValueRead::File::kRead: break;
    }
    if (file.reading.value < 0) return CoolingWater::File::kMalformed;
    if (file.reading.utcSeconds < utcNow - kFreshForSeconds) return CoolingWater::File::kOld;
    if (file.reading.utcSeconds > utcNow + kFreshForSeconds) return CoolingWater::File::kAhead;
    return CoolingWater::File::kFresh;
}

}  // namespace otbor
