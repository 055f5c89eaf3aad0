// The built LV2 bundle read back with lilv, as an LV2 host reads it: every parameter keeps what the wrapper
// needs at run time, and carries the kind, label, unit and choice labels a host's generic controls show.
#include "Lv2ParameterTurtle.h"

#include <lilv/lilv.h>

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <vector>

namespace
{
    // Both come from macros the build defines: the bundle's directory and the plugin's URI.
    const std::string kBundle = MOTEKILN2_LV2_PATH;
    const std::string kPluginUri = MOTEKILN2_LV2URI;

    // Prefixes of the LV2 core and units vocabularies, joined with local names to build full URIs.
    const char* const kLv2 = "http://lv2plug.in/ns/lv2core#";
    const char* const kUnits = "http://lv2plug.in/ns/extensions/units#";

    // Reads in binary so the bytes reach rewriteParameterDescriptions unchanged and compare
    // exactly; a file that cannot be opened gives an empty string, which the rewrite test rejects.
    std::string readFile (const std::string& path)
    {
        std::ifstream in (path, std::ios::binary);
        std::stringstream content;
        content << in.rdbuf();
        return content.str();
    }

    // Deleters so that nodes and node lists lilv hands to the caller are freed when each Node or
    // Nodes goes out of scope.
    struct NodeFree
    {
        void operator() (LilvNode* n) const { lilv_node_free (n); }
    };
    using Node = std::unique_ptr<LilvNode, NodeFree>;

    struct NodesFree
    {
        void operator() (LilvNodes* n) const { lilv_nodes_free (n); }
    };
    using Nodes = std::unique_ptr<LilvNodes, NodesFree>;

    // One lilv world holding the built bundle, shared by the tests (loading it is the slow part).
    class Lv2Bundle
    {
    public:
        Lv2Bundle() : world (lilv_world_new())
        {
            // lilv takes a bundle as a directory URI, hence the trailing slash.
            Node bundle (lilv_new_file_uri (world, nullptr, (kBundle + "/").c_str()));
            lilv_world_load_bundle (world, bundle.get());
            Node uri (lilv_new_uri (world, kPluginUri.c_str()));
            // The plugin pointer belongs to the world and stays null when the URI is not found,
            // which each test asserts first; loading the plugin's resource brings in the files the
            // bundle links to it with rdfs:seeAlso, so queries reach more than the manifest.
            plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri.get());
            if (plugin != nullptr)
                lilv_world_load_resource (world, uri.get());
        }

        // Frees the world together with the plugin it owns; the single instance lives until the
        // program exits.
        ~Lv2Bundle() { lilv_world_free (world); }

        Node uri (const std::string& text) const { return Node (lilv_new_uri (world, text.c_str())); }
        // A parameter's URI is the plugin URI, a colon and the parameter id.
        Node parameter (const char* id) const { return uri (kPluginUri + ":" + id); }

        // The first object for subject and predicate as a new node, or an empty Node when there is
        // none.
        Node get (const LilvNode* subject, const std::string& predicate) const
        {
            return Node (lilv_world_get (world, subject, uri (predicate).get(), nullptr));
        }

        bool ask (const LilvNode* subject, const std::string& predicate, const LilvNode* object) const
        {
            return lilv_world_ask (world, subject, uri (predicate).get(), object);
        }

        bool hasPortProperty (const LilvNode* subject, const char* property) const
        {
            return ask (subject, std::string (kLv2) + "portProperty", uri (std::string (kLv2) + property).get());
        }

        std::string text (const LilvNode* subject, const std::string& predicate) const
        {
            const auto n = get (subject, predicate);
            // "(none)" stands for a missing object, so unitless parameters compare equal to the
            // "(none)" the test expects.
            return n ? lilv_node_as_string (n.get()) : "(none)";
        }

