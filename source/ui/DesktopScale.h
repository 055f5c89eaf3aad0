#pragma once

// The scale the user gave the desktop (GDK_SCALE, or the X resource Xft.dpi against the usual 96 dpi)
// where the framework has not applied it to its windows already, so that the editor can make up the
// difference itself: 1 when the framework's own display scale covers it, or when the desktop asks for none.
// The framework on Linux reads a desktop scale only from some set-ups; an editor that multiplied a scale
// the framework applies as well would open twice too large.
//
// Threads: message thread.
double desktopScaleNotAppliedByFramework();
