#include "Crs.h"

#include <proj.h>

#include <memory>
#include <string>

#include "MapScene.h"

namespace Maps {
namespace {

struct TContextFree {
    void operator()(PJ_CONTEXT* c) const { proj_context_destroy(c); }
};
struct TObjectFree {
    void operator()(PJ* p) const { proj_destroy(p); }
};

}  // namespace

namespace {

// The symbol of a projected CRS's linear unit, by the names PROJ's database
// gives them; other units (chains, kilometres) are refused.
std::string UnitSymbol(PJ_CONTEXT* context, PJ* crs, const std::string& name)
{
    const std::unique_ptr<PJ, TObjectFree> cs(proj_crs_get_coordinate_system(context, crs));
    const char* unit = nullptr;
    double toMetres = 0;
    if (!cs || !proj_cs_get_axis_info(context, cs.get(), 0, nullptr, nullptr, nullptr, &toMetres, &unit, nullptr,
                                      nullptr) || !unit)
        throw TMapError(TMapField::Crs, name + ": PROJ gives no unit for its axes");
    const std::string u = unit;
    if (u == "metre") return "m";
    if (u == "foot") return "ft";
    if (u == "US survey foot") return "ftUS";
    throw TMapError(TMapField::Crs, name + " (" + proj_get_name(crs) + ") is in " + u +
                                        ": a map's grid is in metres or feet");
}

}  // namespace

std::string CheckProjected(int epsg)
{
    const std::string name = "EPSG:" + std::to_string(epsg);
    // ProjectedCSTypeGeoKey is a 16-bit key; 32767 means "user-defined".
    if (epsg < 1024 || epsg > 32766)
        throw TMapError(TMapField::Crs, name + " is outside the EPSG codes a GeoTIFF key holds (1024-32766)");
    const std::unique_ptr<PJ_CONTEXT, TContextFree> context(proj_context_create());
    proj_log_level(context.get(), PJ_LOG_NONE);
    const std::unique_ptr<PJ, TObjectFree> crs(
        proj_create_from_database(context.get(), "EPSG", std::to_string(epsg).c_str(), PJ_CATEGORY_CRS, false, nullptr));
    if (!crs) throw TMapError(TMapField::Crs, name + " is not a CRS in PROJ's database");
    const PJ_TYPE type = proj_get_type(crs.get());
    if (type == PJ_TYPE_GEOGRAPHIC_2D_CRS || type == PJ_TYPE_GEOGRAPHIC_3D_CRS || type == PJ_TYPE_GEOGRAPHIC_CRS)
        throw TMapError(TMapField::Crs, name + " (" + proj_get_name(crs.get()) +
                                            ") is geographic, in degrees, and a width in degrees is no width on the "
                                            "ground: give the features in a projected CRS in metres (a UTM zone, "
                                            "for instance)");
    if (type != PJ_TYPE_PROJECTED_CRS)
        throw TMapError(TMapField::Crs, name + " (" + proj_get_name(crs.get()) + ") is not a projected CRS");
    return UnitSymbol(context.get(), crs.get(), name);
}

}  // namespace Maps
