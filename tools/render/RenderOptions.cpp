/*
 * Turns the argument list into RenderOptions in one pass, then checks that the positional names
 * fit the chosen form: exactly INPUT and OUTPUT, or at least one INPUT before -o. Options that
 * shape the audio are also copied, with their values and in order, into renderArguments so a batch
 * can hand them on; --seed, --variations, --jobs, -o, --quiet, --overwrite and --batch-job are not
 * copied. Numeric options share one table of name, range and setter. describeParameters prints the
 * parameter table for --list-parameters as aligned text or as JSON.
 */
#include "RenderOptions.h"

#include "io/StrictNumber.h"

const char* const renderUsage =
    "usage: motekiln2-render [options] INPUT OUTPUT\n"
    "       motekiln2-render [options] INPUT... -o DIR\n"
    "  --source FILE        granulate this audio file (without it, the input is captured live)\n"
    "  --live               granulate the input through live capture (the default without --source)\n"
    "  --freeze-at SECONDS  freeze the live capture at this time\n"
    "  --preset FILE|NAME   apply a preset file, or a preset of the library by name\n"
    "  --set ID=VALUE       set a parameter to a raw value (repeatable)\n"
    "  --block N            block size (default 512)\n"
    "  --tempo BPM          host tempo reported by the play head\n"
    "  --tail SECONDS       render this much after the input ends (default 0)\n"
    "  --tail auto[:MAX]    render after the input until the output has stayed below -90 dBFS for as long as\n"
    "                       the plug-in's tail (ring length and longest grain while capturing live, none when\n"
    "                       switched off), never more than MAX seconds after the input; the tail of a file\n"
    "                       source, a frozen capture or feedback is endless, so MAX is needed there\n"
    "  --seed N             seed every random generator, for repeatable renders\n"
    "  --quiet              no progress bar (there is none either when stderr is not a terminal)\n"
    "  --list-parameters    print every parameter's ID, name, range, default, unit and choices (--json: as JSON)\n"
    "OUTPUT format follows its extension: .wav, .aif/.aiff or .flac; OUTPUT is replaced if it exists.\n"
    "\n"
    "With -o DIR, each INPUT file, and each audio file in each INPUT folder and its sub-folders, is\n"
    "rendered into DIR under its path relative to that folder, as a .wav unless it is a .aif/.aiff/.flac:\n"
    "  -o DIR               the output folder (created if missing)\n"
    "  --variations K       K renders per input, seeds N, N+1, ... from --seed N, named NAME.v1.wav ...\n"
    "  --jobs N             renders at once, each in a process of its own (default: one per core)\n"
    "  --overwrite          replace outputs that exist (without it they are kept and reported)\n"
    "Each output is printed with its seed; without --seed one is chosen and printed. A file that fails is\n"
    "reported in one line and the others go on; the exit status is 1 if any failed.\n";

namespace
{
    // Options that take one number within a range; perRender ones shape each render of a batch too.
    struct NumericOption
    {
        const char* name;
        double min, max;
        // False for options that are not copied into renderArguments, such as --seed, from which
        // the usage numbers each variation's seed.
        bool perRender;
        // Receives a value that has already been range-checked; the casts to int truncate, so
        // --block 2.9 stores 2.
        void (*apply) (RenderOptions&, double);
    };

    // The ±9.0e15 bounds on --seed stay below 2^53, where every integer is exact as a double, so
    // the cast to int64_t keeps a whole-number seed exactly.
    const NumericOption kNumericOptions[] = {
        { "--block", 1, 65536, true, [] (RenderOptions& o, double v) { o.blockSize = static_cast<int> (v); } },
        { "--tempo", 1, 999, true, [] (RenderOptions& o, double v) { o.tempo = v; } },
        { "--freeze-at", 0, 86400, true, [] (RenderOptions& o, double v) { o.freezeAtSeconds = v; } },
        { "--seed", -9.0e15, 9.0e15, false, [] (RenderOptions& o, double v) { o.seed = static_cast<int64_t> (v); } },
        { "--variations", 1, 1000, false, [] (RenderOptions& o, double v) { o.variations = static_cast<int> (v); } },
        { "--jobs", 1, 256, false, [] (RenderOptions& o, double v) { o.jobs = static_cast<int> (v); } },
    };

