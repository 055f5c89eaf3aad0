#pragma once

// On Linux the framework repaints each window on a timer at its display's refresh rate, and where the
// display reports none (virtual displays such as Xvfb and many VNC servers) it falls back to 100 Hz: a
// hundred wake-ups a second for an idle window. Displays that report no rate are taken as 60 Hz, the rate
// of an ordinary screen, instead; displays that report one keep it. The framework applies it the next
// time a window's bounds change, which opening the editor does.
//
// Threads: message thread.
void assumeCommonRefreshRateWhereUnknown();
