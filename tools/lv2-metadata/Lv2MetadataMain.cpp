// motekiln2-lv2-metadata DSP_TTL: rewrites the parameter descriptions in the LV2 bundle's dsp.ttl (written by
// the framework's LV2 helper just before) from the parameter table, in place. The build runs it after each
// link of the LV2; a description that does not match the table stops the build with one line saying why.
#include "Lv2ParameterTurtle.h"

#include <cstdio>
#include <fstream>
#include <sstream>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: motekiln2-lv2-metadata PATH/dsp.ttl\n");
        return 2;
    }
    const std::string path = argv[1];
    auto fail = [&path] (const std::string& why) {
        std::fprintf (stderr, "motekiln2-lv2-metadata: %s: %s\n", path.c_str(), why.c_str());
        return 1;
    };

    std::ifstream in (path, std::ios::binary);
    if (! in)
        return fail ("cannot read the file");
    std::stringstream content;
    content << in.rdbuf();
    in.close();

    const auto rewrite = rewriteParameterDescriptions (content.str());
    if (! rewrite.error.empty())
        return fail (rewrite.error);

    // Written beside the file and renamed over it, so that a failed write leaves the wrapper's file whole.
    const auto temporary = path + ".tmp";
    {
        std::ofstream out (temporary, std::ios::binary | std::ios::trunc);
        out << rewrite.text;
        if (! out.flush())
            return fail ("cannot write " + temporary);
    }
    if (std::rename (temporary.c_str(), path.c_str()) != 0)
    {
        std::remove (temporary.c_str());
        return fail ("cannot replace the file");
    }
    return 0;
}
