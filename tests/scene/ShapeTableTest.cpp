// The shape table's rows against each other and against the kernel table:
// what a missed entry would otherwise leave to a default that nothing
// notices (a kernel family added without its kind in some row gets the first
// kind, CauchySegment, from the aggregate's zero).
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "scene/Objects.h"

namespace {

using Scene::TShapeInfo;

TEST(ShapeTable, EachRowHasOneKernelOfItsOwnOrADistinctKernelInEveryFamily)
{
    for (const TShapeInfo& info : Scene::Shapes) {
        const std::set<Wiskunde::TKernelKind> kinds(std::begin(info.Kinds), std::end(info.Kinds));
        EXPECT_TRUE(kinds.size() == 1 || kinds.size() == Scene::KernelFamilyCount) << info.Name;
        EXPECT_EQ(kinds.size() > 1, Scene::TakesEitherKernel(info)) << info.Name;
    }
}

TEST(ShapeTable, EveryKernelKindBelongsToAShapeAndAChainRendersWithItsEdgesKernels)
{
    std::set<Wiskunde::TKernelKind> used;
    for (const TShapeInfo& info : Scene::Shapes) used.insert(std::begin(info.Kinds), std::end(info.Kinds));
    for (const Wiskunde::TKernelKind kind : Wiskunde::AllKernelKinds)
        EXPECT_TRUE(used.count(kind)) << Wiskunde::KernelName(kind);
    for (const TShapeInfo& info : Scene::Shapes) {
        if (!info.IsChain()) continue;
        const TShapeInfo& edge = Scene::InfoOf(info.Shape);
        for (std::size_t family = 0; family < Scene::KernelFamilyCount; ++family)
            EXPECT_EQ(info.Kinds[family], edge.Kinds[family]) << info.Name;
    }
}

TEST(ShapeTable, NamesAreUniqueAndEachRowIsFoundByItsShapeAndChain)
{
    std::set<std::string> names;
    for (const TShapeInfo& info : Scene::Shapes) {
        EXPECT_TRUE(names.insert(info.Name).second) << info.Name;
        EXPECT_EQ(&Scene::InfoOf(info.Chain, info.Shape), &info) << info.Name;
        EXPECT_LE(info.LeastPoints, info.MostPoints) << info.Name;
        EXPECT_EQ(info.IsChain(), info.Help == nullptr) << info.Name;
    }
}

}  // namespace
