// platform/error_output.h: keeping the libraries' own lines off standard error while they look
// for a device the show reports on in its own words.
#pragma once

// From here standard error goes to a scratch file. Main thread only, while no other thread of
// ours writes to standard error; calls do not nest.
void HoldBackErrorOutput();
// Standard error is the terminal again; with passOn, what was held back is written to it (the
// device was found, so those lines may matter), otherwise it is dropped.
void ReleaseErrorOutput(bool passOn);
