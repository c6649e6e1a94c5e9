#pragma once

namespace otbor {

// Opens /dev/null on each of the standard descriptors (0, 1, 2) that is closed. A
// program started with one of them closed (by a careless script or service manager)
// would otherwise give that number to the first file it opens: its data directory, the
// valve's port, the socket to its guard, which its own reads of stdin and writes to
// stdout and stderr would then reach. Called first thing in main, before anything else
// opens a descriptor. Whether all three are open now; false only where /dev/null itself
// cannot be opened.
bool OpenMissingStandardDescriptors();

}  // namespace otbor
