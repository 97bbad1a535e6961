// What vormwaas-render does: replay a script, render a scene, blur a
// picture, or compare a blur with its closed form.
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

// Puts the scene's shape into `s`, whose width is set: the segment, the
// triangle, or the circle on the diameter (X1,Y1)-(X2,Y2) with its arc to
// ArcDegrees. A fault (a diameter whose square overflows) raises
// Wiskunde::FloatingPointError.
void SetSceneShape(Wiskunde::KernelState& s, const TScene& scene);
// The arc's degrees: the fifth number, 360 without one.
double ArcDegrees(const TScene& scene);

}  // namespace Render
