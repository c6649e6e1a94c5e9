#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The run program's settings: the charge, each stage's rate and end, the body's law and
// its end. Kept in the operator's settings file (settings.txt) under the names of the
// table below, one "name=value" line each; the window edits them from the same table.
// The defaults suit a usual charge of 30 l at 40 % on a column heated at about 2.5 kW.

namespace otbor::program {

enum class HeadsMeasure {
    kShareOfAlcohol,  // a share of the charge's absolute alcohol
    kMillilitres,     // a volume given directly
};

enum class BodyLaw {
    // The rate found from the column itself: raised step by step until the packing leaves
    // its own temperature, then a share of it that follows the packing from then on,
    // lowered after every stop of the packing's guard (and, where switched on, as the
    // still's temperature rises).
    kColumnRate,
    // otbor's own law of the packing threshold and tolerance, with the threshold taken at
    // the column's own temperature (as «Запомнить» takes it).
    kPackingThreshold,
};

struct ProgramSettings {
    // The charge in the still.
    double chargeLitres = 30;
    double chargeStrengthPercent = 40;

    // «Прогрев» ends when the packing's corrected temperature has reached this: the
    // vapour has climbed to it.
    double vapourAtPackingC = 70;

    // «Стабилизация»: at least this long, and until the packing has held within one
    // sensor step for the second time.
    double stabilisationMinutes = 30;
    double steadyMinutes = 10;

    // «Головы».
    HeadsMeasure headsMeasure = HeadsMeasure::kShareOfAlcohol;
    double headsPercent = 10;  // of the charge's absolute alcohol
    double headsMl = 1200;
    double headsRateMlH = 300;

    // A jar change waits for the operator's confirmation; without it (a second valve, a
    // carousel) the program goes on by itself.
    bool jarChangeWaits = true;

    // «Тело».
    BodyLaw bodyLaw = BodyLaw::kColumnRate;
    // A column whose packing settles at total reflux more than this above the azeotrope's
    // boiling point (both at the standard atmosphere, so only with a barometer) cannot
    // make spirit of the body's strength: the program takes no body from it.
    double mostAboveAzeotropeC = 0.4;
    // The search for the column's own rate: from this rate, raised by a share every
    // step, until the packing has risen this far above its own temperature.
    double probeStartMlH = 400;
    double probeStepPercent = 20;
    double probeStepMinutes = 3;
    double probeRiseC = 0.04;
    // The body's rate: this share of the rate the search found at first; from then on,
    // once a search step, lowered by the decrement while the packing is above the
    // search's rise and raised again (at most to the rate found) while it is below.
    double bodyRatePercent = 80;
    // The guard: the take-off stops while the packing is this far above its own
    // temperature, goes on once it is back within the resume rise, lowered each time.
    double stopRiseC = 0.06;
    double resumeRiseC = 0.04;
    double decrementPercent = 10;
    // The rate lowered as the still's temperature rises: whole up to `taperFromC`, this
    // share of it from `taperToC` on, in a straight line between.
    bool taperByStill = false;
    double taperFromC = 94;
    double taperToC = 98;
    double taperPercent = 15;

    // The end of the body, whichever comes first of those switched on.
    bool endByStill = true;
    double endStillC = 99;
    bool endByStop = true;
    double endStopMinutes = 20;
    bool endByRate = true;
    double endRatePercent = 15;  // of the body's start rate

    // «Хвосты», or straight to «Конец» without them; they end at their volume or, where
    // switched on, at the still's temperature, whichever comes first.
    bool tails = true;
    double tailsRateMlH = 600;
    bool tailsEndByStill = true;
    double tailsEndStillC = 99.5;
    double tailsEndMl = 2000;

    // The charge's absolute alcohol, ml.
    double AlcoholMl() const;
    // The heads' volume, ml.
    double HeadsMl() const;
    // The criteria switched on that judge by the still's temperature, each in a few
    // words: none, and the program runs without a still's sensor.
    std::vector<std::string> StillCriteria() const;

    bool operator==(const ProgramSettings&) const = default;
};

// One setting as the file names it and the window shows it.
struct Setting {
    enum class Kind {
        kNumber,  // a number in a range, to `decimals` places
        kSwitch,  // on ("1") or off ("0")
        kChoice,  // one of its words
    };
    std::string_view name;   // in settings.txt
    std::string_view group;  // the window's heading it stands under
    std::string_view label;  // the window's caption, with its unit
    Kind kind;
    double low = 0, high = 0, step = 0;
    int decimals = 0;
    // The words of a choice in the file and in the window, in the order of its values.
    std::vector<std::pair<std::string_view, std::string_view>> choices = {};

    // Where the value is held: the member of a number or a switch, the index of a choice.
    double ProgramSettings::*number = nullptr;
    bool ProgramSettings::*on = nullptr;
    int (*choiceOf)(const ProgramSettings&) = nullptr;
    void (*choose)(ProgramSettings&, int) = nullptr;
};

// Every setting, in the window's order.
std::span<const Setting> Settings();

// The setting's value in the file's form ("30", "1", "column-rate").
std::string ValueText(const ProgramSettings& settings, const Setting& setting);

// Sets it from the file's form: whether the value could be read and lies in its range.
// A value that cannot is left as it was.
bool SetFromText(ProgramSettings& settings, const Setting& setting, std::string_view value);

// For the window: a number setting's value, a switch's or a choice's index (0, 1, …).
double ValueOf(const ProgramSettings& settings, const Setting& setting);
void SetValue(ProgramSettings& settings, const Setting& setting, double value);

// The setting of that name in the file.
const Setting* FindSetting(std::string_view name);

}  // namespace otbor::program
