// What vormwaas-render does: replay a script, render a scene, blur a
// picture, or compare a blur with its closed form.
#pragma once

#include "Request.h"

namespace Render {

// Refuses, before anything is computed, an output that is a folder and two
// outputs that are one file (TUsageError).
void CheckFiles(const TRequest& request);

// Each returns the exit status; failures raise TUsageError or TRunError.
int RunScriptRequest(const TRequest& request);
int RunSceneRequest(const TRequest& request);
int RunObjectSceneRequest(const TRequest& request);
int RunFuzzRequest(const TRequest& request);
int RunCompareRequest(const TRequest& request);

}  // namespace Render