        // The scale points as value -> label.
        std::map<float, std::string> scalePoints (const LilvNode* subject) const
        {
            // A point without rdf:value is filed under -1, and two points with the same value keep
            // the label read last; float keys compare exactly, which holds for the whole numbers
            // used here.
            std::map<float, std::string> result;
            Nodes points (
                lilv_world_find_nodes (world, subject, uri (std::string (kLv2) + "scalePoint").get(), nullptr));
            LILV_FOREACH (nodes, i, points.get())
            {
                const auto* point = lilv_nodes_get (points.get(), i);
                const auto value = get (point, "http://www.w3.org/1999/02/22-rdf-syntax-ns#value");
                result[value ? lilv_node_as_float (value.get()) : -1.0f] =
                    text (point, "http://www.w3.org/2000/01/rdf-schema#label");
            }
            return result;
        }

        // world owns everything lilv loads; plugin is borrowed from it.
        LilvWorld* world;
        const LilvPlugin* plugin = nullptr;
    };

    const Lv2Bundle& bundle()
    {
        // Built on first use and reused by every test in this file, so the bundle is loaded once.
        static const Lv2Bundle instance;
        return instance;
    }

    enum class Kind
    {
        // Decides which of the integer, enumeration and toggled properties and which scale points
        // are expected below.
        number,
        integer,
        choice,
        toggle
    };

    // What a user of an LV2 host should see for each parameter, written out here rather than derived from
    // the parameter table, so that a slip in the table or in the build step shows.
    struct Expected
    {
        const char* id;
        const char* label;
        Kind kind;
        const char* unit; // the LV2 unit's local name, or nullptr
        std::vector<std::string> choices;
    };

    // Rows are looked up by id, and the row count is checked against kNumParameters.
    const std::vector<Expected>& expectations()
    {
        static const std::vector<Expected> table = {
            { "positionL", "PositionL", Kind::number, "pc", {} },
            { "positionR", "PositionR", Kind::number, "pc", {} },
            { "spread", "Spread", Kind::number, "pc", {} },
            { "grainLen", "GrainLength", Kind::number, "ms", {} },
            { "grainPitch", "GrainPitch", Kind::number, "pc", {} },
            { "onOff", "OnOff", Kind::toggle, nullptr, {} },
            { "random", "Random", Kind::toggle, nullptr, {} },
            { "link", "Link", Kind::toggle, nullptr, {} },
            { "mono", "Mono", Kind::toggle, nullptr, {} },
            { "voices", "Voices", Kind::integer, nullptr, {} },
            { "deltaPos", "GrainPosVar", Kind::number, "pc", {} },
            { "deltaLen", "GrainLenVar", Kind::number, "pc", {} },
            { "deltaPitch", "GrainPitchVar", Kind::number, "pc", {} },
            { "dryWet", "DryWet", Kind::number, "pc", {} },
            { "windowType",
              "Window Type",
              Kind::choice,
              nullptr,
              { "Trapezoid", "Hann", "Gauss", "Expodec", "Rexpodec" } },
            { "reverseChance", "Reverse Chance", Kind::number, "pc", {} },
            { "outputGain", "Output Gain", Kind::number, "pc", {} },
            { "lfoRate", "LFO Rate", Kind::number, "hz", {} },
            { "lfoDepth", "LFO Depth", Kind::number, "pc", {} },
            { "lfoTarget", "LFO Target", Kind::choice, nullptr, { "Position", "Pitch", "Length" } },
            { "lfoShape", "LFO Shape", Kind::choice, nullptr, { "Sine", "Triangle", "S & H" } },
            { "bpmSync", "BPM Sync", Kind::toggle, nullptr, {} },
            { "bpmDiv",
              "BPM Div",
              Kind::choice,
              nullptr,
              { "1/32", "1/16", "1/8", "1/4", "1/2", "1 bar", "2 bar", "4 bar" } },
            { "lfoOn", "LFO On", Kind::toggle, nullptr, {} },
            { "panScatter", "Pan Scatter", Kind::number, "pc", {} },
            { "envFollow", "Env Follow", Kind::toggle, nullptr, {} },
            { "envTarget", "Env Target", Kind::choice, nullptr, { "Position", "Level" } },
            { "envDepth", "Env Depth", Kind::number, "pc", {} },
            { "regionStart", "Region Start", Kind::number, "pc", {} },
            { "regionEnd", "Region End", Kind::number, "pc", {} },
            { "pitchQuantize",
              "PitchQuantize",
              Kind::choice,
              nullptr,
              { "Off", "Semitones", "Major", "Minor", "Pentatonic", "Fifths" } },
            { "density", "Density", Kind::number, "pc", {} },
            { "feedback", "Feedback", Kind::number, "pc", {} },
        };
        return table;
    }
} // namespace

