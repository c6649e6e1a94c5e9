#pragma once

namespace otbor {

// Whether the window has somewhere to open. Without a display Qt itself would abort
// with a message the operator may not read.
bool HasDisplay();

}  // namespace otbor
