/*
 * Edits the wrapper's dsp.ttl as plain text. findDescriptions finds each block that starts with a
 * "plug:NAME" line followed by "\ta lv2:Parameter" and uses statementEnd to find where the block
 * closes. readLines then pulls the group line, the float range and the three numbers out of the
 * block. rewriteParameterDescriptions checks each block against its table row, copies the text
 * between blocks unchanged, and splices describeParameterAsTurtle's output in place of each block.
 * The generated block keeps the group line, the float range and the table's numbers, so a second
 * run finds the same blocks and produces the same text; any mismatch returns one error line and no
 * text.
 */
#include "Lv2ParameterTurtle.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <set>
#include <vector>

namespace
{
    // How closely the wrapper's printed range and default must match the table: it prints floats with
    // six significant digits, and a skewed default goes through the normalised range and back.
    constexpr double kNumberTolerance = 1.0e-4;

    // %.7g gives at most seven significant digits and drops trailing zeros: 420.0f prints "420",
    // 0.12f prints "0.12", and 1.0f prints "1".
    std::string number (float value)
    {
        char text[32];
        std::snprintf (text, sizeof (text), "%.7g", static_cast<double> (value));
        return text;
    }

    // Only double quotes and backslashes are escaped, each with a backslash before it; a"b becomes
    // "a\"b" in quotes.
    std::string turtleString (const std::string& text)
    {
        std::string result = "\"";
        for (const char c : text)
        {
            if (c == '"' || c == '\\')
                result += '\\';
            result += c;
        }
        return result + "\"";
    }

    // The units that the LV2 units vocabulary names; a unit it does not name gets a description of its own.
    const char* lv2Unit (ParamUnit unit)
    {
        // An enumerator that this switch does not list also reaches the nullptr return and is
        // described by unitStatement as a unit of its own.
        switch (unit)
        {
        case ParamUnit::percent:
            return "units:pc";
        case ParamUnit::milliseconds:
            return "units:ms";
        case ParamUnit::hertz:
            return "units:hz";
        case ParamUnit::none:
            break;
        }
        return nullptr;
    }

    // No unit gives no statement. A vocabulary unit becomes one line. Any other unit becomes a
    // blank node whose label and symbol are both unitName's text and whose render pattern is "%f "
    // followed by that text.
    std::string unitStatement (ParamUnit unit)
    {
        if (unit == ParamUnit::none)
            return {};
        if (const char* known = lv2Unit (unit))
            return std::string ("units:unit ") + known;
        const std::string symbol = unitName (unit);
        return "units:unit [\n\t\ta units:Unit ;\n\t\trdfs:label " + turtleString (symbol) + " ;\n\t\tunits:symbol " +
               turtleString (symbol) + " ;\n\t\tunits:render " + turtleString ("%f " + symbol) + "\n\t]";
    }

    // A toggle gets the points 0 and 1, labelled with the spec's own text for those values. A
    // labelled spec gets one point per label at minimum + i, so minimum 0 with three labels gives
    // the values 0, 1 and 2. All points are joined with " , " under a single lv2:scalePoint, and
    // with no points the statement is left out.
    std::string scalePoints (const ParameterSpec& spec)
    {
        std::vector<std::pair<std::string, float>> points;
        if (spec.kind == ParamKind::toggle)
            points = { { spec.toText (0.0f).toStdString(), 0.0f }, { spec.toText (1.0f).toStdString(), 1.0f } };
        for (int i = 0; i < spec.numLabels; ++i)
            points.emplace_back (spec.labels[i], spec.minimum + static_cast<float> (i));
        if (points.empty())
            return {};

        std::string result = "lv2:scalePoint ";
        for (size_t i = 0; i < points.size(); ++i)
            result += std::string (i == 0 ? "" : " , ") + "[\n\t\trdfs:label " + turtleString (points[i].first) +
                      " ;\n\t\trdf:value " + number (points[i].second) + "\n\t]";
        return result;
    }

    // Toggles are marked toggled and integers integer; choices also get enumeration so hosts offer
    // the scale points as a list. Continuous parameters get no property.
    std::string portProperties (const ParameterSpec& spec)
    {
        switch (spec.kind)
        {
        case ParamKind::toggle:
            return "lv2:portProperty lv2:toggled";
        case ParamKind::integer:
            return spec.isChoice() ? "lv2:portProperty lv2:integer , lv2:enumeration" : "lv2:portProperty lv2:integer";
        case ParamKind::continuous:
            break;
        }
        return {};
    }

