// vormwaas-render: the fuzzy shapes without windows. Parses, calls the core,
// reports: exit 2 for a bad command line or script, 1 for a failed run. A
// message may quote the command line's own words, which are shown escaped
// as everywhere else (Raster::Shown), whoever built it.
#include <cstdio>
#include <exception>

#include "Request.h"
#include "Run.h"
#include "raster/ShownText.h"

int main(int argc, char** argv)
{
    try {
        const auto request = Render::ParseCommandLine(argc, argv);
        if (!request) return 0;
        Render::CheckFiles(*request);
        if (request->Script) return Render::RunScriptRequest(*request);
        if (request->FuzzInput) return Render::RunFuzzRequest(*request);
        if (request->SceneFile) return Render::RunObjectSceneRequest(*request);
        if (request->Compare) return Render::RunCompareRequest(*request);
        return Render::RunSceneRequest(*request);
    } catch (const Render::TUsageError& e) {
        std::fprintf(stderr, "vormwaas-render: %s (see --help)\n", Raster::Shown(e.what()).c_str());
        return 2;
    } catch (const Render::TRunError& e) {
        std::fprintf(stderr, "vormwaas-render: %s\n", Raster::Shown(e.what()).c_str());
        return 1;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "vormwaas-render: not enough memory for this picture\n");
        return 1;
    }
}
