#include "column/washes.h"

#include "column/named.h"

namespace otbor::column {

// Chosen, not measured: figures of the order the analyses of raw spirits show, in
// kCongeners' order (acetaldehyde, ethyl acetate, methanol, isoamyl alcohol). A sugar
// wash has next to no methanol (there is no pectin to give it); grain brings some and
// more fusel oils; fruit brings the pectin's methanol, by far the most, and more esters.
const std::vector<Wash>& Washes() {
    static const std::vector<Wash> washes = {
        {"sugar", {150, 250, 30, 1500}},
        {"grain", {200, 400, 150, 2500}},
        {"fruit", {300, 1500, 5000, 2000}},
    };
    return washes;
}

const Wash* FindWash(std::string_view name) { return FindNamed(Washes(), name); }

}  // namespace otbor::column
