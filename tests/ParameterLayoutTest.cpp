/*
 * Checks the host-facing parameter layout of GranulatorAudioProcessor against a fixed table: each
 * parameter's ID, name, range, default and flags in registration order, then the skewed LFO rate
 * range, step snapping and clamping of a float value, the shape of the saved state tree, and the
 * text a host shows and parses back. Each test builds a fresh processor under a GUI initialiser
 * and reaches single parameters by ID through the parameter tree.
 */
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
    // One expected row: the parameter ID, the display name, and the range bounds and default in
    // plain units rather than 0..1.
    struct ParameterRow
    {
        const char* id;
        const char* name;
        float min, max, def;
    };

    // The host-visible table, in registration order.
    const ParameterRow kTable[] = {
        { "positionL", "PositionL", 0, 100, 0 },
        { "positionR", "PositionR", 0, 100, 0 },
        { "spread", "Spread", 0, 100, 50 },
        { "grainLen", "GrainLength", 10, 2000, 80 },
        { "grainPitch", "GrainPitch", -200, 200, 100 },
        { "onOff", "OnOff", 0, 1, 1 },
        { "random", "Random", 0, 1, 0 },
        { "link", "Link", 0, 1, 0 },
        { "mono", "Mono", 0, 1, 0 },
        { "voices", "Voices", 1, 10, 1 },
        { "deltaPos", "GrainPosVar", 0, 100, 0 },
        { "deltaLen", "GrainLenVar", 0, 100, 0 },
        { "deltaPitch", "GrainPitchVar", 0, 200, 0 },
        { "dryWet", "DryWet", 0, 100, 100 },
        { "windowType", "Window Type", 0, 4, 0 },
        { "reverseChance", "Reverse Chance", 0, 100, 0 },
        { "outputGain", "Output Gain", 0, 200, 100 },
        { "lfoRate", "LFO Rate", 0.01f, 20, 0.5f },
        { "lfoDepth", "LFO Depth", 0, 100, 50 },
        { "lfoTarget", "LFO Target", 0, 2, 0 },
        { "lfoShape", "LFO Shape", 0, 2, 0 },
        { "bpmSync", "BPM Sync", 0, 1, 0 },
        { "bpmDiv", "BPM Div", 0, 7, 3 },
        { "lfoOn", "LFO On", 0, 1, 0 },
        { "panScatter", "Pan Scatter", 0, 100, 0 },
        { "envFollow", "Env Follow", 0, 1, 0 },
        { "envTarget", "Env Target", 0, 1, 0 },
        { "envDepth", "Env Depth", 0, 100, 0 },
        { "regionStart", "Region Start", 0, 100, 0 },
        { "regionEnd", "Region End", 0, 100, 100 },
        { "pitchQuantize", "PitchQuantize", 0, 5, 0 },
        { "density", "Density", 1, 100, 100 },
        { "feedback", "Feedback", 0, 100, 0 },
    };

    class ParameterLayoutTest : public ::testing::Test
    {
    protected:
        // Declared before the processor so JUCE is initialised when the processor is built and
        // still alive when it is destroyed, since members are constructed in declaration order and
        // destroyed in reverse.
        juce::ScopedJuceInitialiser_GUI gui;
        GranulatorAudioProcessor processor;

        // Dereferences the lookup without a check, so it is only called with IDs that are in the
        // table.
        juce::RangedAudioParameter& param (const char* id) { return *processor.getParameterTree().getParameter (id); }
    };
} // namespace

TEST_F (ParameterLayoutTest, HostSeesEveryParameterInTableOrderWithRangesAndDefaults)
{
    const auto& list = processor.getParameters();
    // The loop below indexes kTable with i up to kNumParameters, so the table must have at least
    // that many rows; it has 33.
    ASSERT_EQ (list.size(), kNumParameters);

    for (int i = 0; i < kNumParameters; ++i)
    {
        const auto& row = kTable[i];
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (list[i]);
        ASSERT_NE (p, nullptr);
        SCOPED_TRACE (row.id);
        EXPECT_EQ (p->getParameterID(), row.id);
        EXPECT_EQ (p->getName (100), row.name);
        EXPECT_EQ (p->getVersionHint(), 1);
        EXPECT_FLOAT_EQ (p->getNormalisableRange().start, row.min);
        EXPECT_FLOAT_EQ (p->getNormalisableRange().end, row.max);
        // The normalised default is converted back to plain units before comparing, so grainLen
        // must map back to 80 ms; rawValue on a fresh processor must then report the same default.
        EXPECT_NEAR (p->convertFrom0to1 (p->getDefaultValue()), row.def, 1e-4);
        EXPECT_NEAR (processor.rawValue (row.id), row.def, 1e-4);
        EXPECT_TRUE (p->isAutomatable());
        // Only link and mono are expected to be meta parameters; every other ID must report false.
        EXPECT_EQ (p->isMetaParameter(), std::string (row.id) == "link" || std::string (row.id) == "mono");
        EXPECT_EQ (p->getLabel(), "");
        // parameterIDs() must list the IDs in the same order as the host sees them.
        EXPECT_EQ (parameterIDs()[i], row.id);
    }
}

