// The three things vormwaas-render does: replay a script, render a scene,
// blur a picture.
#pragma once

#include "Request.h"

namespace Render {

// Each returns the exit status; failures raise TUsageError or TRunError.
int RunScriptRequest(const TRequest& request);
int RunSceneRequest(const TRequest& request);
int RunFuzzRequest(const TRequest& request);
int RunCompareRequest(const TRequest& request);

// The kernel state of a scene, its width set; a fault here (a width that
// overflows) raises TRunError naming the width's flag.
Wiskunde::KernelState SceneState(const TRequest& request);

}  // namespace Render
