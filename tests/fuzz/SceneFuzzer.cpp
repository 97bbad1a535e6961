// Feeds arbitrary text to the scene file reader, as anyone may hand a file to
// --scene or a link to the page: it must give a scene within the limits or a
// one-line refusal naming the place, and every scene read must render
// without a crash, a leak or undefined behaviour (faults are one line too).
// Built for libFuzzer with clang; without it, FuzzMain.cpp runs the seed
// corpus as a test.
#include <string_view>

#include "FuzzMain.h"
#include "SceneChecks.h"

bool Fuzz::ReadInput(std::string_view text)
{
    Scene::TManyScene scene;
    try {
        scene = Scene::ReadScene(text);
    } catch (const Scene::TSceneFileError& e) {
        FuzzChecks::CheckMessage(e.what());
        return false;
    }
    FuzzChecks::CheckScene(scene);
    return true;
}