    // One parameter description of the wrapper's file: where it lies and the numbers it holds.
    struct Description
    {
        // The text after "plug:" up to the end of that line, looked up as a parameter ID in the
        // table.
        std::string name;
        size_t begin = 0, end = 0; // end is past the final " .\n"
        // The whole line, with its leading tab and trailing " ;", which describeParameterAsTurtle
        // trims before reusing it.
        std::string groupLine;
        bool floatRange = false;
        // Each stays empty when its line is missing or holds no number, which checkAgainstTable
        // reports as "(none)".
        std::optional<double> minimum, maximum, defaultValue;
    };

    // At the very end of the text this compares an empty tail, so no prefix matches there.
    bool startsWith (const std::string& text, size_t pos, const char* prefix)
    {
        return text.compare (pos, std::char_traits<char>::length (prefix), prefix) == 0;
    }

    // The end of the Turtle statement that starts at pos: the '.' outside brackets and strings that ends a
    // line. Returns npos if there is none.
    size_t statementEnd (const std::string& text, size_t pos)
    {
        // Depth counts open brackets, so a '.' inside a scale point or unit blank node is never
        // taken as the end.
        int depth = 0;
        bool inString = false;
        for (size_t i = pos; i < text.size(); ++i)
        {
            const char c = text[i];
            if (inString)
            {
                // A backslash skips the next character, so an escaped quote does not end the
                // string.
                if (c == '\\')
                    ++i;
                else if (c == '"')
                    inString = false;
                continue;
            }
            // A '.' counts only before a newline or at the end of the text; in "lv2:default 0.5 ;"
            // the '.' is followed by '5' and is passed over.
            if (c == '"')
                inString = true;
            else if (c == '[')
                ++depth;
            else if (c == ']')
                --depth;
            else if (c == '.' && depth == 0 && (i + 1 == text.size() || text[i + 1] == '\n'))
                return i;
        }
        return std::string::npos;
    }

    std::optional<double> numberAfter (const std::string& line, const char* key)
    {
        // strtod skips the blanks after the key; "\tlv2:minimum 0 ;" gives 0, while a line with no
        // digits leaves stop at start and gives nullopt.
        const auto at = line.find (key);
        if (at == std::string::npos)
            return std::nullopt;
        const char* start = line.c_str() + at + std::char_traits<char>::length (key);
        char* stop = nullptr;
        const double value = std::strtod (start, &stop);
        if (stop == start)
            return std::nullopt;
        return value;
    }

    // Reads the top-level lines of a description (scale points and units inside brackets are skipped).
    void readLines (const std::string& text, Description& d)
    {
        // Only lines at bracket depth 0 that begin with a single tab and a key are read, so nested
        // scale-point and unit lines are ignored. Depth is updated after the checks, so the line
        // that opens a bracket is still read itself.
        int depth = 0;
        size_t lineStart = d.begin;
        for (size_t i = d.begin; i < d.end; ++i)
        {
            if (text[i] != '\n')
                continue;
            const auto line = text.substr (lineStart, i - lineStart);
            // The final line is included, because end lies past its newline.
            lineStart = i + 1;
            if (depth == 0)
            {
                if (line.find ("\tpg:group ") == 0)
                    d.groupLine = line;
                if (line.find ("\trdfs:range atom:Float") == 0)
                    d.floatRange = true;
                if (line.find ("\tlv2:minimum ") == 0)
                    d.minimum = numberAfter (line, "lv2:minimum ");
                if (line.find ("\tlv2:maximum ") == 0)
                    d.maximum = numberAfter (line, "lv2:maximum ");
                if (line.find ("\tlv2:default ") == 0)
                    d.defaultValue = numberAfter (line, "lv2:default ");
            }
            for (const char c : line)
                depth += c == '[' ? 1 : (c == ']' ? -1 : 0);
        }
    }

    // Every "plug:NAME" subject whose first statement is "a lv2:Parameter".
    std::vector<Description> findDescriptions (const std::string& text, std::string& error)
    {
        std::vector<Description> found;
        // Scans line by line; after a block is found, scanning resumes at its end, so the block's
        // own lines are not scanned again.
        for (size_t pos = 0; pos < text.size();)
        {
            const auto lineEnd = text.find ('\n', pos);
            const auto next = lineEnd == std::string::npos ? text.size() : lineEnd + 1;
            if (startsWith (text, pos, "plug:") && startsWith (text, next, "\ta lv2:Parameter"))
            {
                Description d;
                // Skips the five characters of "plug:".
                d.name = text.substr (pos + 5, lineEnd - pos - 5);
                d.begin = pos;
                const auto dot = statementEnd (text, next);
                if (dot == std::string::npos)
                {
                    error = "the description of " + d.name + " does not end";
                    return {};
                }
                // dot + 2 steps past ".\n"; the clamp covers a '.' that is the last character of
                // the text, with no newline after it.
                d.end = std::min (text.size(), dot + 2);
                readLines (text, d);
                found.push_back (d);
                pos = d.end;
                continue;
            }
            pos = next;
        }
        return found;
    }