TEST_F (ParameterLayoutTest, LfoRateUsesSkewedRange)
{
    auto& rate = param ("lfoRate");
    // A linear 0.01..20 range would put 0.5 Hz at (0.5 - 0.01) / 19.99 ≈ 0.025 of the travel; the
    // skew moves it to about 0.227, and the midpoint 0.5 lands near 3.54 Hz instead of about 10
    // Hz.
    EXPECT_NEAR (rate.convertTo0to1 (0.5f), 0.2269f, 1e-3);
    rate.setValueNotifyingHost (0.5f);
    EXPECT_NEAR (processor.rawValue ("lfoRate"), 3.54f, 0.006f);
    // The value read back must be a whole number of hundredths, which shows it was snapped to a
    // 0.01 step.
    EXPECT_NEAR (processor.rawValue ("lfoRate") * 100.0f, std::round (processor.rawValue ("lfoRate") * 100.0f), 1e-3);
}

TEST_F (ParameterLayoutTest, FloatValuesSnapToStepAndClamp)
{
    struct Case
    {
        float set, stored;
    };
    // 123.456 snaps to the 0.01 step as 123.46; 5 lies below the 10 ms minimum and 3000 above the
    // 2000 ms maximum, so both are clamped.
    for (auto c : { Case{ 123.456f, 123.46f }, Case{ 5.0f, 10.0f }, Case{ 3000.0f, 2000.0f } })
    {
        processor.setRawParameter ("grainLen", c.set);
        EXPECT_NEAR (processor.rawValue ("grainLen"), c.stored, 1e-3) << c.set;
    }
}

TEST_F (ParameterLayoutTest, StateTreeHasTypeAndOneParamChildPerParameter)
{
    const auto state = processor.getParameterTree().copyState();
    // The root type and one PARAM child per ID are the shape that stored state is read back from.
    EXPECT_EQ (state.getType().toString(), "GranulatorParameters");
    EXPECT_EQ (state.getNumChildren(), kNumParameters);
    for (const auto& id : parameterIDs())
        EXPECT_EQ (state.getChildWithProperty ("id", id).getType().toString(), "PARAM") << id;
}

// What a host shows and reads back: every value with its unit or label.
TEST_F (ParameterLayoutTest, HostTextCarriesUnitsAndLabelsAndParsesBack)
{
    const struct
    {
        const char* id;
        float raw;
        const char* text;
    } shown[] = {
        { "grainLen", 80.0f, "80.00 ms" }, { "grainLen", 2000.0f, "2000.00 ms" },
        { "dryWet", 100.0f, "100.00 %" },  { "grainPitch", -200.0f, "-200.00 %" },
        { "lfoRate", 3.54f, "3.54 Hz" },   { "voices", 4.0f, "4" },
        { "windowType", 1.0f, "Hann" },    { "windowType", 4.0f, "Rexpodec" },
        { "bpmDiv", 3.0f, "1/4" },         { "bpmDiv", 7.0f, "4 bar" },
        { "lfoShape", 2.0f, "S & H" },     { "lfoShape", 0.0f, "Sine" },
        { "lfoTarget", 2.0f, "Length" },   { "envTarget", 1.0f, "Level" },
        { "onOff", 1.0f, "on" },           { "random", 0.0f, "off" },
        { "pitchQuantize", 0.0f, "Off" },  { "pitchQuantize", 4.0f, "Pentatonic" },
        { "density", 25.0f, "25.00 %" },   { "feedback", 70.0f, "70.00 %" },
    };
    for (const auto& c : shown)
    {
        auto& p = param (c.id);
        // Round trip both ways: the plain value formats to the expected text, two decimals with a
        // unit or a choice name, and that text parses back to the same plain value.
        EXPECT_EQ (p.getText (p.convertTo0to1 (c.raw), 0), c.text) << c.id;
        EXPECT_NEAR (p.convertFrom0to1 (p.getValueForText (c.text)), c.raw, 1e-4) << c.id;
    }

    const struct
    {
        const char* id;
        const char* typed;
        float raw;
    } typed[] = {
        { "grainLen", "250 ms", 250.0f },   { "grainLen", "250", 250.0f }, { "grainLen", "5 ms", 10.0f },
        { "windowType", "rexpodec", 4.0f }, { "bpmDiv", "1/8", 2.0f },     { "lfoShape", "Triangle", 1.0f },
        { "dryWet", "50%", 50.0f },         { "onOff", "off", 0.0f },      { "windowType", "2", 2.0f },
    };
    // Typed input may leave out the unit, use another letter case, a fraction or a plain choice
    // index; "5 ms" parses but is clamped to the 10 ms minimum.
    for (const auto& c : typed)
    {
        auto& p = param (c.id);
        EXPECT_NEAR (p.convertFrom0to1 (p.getValueForText (c.typed)), c.raw, 1e-4) << c.id << " " << c.typed;
    }

    juce::StringArray names;
    for (auto* p : processor.getParameters())
        names.addIfNotAlreadyThere (p->getName (100));
    // addIfNotAlreadyThere drops repeats, so the count reaches kNumParameters only if no two
    // parameters share a name.
    EXPECT_EQ (names.size(), kNumParameters) << "every parameter has a name of its own";
}
