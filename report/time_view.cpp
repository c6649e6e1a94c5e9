#include "report/time_view.h"

#include <algorithm>

namespace otbor {
namespace {

constexpr double kEndShare = 0.01;

}  // namespace

void TimeView::SetRun(double start, double end, bool sameRun) {
    // A view that ends a few pixels short of the end, where the pointer zoomed, is at it.
    const bool atEnd = to_ >= end_ - kEndShare * (to_ - from_);
    const double grown = end - end_;
    start_ = start;
    end_ = end;
    if (!sameRun) whole_ = true;
    if (whole_) return;
    if (atEnd) {
        from_ += grown;
        to_ += grown;
    }
    KeepInsideRun();
}

void TimeView::ZoomAbout(double at, double factor) {
    const double from = From();
    const double to = To();
    const double width = std::max((to - from) * factor, kNarrowestSeconds);
    if (width >= end_ - start_) {
        ShowWhole();
        return;
    }
    const double share = to > from ? std::clamp((at - from) / (to - from), 0.0, 1.0) : 0.5;
    from_ = at - share * width;
    to_ = from_ + width;
    whole_ = false;
    KeepInsideRun();
}

void TimeView::PanBy(double seconds) {
    if (whole_) return;
    from_ += seconds;
    to_ += seconds;
    KeepInsideRun();
}

void TimeView::ShowWhole() { whole_ = true; }

// The same width, moved back inside the run; a run grown no wider than the view shows whole.
void TimeView::KeepInsideRun() {
    const double width = to_ - from_;
    if (width >= end_ - start_) {
        whole_ = true;
        return;
    }
    if (from_ < start_) {
        from_ = start_;
        to_ = start_ + width;
    }
    if (to_ > end_) {
        to_ = end_;
        from_ = end_ - width;
    }
}

}  // namespace otbor
