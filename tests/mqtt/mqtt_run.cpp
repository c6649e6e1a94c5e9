#include "tests/mqtt/mqtt_run.h"

namespace otbor::testing {

std::unique_ptr<ScratchDirectory> MqttRun::folder_;
TestCertificates MqttRun::certificates_;

}  // namespace otbor::testing
