#pragma once

// For the benchmark's host program, which is a JUCE program of its own: on Linux the framework repaints
// each window on a timer at its display's refresh rate, and where the display reports none (virtual
// displays such as Xvfb and many VNC servers) it falls back to 100 Hz. A host on a real screen runs at the
// screen's rate, so displays that report no rate are taken as 60 Hz here; displays that report one keep
// it. Windows made afterwards use it.
//
// Threads: message thread.
void assumeCommonRefreshRateWhereUnknown();
