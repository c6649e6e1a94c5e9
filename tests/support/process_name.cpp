#include "tests/support/process_name.h"

namespace otbor::testing {

ProcessName::ProcessName(const char* name) {
    ::prctl(PR_GET_NAME, before_);
    ::prctl(PR_SET_NAME, name);
}

ProcessName::~ProcessName() { ::prctl(PR_SET_NAME, before_); }

}  // namespace otbor::testing
