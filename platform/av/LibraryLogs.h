#pragma once
// FFmpeg and the sound library write their own diagnostics straight to stderr: a line for every
// frame of an odd picture, two dozen for a machine without a sound card. The app reports such
// failures once, in its own words; what the libraries say goes to its log at debug level.

namespace av {

// Takes the libraries' diagnostics over; cheap after the first call and safe from any thread.
// Called before each first use of FFmpeg or of the sound devices.
void routeLibraryLogs();

}  // namespace av
