// An image control: holds one picture, shows it unscaled at its top-left
// corner, creates the picture on the first drawing access and reports mouse
// presses in picture coordinates.
#pragma once

#include <QWidget>
#include <functional>
#include <optional>

#include "raster/Bitmap.h"

namespace Vcl {

class TImage : public QWidget {
public:
    using TMouseDown = std::function<void(Qt::MouseButton, Qt::KeyboardModifiers, int X, int Y)>;

    explicit TImage(QWidget* parent);

    bool HasPicture() const { return picture_.has_value(); }
    const Raster::TBitmap& Picture() const { return *picture_; }
    // The picture for drawing, created with the control's size on the first
    // access (not yet white: clearing it is the caller's business).
    Raster::TBitmap& Canvas();
    // Replaces the picture; the previous one is discarded.
    void Assign(Raster::TBitmap picture);

    TMouseDown OnMouseDown;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    std::optional<Raster::TBitmap> picture_;
};

}  // namespace Vcl
