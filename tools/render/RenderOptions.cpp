#include "RenderOptions.h"

#include "io/StrictNumber.h"

const char* const renderUsage =
    "usage: motekiln2-render [options] INPUT OUTPUT\n"
    "  --source FILE        granulate this audio file (without it, the input is captured live)\n"
    "  --live               granulate the input through live capture (the default without --source)\n"
    "  --freeze-at SECONDS  freeze the live capture at this time\n"
    "  --preset FILE|NAME   apply a preset file, or a preset of the library by name\n"
    "  --set ID=VALUE       set a parameter to a raw value (repeatable)\n"
    "  --block N            block size (default 512)\n"
    "  --tempo BPM          host tempo reported by the play head\n"
    "  --tail SECONDS       render this much after the input ends\n"
    "  --seed N             seed every random generator, for repeatable renders\n"
    "  --quiet              no progress bar\n"
    "  --list-parameters    print every parameter's ID, name, range, default, unit and choices (--json: as JSON)\n"
    "OUTPUT format follows its extension: .wav, .aif/.aiff or .flac\n";

namespace
{
    std::optional<double> parseNumber (const juce::String& text)
    {
        return parseStrictNumber (text);
    }
    // Options that take one number within a range.
    struct NumericOption
    {
        const char* name;
        double min, max;
        void (*apply) (RenderOptions&, double);
    };

    const NumericOption kNumericOptions[] = {
        { "--block", 1, 65536, [] (RenderOptions& o, double v) { o.blockSize = static_cast<int> (v); } },
        { "--tempo", 1, 999, [] (RenderOptions& o, double v) { o.tempo = v; } },
        { "--tail", 0, 3600, [] (RenderOptions& o, double v) { o.tailSeconds = v; } },
        { "--freeze-at", 0, 86400, [] (RenderOptions& o, double v) { o.freezeAtSeconds = v; } },
        { "--seed", -9.0e15, 9.0e15, [] (RenderOptions& o, double v) { o.seed = static_cast<int64_t> (v); } },
    };

    const NumericOption* findNumericOption (const juce::String& arg)
    {
        for (const auto& option : kNumericOptions)
            if (arg == option.name)
                return &option;
        return nullptr;
    }
} // namespace

std::optional<RenderOptions> parseRenderOptions (const juce::StringArray& args, juce::String& error)
{
    RenderOptions options;
    juce::StringArray positional;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        auto next = [&]() -> std::optional<juce::String> {
            if (i + 1 >= args.size())
            {
                error = arg + " needs a value";
                return std::nullopt;
            }
            return args[++i];
        };
        auto number = [&] (double min, double max) -> std::optional<double> {
            const auto text = next();
            if (! text)
                return std::nullopt;
            const auto value = parseNumber (*text);
            if (! value || *value < min || *value > max)
            {
                error = arg + " wants a number from " + juce::String (min) + " to " + juce::String (max) + ", not \"" +
                        *text + "\"";
                return std::nullopt;
            }
            return value;
        };

        if (arg == "--source" || arg == "--preset")
        {
            const auto value = next();
            if (! value)
                return std::nullopt;
            (arg == "--source" ? options.source : options.preset) = *value;
        }
        else if (arg == "--set")
        {
            const auto value = next();
            if (! value)
                return std::nullopt;
            const auto id = value->upToFirstOccurrenceOf ("=", false, false).trim();
            const auto parsed = parseNumber (value->fromFirstOccurrenceOf ("=", false, false));
            if (! value->contains ("=") || id.isEmpty() || ! parsed)
            {
                error = "--set wants ID=VALUE, not \"" + *value + "\"";
                return std::nullopt;
            }
            const auto parameter = findParam (id);
            if (! parameter)
            {
                error = "unknown parameter id \"" + id + "\"";
                return std::nullopt;
            }
            const auto& row = spec (*parameter);
            if (*parsed < row.minimum || *parsed > row.maximum)
            {
                error = "value " + juce::String (*parsed) + " for " + id + " is outside " + juce::String (row.minimum) +
                        " .. " + juce::String (row.maximum);
                return std::nullopt;
            }
            options.settings.emplace_back (*parameter, static_cast<float> (*parsed));
        }
        else if (const auto* option = findNumericOption (arg))
        {
            const auto v = number (option->min, option->max);
            if (! v)
                return std::nullopt;
            option->apply (options, *v);
        }
        else if (arg == "--live")
        {
            options.source.clear();
        }
        else if (arg == "--quiet")
        {
            options.quiet = true;
        }
        else if (arg.startsWith ("--"))
        {
            error = "unknown option " + arg;
            return std::nullopt;
        }
        else
        {
            positional.add (arg);
        }
    }

    if (positional.size() != 2)
    {
        error = "expected INPUT and OUTPUT, got " + juce::String (positional.size()) + " file names";
        return std::nullopt;
    }

    options.input = positional[0];
    options.output = positional[1];
    return options;
}

juce::String describeParameters (bool json)
{
    auto kindName = [] (const ParameterSpec& row) -> const char* {
        if (row.isChoice())
            return "choice";
        switch (row.kind)
        {
        case ParamKind::toggle:
            return "toggle";
        case ParamKind::integer:
            return "integer";
        case ParamKind::continuous:
            break;
        }
        return "number";
    };

    if (json)
    {
        juce::Array<juce::var> list;
        for (const auto& row : parameterTable())
        {
            auto* object = new juce::DynamicObject();
            object->setProperty ("id", row.id);
            object->setProperty ("name", row.name);
            object->setProperty ("kind", kindName (row));
            object->setProperty ("min", row.minimum);
            object->setProperty ("max", row.maximum);
            object->setProperty ("default", row.defaultValue);
            object->setProperty ("unit", unitName (row.unit));
            juce::Array<juce::var> choices;
            for (const auto& label : row.choiceLabels())
                choices.add (label);
            object->setProperty ("choices", choices);
            list.add (juce::var (object));
        }
        return juce::JSON::toString (juce::var (list)) + "\n";
    }

    juce::String text;
    text << juce::String ("ID").paddedRight (' ', 15) << juce::String ("host name").paddedRight (' ', 16)
         << juce::String ("kind").paddedRight (' ', 9) << juce::String ("range").paddedRight (' ', 16)
         << juce::String ("default").paddedRight (' ', 9) << juce::String ("unit").paddedRight (' ', 6) << "choices\n";
    for (const auto& row : parameterTable())
    {
        juce::StringArray choices;
        const auto labels = row.choiceLabels();
        for (int i = 0; i < labels.size(); ++i)
            choices.add (juce::String (i) + " " + labels[i]);
        juce::String line;
        line << juce::String (row.id).paddedRight (' ', 15) << juce::String (row.name).paddedRight (' ', 16)
             << juce::String (kindName (row)).paddedRight (' ', 9)
             << (juce::String (row.minimum) + " .. " + juce::String (row.maximum)).paddedRight (' ', 16)
             << juce::String (row.defaultValue).paddedRight (' ', 9)
             << juce::String (unitName (row.unit)).paddedRight (' ', 6) << choices.joinIntoString (", ");
        text << line.trimEnd() << "\n";
    }
    return text;
}
