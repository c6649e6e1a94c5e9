#pragma once

// The stretch of a run's operating time the chart shows, in seconds: the whole run
// unless the operator zoomed or panned. While the stretch reaches the run's end it
// follows the records that arrive; once the operator looks at the past it stays put.
namespace otbor {

class TimeView {
public:
    // Narrower than a few cycles shows nothing a wider view does not.
    static constexpr double kNarrowestSeconds = 60;

    // The run shown now spans `start` to `end`; a run other than the one before starts
    // with the whole of it.
    void SetRun(double start, double end, bool sameRun);

    // `factor` below 1 zooms in, above 1 out; `at` stays where it is.
    void ZoomAbout(double at, double factor);
    void PanBy(double seconds);
    void ShowWhole();

    double From() const { return whole_ ? start_ : from_; }
    double To() const { return whole_ ? end_ : to_; }
    bool Whole() const { return whole_; }

private:
    void KeepInsideRun();

    double start_ = 0;
    double end_ = 0;
    double from_ = 0;
    double to_ = 0;
    bool whole_ = true;
};

}  // namespace otbor
