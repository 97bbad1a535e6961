/*
 * Turns CRS text into a TCrsDefinition with PROJ, and turns such definitions back into PROJ
 * objects from their WKT when they are compared or used for a reprojection. The functions each
 * make a PROJ context of their own, so they share no state; a TReprojection keeps its context as
 * long as its transform. A Unit left empty or put in parentheses is how CrsNamed tells
 * CheckGridCrs that a CRS cannot carry a grid.
 */
#include "Crs.h"

#include <proj.h>

#include <cmath>
#include <string>

#include "raster/ShownText.h"

namespace Maps {
namespace {

struct TContextFree {
    void operator()(PJ_CONTEXT* c) const { proj_context_destroy(c); }
};
struct TObjectFree {
    void operator()(PJ* p) const { proj_destroy(p); }
};
using TContext = std::unique_ptr<PJ_CONTEXT, TContextFree>;
using TObject = std::unique_ptr<PJ, TObjectFree>;

TContext NewContext()
{
    TContext context(proj_context_create());
    // PROJ would print its errors itself; here they show as null results, which the callers turn
    // into a TMapError or an answer.
    proj_log_level(context.get(), PJ_LOG_NONE);
    return context;
}

// The symbol of a projected CRS's linear unit, by the names PROJ's database
// gives them; other units are no map's.
std::string UnitSymbol(PJ_CONTEXT* context, PJ* crs)
{
    const TObject cs(proj_crs_get_coordinate_system(context, crs));
    const char* unit = nullptr;
    double toMetres = 0;
    if (!cs || !proj_cs_get_axis_info(context, cs.get(), 0, nullptr, nullptr, nullptr, &toMetres, &unit, nullptr,
                                      nullptr) || !unit)
        return "";
    const std::string u = unit;
    if (u == "metre") return "m";
    if (u == "foot") return "ft";
    if (u == "US survey foot") return "ftUS";
    // The parentheses mark a unit no grid may have: CheckGridCrs looks for the first one and
    // strips both for its message.
    return "(" + u + ")";
}

bool IsGeographic(PJ_TYPE type)
{
    return type == PJ_TYPE_GEOGRAPHIC_2D_CRS || type == PJ_TYPE_GEOGRAPHIC_3D_CRS || type == PJ_TYPE_GEOGRAPHIC_CRS;
}

TObject ObjectOf(PJ_CONTEXT* context, const TCrsDefinition& crs) { return TObject(proj_create(context, crs.Wkt.c_str())); }

}  // namespace

std::string TCrsDefinition::Shown() const
{
    return Id.empty() ? Raster::Quoted(Name) : Id;
}

std::string TCrsDefinition::Urn() const
{
    return Epsg ? "urn:ogc:def:crs:EPSG::" + std::to_string(*Epsg) : Wkt;
}

TCrsDefinition CrsNamed(const std::string& text, TMapField field, const std::string& place)
{
    const TContext context = NewContext();
    TObject crs(proj_create(context.get(), text.c_str()));
    // A bound or compound CRS names the CRS the coordinates are in.
    if (crs && proj_get_type(crs.get()) == PJ_TYPE_BOUND_CRS) crs.reset(proj_get_source_crs(context.get(), crs.get()));
    // PROJ also reads things that are no CRS, such as an operation or an ellipsoid, so a non-null
    // object is not enough.
    if (!crs || !proj_is_crs(crs.get()))
        throw TMapError(field, (place.empty() ? "" : place + ": ") + Raster::Quoted(text) +
                                   " is not a CRS PROJ knows (EPSG:N, ESRI:N, urn:ogc:def:crs:EPSG::N, WKT or "
                                   "PROJJSON)");
    TCrsDefinition d;
    const char* wkt = proj_as_wkt(context.get(), crs.get(), PJ_WKT2_2019, nullptr);
    d.Wkt = wkt ? wkt : text;
    d.Name = proj_get_name(crs.get()) ? proj_get_name(crs.get()) : text;
    const char* authority = proj_get_id_auth_name(crs.get(), 0);
    const char* code = proj_get_id_code(crs.get(), 0);
    if (authority && code) d.Id = std::string(authority) + ":" + code;
    if (authority && code && std::string(authority) == "EPSG") {
        char* end = nullptr;
        // The code must be a number to its last character. An empty code gives 0 and is refused by
        // n > 0, and the upper bound keeps the conversion to int in range.
        const long n = std::strtol(code, &end, 10);
        if (*end == '\0' && n > 0 && n < 1000000000) d.Epsg = int(n);
    }
    const PJ_TYPE type = proj_get_type(crs.get());
    d.Geographic = IsGeographic(type);
    if (type == PJ_TYPE_PROJECTED_CRS) d.Unit = UnitSymbol(context.get(), crs.get());
    return d;
}

void CheckGridCrs(const TCrsDefinition& crs)
{
    // A geographic CRS has an empty Unit too, so it is tested first to get its own message. The
    // empty test must in turn precede front().
    if (crs.Geographic)
        throw TMapError(TMapField::Crs, crs.Shown() + " (" + crs.Name +
                                            ") is geographic, in degrees, and a width in degrees is no width on the "
                                            "ground: give the grid a projected CRS in metres or feet (a UTM zone, "
                                            "for instance)");
    if (crs.Unit.empty())
        throw TMapError(TMapField::Crs, crs.Shown() + " (" + crs.Name + ") is not a projected CRS");
    if (crs.Unit.front() == '(')
        throw TMapError(TMapField::Crs, crs.Shown() + " (" + crs.Name + ") is in " +
                                            crs.Unit.substr(1, crs.Unit.size() - 2) +
                                            ": a map's grid is in metres or feet");
}

bool SameCrs(const TCrsDefinition& a, const TCrsDefinition& b)
{
    // Equal WKT needs no PROJ object. If either definition cannot be rebuilt the answer is false,
    // and MapOf then reprojects.
    if (a.Wkt == b.Wkt) return true;
    const TContext context = NewContext();
    const TObject x = ObjectOf(context.get(), a), y = ObjectOf(context.get(), b);
    return x && y && proj_is_equivalent_to_with_ctx(context.get(), x.get(), y.get(), PJ_COMP_EQUIVALENT);
}

TCrsDefinition UtmZoneOf(double lon, double lat)
{
    // Longitude 3.5 gives floor(183.5 / 6) + 1 = 31, so EPSG:32631 in the north; longitude 180
    // would give 61 and is held to 60.
    const int zone = std::min(60, std::max(1, int(std::floor((lon + 180) / 6)) + 1));
    return CrsNamed("EPSG:" + std::to_string((lat >= 0 ? 32600 : 32700) + zone), TMapField::Crs, "");
}

struct TReprojection::TState {
    // Declared before Transform so that it is destroyed after it: a PROJ object must not outlive
    // its context.
    TContext Context = NewContext();
    TObject Transform;
};

TReprojection::TReprojection(const TCrsDefinition& from, const TCrsDefinition& to) : state_(new TState)
{
    PJ_CONTEXT* c = state_->Context.get();
    const TObject source = ObjectOf(c, from), target = ObjectOf(c, to);
    TObject raw(source && target ? proj_create_crs_to_crs_from_pj(c, source.get(), target.get(), nullptr, nullptr)
                                 : nullptr);
    // Without this step a CRS such as EPSG:4326 would expect latitude first.
    if (raw) state_->Transform.reset(proj_normalize_for_visualization(c, raw.get()));
    if (!state_->Transform)
        throw TMapError(TMapField::Crs, "PROJ has no transformation from " + from.Shown() + " to " + to.Shown());
}

TReprojection::~TReprojection() = default;

bool TReprojection::Apply(double& x, double& y) const
{
    PJ_COORD c = proj_coord(x, y, 0, 0);
    c = proj_trans(state_->Transform.get(), PJ_FWD, c);
    // PROJ marks a failed position with infinite coordinates; x and y then keep their old values.
    if (!std::isfinite(c.xy.x) || !std::isfinite(c.xy.y)) return false;
    x = c.xy.x, y = c.xy.y;
    return true;
}

}  // namespace Maps