    // Upper bound, in seconds, for both --tail SECONDS and the MAX of --tail auto:MAX.
    constexpr double kLongestTail = 3600.0;

    // Exact, case-sensitive match on the name; null sends the argument on to the parser's later
    // branches.
    const NumericOption* findNumericOption (const juce::String& arg)
    {
        for (const auto& option : kNumericOptions)
            if (arg == option.name)
                return &option;
        return nullptr;
    }

    bool inRange (const std::optional<double>& value, double min, double max)
    {
        // An empty optional, meaning the text was not a strict number, fails just as a value
        // outside the inclusive bounds does.
        return value && *value >= min && *value <= max;
    }

    // SECONDS, auto or auto:MAX.
    bool parseTail (const juce::String& text, RenderOptions& options, juce::String& error)
    {
        options.tailAuto = text == "auto" || text.startsWith ("auto:");
        // Cleared so that a later --tail drops a cap set by an earlier one.
        options.tailCap.reset();
        if (options.tailAuto && text == "auto")
            return true;

        // For auto:MAX only the text after the first colon is parsed, so "auto:30" sets tailCap to
        // 30; any other text is parsed whole as seconds.
        const auto value = parseStrictNumber (options.tailAuto ? text.fromFirstOccurrenceOf (":", false, false) : text);
        if (! inRange (value, 0.0, kLongestTail))
        {
            error = "--tail wants seconds from 0 to " + juce::String (kLongestTail) + ", auto or auto:SECONDS, not \"" +
                    text + "\"";
            return false;
        }
        if (options.tailAuto)
            options.tailCap = *value;
        else
            options.tailSeconds = *value;
        return true;
    }
} // namespace

