#pragma once

#include "processor/ParameterTable.h"

#include <string>

// The LV2 bundle's parameter descriptions, written from the parameter table. The framework's LV2 wrapper
// publishes each parameter as an lv2:Parameter property with a float range and nothing else, so a host's
// generic controls show "Window Type 2.37". These functions rewrite each of those descriptions in the
// wrapper's dsp.ttl with what the table knows: the host name as label, the ID as symbol, integers, choices
// as enumerations whose scale points are the raw indices labelled with the choice texts, toggles, units.
//
// What the wrapper relies on at run time stays as it wrote it: the property URIs (the plug-in URI, ":", the
// parameter ID), their rdfs:range atom:Float (the wrapper reads any numeric atom, but always answers with a
// float) and the raw minimum, maximum and default.
//
// Threads: plain functions over text; any thread.

// One parameter's description in Turtle, with the prefixes of the wrapper's dsp.ttl ("plug:", "lv2:",
// "units:", ...), ending in " .\n". groupLine is a "\tpg:group ... ;" line to keep, or empty.
std::string describeParameterAsTurtle (const ParameterSpec& spec, const std::string& groupLine = {});

struct Lv2TurtleRewrite
{
    std::string text;  // the whole dsp.ttl with every parameter description replaced
    std::string error; // empty on success; otherwise one line saying what does not match, and text is empty
};

// Replaces every parameter description in the wrapper's dsp.ttl. Refuses (error set) when the file does
// not describe exactly the table's parameters, or when a range or default it holds differs from the
// table's, since the wrapper's numbers are what the plug-in runs with. Running it on its own output gives
// the same text again.
Lv2TurtleRewrite rewriteParameterDescriptions (const std::string& dspTtl);
