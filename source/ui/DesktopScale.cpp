/*
 * Finds the desktop scale that the framework leaves unapplied. It reads GDK_SCALE first and the
 * Xft.dpi X resource second, and each passes through sanitised. A result of 0 from either source
 * means it was not found.
 */
#include "DesktopScale.h"

#include "io/StrictNumber.h"

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#endif

namespace
{
    constexpr double kLargestScale = 4.0;
    constexpr double kBaseDpi = 96.0;

    // Rounded to quarter steps, as desktops offer them; anything odd reads as no scale.
    double sanitised (double scale)
    {
        // The condition is written as a negated >= so that NaN, which fails every comparison, also
        // falls back to 1.
        if (! (scale >= 1.0))
            return 1.0;
        // For example, 1.3 becomes round(5.2)/4 = 1.25, and 6 is capped at 4.
        return juce::jmin (kLargestScale, std::round (scale * 4.0) / 4.0);
    }

    double scaleFromEnvironment()
    {
        const auto value = parseStrictNumber (juce::SystemStats::getEnvironmentVariable ("GDK_SCALE", {}));
        // A return of 0 marks an absent or unparsable variable, so the caller tries the X
        // resources next.
        return value.has_value() ? sanitised (*value) : 0.0;
    }

    double scaleFromXResources()
    {
#if JUCE_LINUX
        auto* display = XOpenDisplay (nullptr);
        if (display == nullptr)
            return 0.0;
        double scale = 0.0;
        if (const char* resources = XResourceManagerString (display))
        {
            for (const auto& line : juce::StringArray::fromLines (juce::String::fromUTF8 (resources)))
            {
                if (! line.startsWith ("Xft.dpi:"))
                    continue;
                // Xft.dpi: 144 gives 144/96 = 1.5. If several lines match, the last one wins.
                if (const auto dpi = parseStrictNumber (line.fromFirstOccurrenceOf (":", false, false)))
                    scale = sanitised (*dpi / kBaseDpi);
            }
        }
        XCloseDisplay (display);
        return scale;
#else
        return 0.0;
#endif
    }
} // namespace

double desktopScaleNotAppliedByFramework()
{
    double desktop = scaleFromEnvironment();
    if (desktop == 0.0)
        desktop = scaleFromXResources();
    // A desktop that asks for no enlargement, or that no source reported (0), needs nothing from
    // the editor.
    if (desktop <= 1.0)
        return 1.0;

    double framework = 1.0;
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        framework = juce::jmax (1.0, display->scale);
    // A desktop of 2 over a framework scale of 1 gives 2, and over 2 gives 1. A larger framework
    // scale never takes the result below 1.
    return juce::jmax (1.0, desktop / framework);
}