// Walks args once. Options that take a value consume the next argument through next(), which
// advances i, so a value is never seen as an option or a file name. Any argument not starting with
// "--", apart from -o, is positional, including single-dash words.
std::optional<RenderOptions> parseRenderOptions (const juce::StringArray& args, juce::String& error)
{
    RenderOptions options;
    juce::StringArray positional;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        // Sets error before returning nothing, so callers can simply return nullopt; on success i
        // moves onto the value.
        auto next = [&]() -> std::optional<juce::String> {
            if (i + 1 >= args.size())
            {
                error = arg + " needs a value";
                return std::nullopt;
            }
            return args[++i];
        };
        // On failure the error names the option, its allowed range and the offending text.
        auto number = [&] (double min, double max) -> std::optional<double> {
            const auto text = next();
            if (! text)
                return std::nullopt;
            const auto value = parseStrictNumber (*text);
            if (! inRange (value, min, max))
            {
                error = arg + " wants a number from " + juce::String (min) + " to " + juce::String (max) + ", not \"" +
                        *text + "\"";
                return std::nullopt;
            }
            return value;
        };
        // Copies the last count arguments ending at i. Because next() has already advanced i,
        // passOn (2) records the option together with its value, e.g. "--tail" "auto:30".
        auto passOn = [&] (int count) {
            for (int k = i - count + 1; k <= i; ++k)
                options.renderArguments.add (args[k]);
        };

        if (arg == "--source" || arg == "--preset")
        {
            const auto value = next();
            if (! value)
                return std::nullopt;
            (arg == "--source" ? options.source : options.preset) = *value;
            passOn (2);
        }
        else if (arg == "-o" || arg == "--output")
        {
            const auto value = next();
            if (! value)
                return std::nullopt;
            options.output = *value;
            options.toFolder = true;
        }
        else if (arg == "--set")
        {
            const auto value = next();
            if (! value)
                return std::nullopt;
            const auto id = value->upToFirstOccurrenceOf ("=", false, false).trim();
            const auto parsed = parseStrictNumber (value->fromFirstOccurrenceOf ("=", false, false));
            // A missing '=', an empty ID and a non-numeric value all produce the same message. The
            // ID is trimmed, but the text after '=' goes to parseStrictNumber unchanged.
            if (! value->contains ("=") || id.isEmpty() || ! parsed)
            {
                error = "--set wants ID=VALUE, not \"" + *value + "\"";
                return std::nullopt;
            }
            // Only IDs that findParam resolves get past here, so settings holds no unknown
            // parameters.
            const auto parameter = findParam (id);
            if (! parameter)
            {
                error = "unknown parameter id \"" + id + "\"";
                return std::nullopt;
            }
            const auto& row = spec (*parameter);
            // Checks the raw value against the row's own inclusive minimum and maximum before it
            // is narrowed to float.
            if (*parsed < row.minimum || *parsed > row.maximum)
            {
                error = "value " + juce::String (*parsed) + " for " + id + " is outside " + juce::String (row.minimum) +
                        " .. " + juce::String (row.maximum);
                return std::nullopt;
            }
            options.settings.emplace_back (*parameter, static_cast<float> (*parsed));
            passOn (2);
        }
        else if (arg == "--tail")
        {
            const auto value = next();
            if (! value || ! parseTail (*value, options, error))
                return std::nullopt;
            passOn (2);
        }
        else if (const auto* option = findNumericOption (arg))
        {
            const auto v = number (option->min, option->max);
            if (! v)
                return std::nullopt;
            option->apply (options, *v);
            // Only perRender options reach renderArguments.
            if (option->perRender)
                passOn (2);
        }
        else if (arg == "--live")
        {
            // --live clears an earlier --source, and a later --source overrides it in turn, so the
            // last of the two wins; passing it on keeps that order for each render.
            options.source.clear();
            passOn (1);
        }
        else if (arg == "--quiet")
        {
            // --quiet, --overwrite and --batch-job set only local flags and are not copied into
            // renderArguments.
            options.quiet = true;
        }
        else if (arg == "--overwrite")
        {
            options.overwrite = true;
        }
        else if (arg == "--batch-job")
        {
            options.batchJob = true;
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

    if (options.toFolder)
    {
        if (positional.isEmpty())
        {
            error = "expected INPUT files or folders before -o " + options.output;
            return std::nullopt;
        }
        // A batch job renders one INPUT into one OUTPUT, so combining it with -o is refused.
        if (options.batchJob)
        {
            error = "--batch-job renders one INPUT into one OUTPUT";
            return std::nullopt;
        }
    }
    else
    {
        if (positional.size() != 2)
        {
            error = "expected INPUT and OUTPUT, got " + juce::String (positional.size()) + " file names";
            return std::nullopt;
        }
        // Without -o only the defaults (1 and 0) are allowed. Because --jobs has a minimum of 1,
        // giving --jobs at all triggers this error.
        if (options.variations != 1 || options.jobs != 0)
        {
            error = "--variations and --jobs render into a folder: give -o DIR";
            return std::nullopt;
        }
        // OUTPUT is taken out of positional, so inputs ends up holding just the one INPUT.
        options.output = positional[1];
        positional.remove (1);
    }

    options.inputs = positional;
    return options;
}

// Both forms walk parameterTable() in its own order and share kindName, unitName and choiceLabels,
// so the text and JSON always agree.
juce::String describeParameters (bool json)
{
    // isChoice is tested before the switch, so a choice parameter is reported as "choice" whatever
    // its ParamKind; continuous, and any kind not listed, falls through to "number".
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
            // The var built from the raw DynamicObject takes ownership through its reference
            // count.
            auto* object = new juce::DynamicObject();
            object->setProperty ("id", row.id);
            object->setProperty ("name", row.name);
            object->setProperty ("kind", kindName (row));
            object->setProperty ("min", row.minimum);
            object->setProperty ("max", row.maximum);
            object->setProperty ("default", row.defaultValue);
            object->setProperty ("unit", unitName (row.unit));
            // Every object gets a choices key, holding an empty array for parameters without
            // labels.
            juce::Array<juce::var> choices;
            for (const auto& label : row.choiceLabels())
                choices.add (label);
            object->setProperty ("choices", choices);
            list.add (juce::var (object));
        }
        return juce::JSON::toString (juce::var (list)) + "\n";
    }

    juce::String text;
    // The column widths are fixed; paddedRight only pads, so a longer value pushes the later
    // columns right rather than being cut.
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
        // trimEnd drops the padding left at the end of rows that have no choices.
        text << line.trimEnd() << "\n";
    }
    return text;
}
