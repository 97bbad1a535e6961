// The module's docstrings (Docs.cpp), each bound with its function's
// signature (Module.cpp).
#pragma once

#include <string>

namespace PyModule {

// Declares the help texts for the code that binds them: std::string where a value from the core is
// joined in, plain literals elsewhere. Docs.cpp has to include these extern declarations, since a
// const object at namespace scope otherwise stays private to its source file.
extern const std::string SegmentDoc;
extern const std::string TriangleDoc;
extern const std::string ArcDoc;
extern const std::string SkewedDoc;
extern const std::string PictureDoc;
extern const std::string DensityDoc;
extern const std::string CompareDoc;
extern const std::string SceneDoc;
extern const char* const SceneJsonDoc;
extern const char* const MapJsonDoc;
extern const char* const CheckBlockDoc;
extern const char* const SceneTileDoc;
extern const char* const GrayDoc;
extern const std::string ColorizeDoc;
extern const std::string ContoursDoc;
extern const std::string PixelFuzzDoc;
extern const char* const ThrowPixelsDoc;
extern const std::string RunScriptDoc;

}  // namespace PyModule
