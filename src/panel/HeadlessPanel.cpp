/*
 * Sizes the surface, work bitmap and grid before Start clears the picture, then keeps what is
 * shown in memory and passes it to the owner's callback on a save.
 */
#include "HeadlessPanel.h"

namespace Experiments {

THeadlessPanel::THeadlessPanel(TSave save)
    : save_(std::move(save)), experiment_(surface_, kernel_, generator_, *this)
{
    surface_.PicWidth = PictureWidth;
    surface_.PicHeight = PictureHeight;
    surface_.WorkBitmap = std::make_unique<Raster::TBitmap>(PictureWidth, PictureHeight);
    surface_.AccumGrid.Resize(PictureWidth, PictureHeight);
    experiment_.Start();
}

Raster::TBitmap& THeadlessPanel::ShownCanvas()
{
    // Stays empty until this first access, which is how Save knows that nothing was shown.
    if (!shown_) shown_.emplace(PictureWidth, PictureHeight);
    return *shown_;
}

void THeadlessPanel::Save(const std::string& name, const TDensityPicture* densities)
{
    if (shown_) save_(name, *shown_, densities);
}

}  // namespace Experiments
