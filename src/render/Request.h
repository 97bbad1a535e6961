// What one run of vormwaas-render is asked to do, read from its command line.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "panel/PanelControls.h"
#include "raster/PictureFormats.h"
#include "wiskunde/RowEvaluators.h"

namespace Render {

// A bad command line: exit status 2.
class TUsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A failure while running, with the flag or script line that caused it:
// exit status 1.
class TRunError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TOutput {
    std::string Path;
    Raster::TPictureFormat Format{};
};

enum class TShape { Segment, Triangle, Arc, Skewed };

struct TScene {
    TShape Shape{};
    std::string Flag;                 // "--segment", as given, for messages
    std::vector<double> Numbers;      // the shape's coordinates (and the arc's degrees)
    bool Gauss = false;               // --kernel gauss
    Wiskunde::TKernelKind Kind() const;
};

struct TRequest {
    std::optional<std::string> Script;  // "-" is standard input
    bool KeepGoing = false;
    std::optional<TScene> Scene;
    std::optional<std::string> FuzzInput;
    bool Compare = false;
    std::optional<std::string> Report;
    std::optional<double> Sigma;
    std::optional<int> Fuzziness;
    int Width = Experiments::PictureWidth, Height = Experiments::PictureHeight;
    std::vector<TOutput> Outputs;
    int Threads = 0;  // 0: one per core
    int PngLevel = 1;  // zlib's level for PNG files, 0-9 (Files::DefaultPngLevel)

    // The kernel width: --sigma, or --fuzziness scaled as the panel scales it
    // (times 1 for the skewed Gaussian, times 0.1 otherwise), or the panel's
    // start position 10.
    double KernelWidth() const;
};

// Parses the command line. Returns nothing when --help or --version was
// answered; throws TUsageError for anything it cannot accept.
std::optional<TRequest> ParseCommandLine(int argc, char** argv);

}  // namespace Render