    // The tolerance is absolute for values up to 1 in size and relative above that: for 420 it
    // allows ±0.042, for 0.12 it allows ±0.0001. A missing number never matches.
    bool near (std::optional<double> written, float expected)
    {
        return written.has_value() &&
               std::abs (*written - expected) <= kNumberTolerance * std::max (1.0, std::abs (double (expected)));
    }

    // Checks the float range first, then minimum, maximum and default in that order, and reports
    // only the first mismatch; an empty string means everything matches.
    std::string checkAgainstTable (const Description& d, const ParameterSpec& spec)
    {
        if (! d.floatRange)
            return spec.id + std::string (" has no rdfs:range atom:Float, which the LV2 wrapper's values are");
        const struct
        {
            const char* what;
            std::optional<double> written;
            float expected;
        } numbers[] = { { "minimum", d.minimum, spec.minimum },
                        { "maximum", d.maximum, spec.maximum },
                        { "default", d.defaultValue, spec.defaultValue } };
        for (const auto& n : numbers)
            if (! near (n.written, n.expected))
                return spec.id + std::string (": the LV2 wrapper wrote ") + n.what + " " +
                       (n.written ? number (static_cast<float> (*n.written)) : std::string ("(none)")) +
                       ", the parameter table says " + number (n.expected);
        return {};
    }
} // namespace

// Statements come in a fixed order: the type, label, symbol, the optional group, then range,
// default, minimum and maximum, followed by the port properties, unit and scale points that are
// not empty.
std::string describeParameterAsTurtle (const ParameterSpec& spec, const std::string& groupLine)
{
    std::vector<std::string> statements = {
        "a lv2:Parameter",
        "rdfs:label " + turtleString (spec.name),
        "lv2:symbol " + turtleString (spec.id),
    };
    if (! groupLine.empty())
    {
        // Strips leading tabs and trailing spaces and semicolons, so "\tpg:group plug:g ;" becomes
        // "pg:group plug:g", and the line can be joined with the same separators as the other
        // statements.
        auto group = groupLine.substr (groupLine.find_first_not_of ('\t'));
        statements.push_back (group.substr (0, group.find_last_not_of (" ;") + 1));
    }
    statements.insert (statements.end(),
                       { "rdfs:range atom:Float", "lv2:default " + number (spec.defaultValue),
                         "lv2:minimum " + number (spec.minimum), "lv2:maximum " + number (spec.maximum) });
    for (auto& extra : { portProperties (spec), unitStatement (spec.unit), scalePoints (spec) })
        if (! extra.empty())
            statements.push_back (extra);

    std::string result = std::string ("plug:") + spec.id + "\n";
    // Each statement goes on its own tabbed line, ending " ;" except the last, which ends " .",
    // matching what statementEnd looks for on the next run.
    for (size_t i = 0; i < statements.size(); ++i)
        result += "\t" + statements[i] + (i + 1 < statements.size() ? " ;\n" : " .\n");
    return result;
}

Lv2TurtleRewrite rewriteParameterDescriptions (const std::string& dspTtl)
{
    std::string error;
    const auto descriptions = findDescriptions (dspTtl, error);
    if (! error.empty())
        return { {}, error };

    std::set<std::string> seen;
    std::string result;
    size_t copied = 0;
    for (const auto& d : descriptions)
    {
        // An ID that the table lacks is refused before anything is written.
        const auto param = findParam (juce::String (d.name));
        if (! param.has_value())
            return { {}, "the LV2 wrapper describes a parameter " + d.name + " that the parameter table lacks" };
        // The set also records every ID described, so the final loop can detect rows that no block
        // describes.
        if (! seen.insert (d.name).second)
            return { {}, "the LV2 wrapper describes " + d.name + " twice" };
        const auto& row = spec (*param);
        if (const auto mismatch = checkAgainstTable (d, row); ! mismatch.empty())
            return { {}, mismatch };

        // Copies the text between the previous block and this one unchanged.
        result += dspTtl.substr (copied, d.begin - copied);
        result += describeParameterAsTurtle (row, d.groupLine);
        copied = d.end;
    }
    // Copies whatever follows the last block; with no blocks this is the whole file, and then the
    // final loop refuses it unless the table is empty.
    result += dspTtl.substr (copied);

    // Together with the two earlier refusals, this makes the described IDs exactly the table's
    // IDs.
    for (const auto& row : parameterTable())
        if (seen.count (row.id) == 0)
            return { {}, std::string ("the LV2 wrapper wrote no description of ") + row.id };
    return { result, {} };
}
