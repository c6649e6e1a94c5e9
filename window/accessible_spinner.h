#pragma once

namespace otbor {

// Gives every SetpointSpinner what a screen reader needs of it: the role of a spin
// button, its position with the ends of its range and its step, and the actions
// Increase and Decrease, which are its upper and lower arrows. Called by the spinner
// itself; only the first call installs anything.
void InstallAccessibleSpinner();

}  // namespace otbor
