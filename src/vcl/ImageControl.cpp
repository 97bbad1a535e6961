/*
 * Converts the held bitmap to a temporary QImage at each paint event; Canvas and Assign request no
 * repaint themselves, so changes show at the next one.
 */
#include "ImageControl.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

namespace Vcl {

TImage::TImage(QWidget* parent) : QWidget(parent) {}

Raster::TBitmap& TImage::Canvas()
{
    // Only an absent picture takes the control's size; resizing the control later leaves an
    // existing one unchanged.
    if (!picture_) picture_.emplace(width(), height());
    return *picture_;
}

void TImage::Assign(Raster::TBitmap picture) { picture_ = std::move(picture); }

void TImage::paintEvent(QPaintEvent*)
{
    if (!picture_) return;  // the window's background shows through
    const Raster::TBitmap& bitmap = *picture_;
    QImage image(bitmap.Width(), bitmap.Height(), QImage::Format_RGB32);
    for (int y = 0; y < bitmap.Height(); ++y) {
        const Raster::TColor* from = bitmap.ScanLine(y);
        QRgb* to = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < bitmap.Width(); ++x)
            to[x] = qRgb(Raster::RedOf(from[x]), Raster::GreenOf(from[x]), Raster::BlueOf(from[x]));
    }
    QPainter(this).drawImage(0, 0, image);
}

void TImage::mousePressEvent(QMouseEvent* event)
{
    if (!OnMouseDown) return;
    // Floor rather than a bare cast, which truncates toward zero: -0.5 becomes -1, outside the
    // picture, not 0.
    const QPointF at = event->position();
    OnMouseDown(event->button(), event->modifiers(), int(std::floor(at.x())), int(std::floor(at.y())));
}

}  // namespace Vcl