TEST (Lv2MetadataTest, BundleDescribesExactlyTheTablesParameters)
{
    const auto& b = bundle();
    ASSERT_NE (b.plugin, nullptr) << "lilv found no " << kPluginUri << " in " << kBundle;

    // Counts every subject typed lv2:Parameter; the ids themselves are checked by the other tests.
    Nodes parameters (lilv_world_find_nodes (b.world, nullptr,
                                             b.uri ("http://www.w3.org/1999/02/22-rdf-syntax-ns#type").get(),
                                             b.uri (std::string (kLv2) + "Parameter").get()));
    EXPECT_EQ (lilv_nodes_size (parameters.get()), static_cast<unsigned> (kNumParameters));
    EXPECT_EQ (expectations().size(), static_cast<size_t> (kNumParameters));
}

// What the wrapper relies on at run time: the property URIs, writable and readable, a float range, and the
// ranges and defaults it wrote, which are the parameter table's.
TEST (Lv2MetadataTest, EveryParameterKeepsWhatTheWrapperNeeds)
{
    const auto& b = bundle();
    ASSERT_NE (b.plugin, nullptr);
    const LilvNode* pluginUri = lilv_plugin_get_uri (b.plugin);

    // Ranges and defaults come from parameterTable() itself here, so this checks the build copied
    // them, while the next test checks against hand-written labels.
    for (const auto& row : parameterTable())
    {
        SCOPED_TRACE (row.id);
        const auto p = b.parameter (row.id);
        EXPECT_TRUE (b.ask (pluginUri, "http://lv2plug.in/ns/ext/patch#writable", p.get()));
        EXPECT_TRUE (b.ask (pluginUri, "http://lv2plug.in/ns/ext/patch#readable", p.get()));
        EXPECT_TRUE (b.ask (p.get(), "http://www.w3.org/2000/01/rdf-schema#range",
                            b.uri ("http://lv2plug.in/ns/ext/atom#Float").get()));
        EXPECT_EQ (b.text (p.get(), std::string (kLv2) + "symbol"), row.id);

        const struct
        {
            const char* predicate;
            float expected;
        } numbers[] = { { "minimum", row.minimum }, { "maximum", row.maximum }, { "default", row.defaultValue } };
        for (const auto& n : numbers)
        {
            const auto value = b.get (p.get(), std::string (kLv2) + n.predicate);
            // ASSERT leaves the test at the first missing number, so lilv_node_as_float never
            // reads an empty node.
            ASSERT_TRUE (value != nullptr) << n.predicate;
            EXPECT_FLOAT_EQ (lilv_node_as_float (value.get()), n.expected) << n.predicate;
        }
    }
}

