#pragma once

namespace otbor::testing {

// Adds `option` ("name=value") to what AddressSanitizer reads from ASAN_OPTIONS, for this
// process and the programs it then starts; without the sanitizer nothing reads it. For a
// child whose set-up a sanitizer's runtime would misread as a fault, called between fork
// and exec, as the other set-up of such children is.
void AddSanitizerOption(const char* option);

}  // namespace otbor::testing
