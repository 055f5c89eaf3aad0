#include "DisplayRefresh.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
    constexpr double kCommonRefreshRateHz = 60.0;
}

void assumeCommonRefreshRateWhereUnknown()
{
    // The display list is the framework's own public record; it is rebuilt from the system whenever the
    // screens change, so this only fills in what the system left out.
    auto& displays = const_cast<juce::Displays&> (juce::Desktop::getInstance().getDisplays());
    for (auto& display : displays.displays)
        if (! display.verticalFrequencyHz.has_value() || display.verticalFrequencyHz.value() <= 0.0)
            display.verticalFrequencyHz = kCommonRefreshRateHz;
}
