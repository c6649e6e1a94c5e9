#include "controller/evaluate_cycle.h"

namespace otbor {

double EvaluateCycle(ControlState&, const std::filesystem::path&) { return 0; }

}  // namespace otbor