TEST (Lv2MetadataTest, HostsSeeKindsLabelsUnitsAndChoices)
{
    const auto& b = bundle();
    ASSERT_NE (b.plugin, nullptr);

    for (const auto& e : expectations())
    {
        SCOPED_TRACE (e.id);
        const auto p = b.parameter (e.id);
        EXPECT_EQ (b.text (p.get(), "http://www.w3.org/2000/01/rdf-schema#label"), e.label);
        // Choices must carry integer as well as enumeration; plain numbers carry none of the three
        // properties.
        EXPECT_EQ (b.hasPortProperty (p.get(), "integer"), e.kind == Kind::integer || e.kind == Kind::choice);
        EXPECT_EQ (b.hasPortProperty (p.get(), "enumeration"), e.kind == Kind::choice);
        EXPECT_EQ (b.hasPortProperty (p.get(), "toggled"), e.kind == Kind::toggle);
        // Units compare as full URIs, the units prefix followed by a local name such as pc.
        EXPECT_EQ (b.text (p.get(), std::string (kUnits) + "unit"),
                   e.unit != nullptr ? std::string (kUnits) + e.unit : "(none)");

        // Scale points carry the raw values the wrapper takes (not the normalised ones).
        std::map<float, std::string> expectedPoints;
        // Choice labels map to their index as a float: lfoShape expects 0 Sine, 1 Triangle, 2 S &
        // H; numbers and integers expect no points at all.
        for (size_t i = 0; i < e.choices.size(); ++i)
            expectedPoints[static_cast<float> (i)] = e.choices[i];
        // Toggles list no choices but must still show 0 as off and 1 as on.
        if (e.kind == Kind::toggle)
            expectedPoints = { { 0.0f, "off" }, { 1.0f, "on" } };
        EXPECT_EQ (b.scalePoints (p.get()), expectedPoints);
    }
}

// The build step refuses a wrapper file that disagrees with the table, instead of describing parameters
// that the plug-in does not run; on its own output it changes nothing.
TEST (Lv2MetadataTest, RewriteRefusesAWrapperFileThatDisagreesWithTheTable)
{
    const auto built = readFile (kBundle + "/dsp.ttl");
    ASSERT_FALSE (built.empty());

    const auto again = rewriteParameterDescriptions (built);
    // An empty error string means the rewrite succeeded.
    EXPECT_EQ (again.error, "");
    EXPECT_EQ (again.text, built);

    // Swaps the first match only, on a copy; an unmatched text gives an empty string, which the
    // loop rejects so a case cannot pass without its edit.
    auto replaced = [&built] (const std::string& from, const std::string& to) {
        auto text = built;
        const auto at = text.find (from);
        return at == std::string::npos ? std::string() : text.replace (at, from.size(), to);
    };
    // windowType's description as the table writes it, removed whole for one case and followed by
    // an extra parameter in another.
    const auto windowType = describeParameterAsTurtle (spec (Param::windowType));

    // Each case breaks the built file in one way; the rewrite must return no text and an error
    // containing errorMentions, such as the changed parameter's id.
    const struct
    {
        const char* what;
        std::string text;
        const char* errorMentions;
    } cases[] = {
        { "a range the table does not have", replaced ("lv2:maximum 4 ;", "lv2:maximum 5 ;"), "windowType" },
        { "a default the table does not have", replaced ("lv2:default 80 ;", "lv2:default 100 ;"), "grainLen" },
        { "a parameter left out", replaced (windowType, ""), "no description of windowType" },
        { "a parameter the table lacks",
          replaced (windowType, windowType + "\nplug:extra\n\ta lv2:Parameter ;\n\t"
                                             "rdfs:range atom:Float .\n"),
          "extra" },
        { "no float range",
          replaced ("plug:voices\n\ta lv2:Parameter ;\n\trdfs:label \"Voices\" ;\n\tlv2:symbol "
                    "\"voices\" ;\n\trdfs:range atom:Float",
                    "plug:voices\n\ta lv2:Parameter ;\n\trdfs:range atom:Int"),
          "voices" },
        { "a description that never ends",
          built.substr (0, built.find ("plug:input_group_1")) + "plug:x\n\ta "
                                                                "lv2:Parameter ;\n",
          "does not end" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_FALSE (c.text.empty()) << "the case's text was not found in the built file";
        // Whenever there is an error the text must be empty, so a bad file yields no partial
        // output.
        const auto result = rewriteParameterDescriptions (c.text);
        EXPECT_EQ (result.text, "");
        EXPECT_NE (result.error.find (c.errorMentions), std::string::npos) << result.error;
    }
}
