/*
 * Adds to Qt's slider, spin box and group box the behaviour the panel needs. The slider paints
 * itself: one helper maps a value to the x of the thumb's centre, and channel, selection and ticks
 * are all placed through it, so they line up with the thumb that the style draws last. The spin
 * box blocks typing through its inner line edit, and the radio group keeps its buttons in item
 * order, so that an index stands for an item.
 */
#include "Controls.h"

#include <QLineEdit>
#include <QPainter>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QVBoxLayout>
#include <algorithm>

namespace Vcl {

TTrackBar::TTrackBar(QWidget* parent) : QSlider(Qt::Horizontal, parent) {}

// Stored as given, neither clamped to the range nor tied to the slider's value. An end not above
// the start, as in the initial 0 and 0, draws no selection.
void TTrackBar::SetSelection(int start, int end)
{
    selStart_ = start;
    selEnd_ = end;
    update();
}

int TTrackBar::XOfValue(int value) const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect groove = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    const QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    // The thumb's centre travels the groove's width less one thumb, starting half a thumb in. With
    // a groove at 0 that is 210 wide, a thumb of 10 and a range of 0 to 20, value 5 lies at 0 + 5
    // + 50 = 55.
    return groove.left() + handle.width() / 2 +
           QStyle::sliderPositionFromValue(minimum(), maximum(), value, groove.width() - handle.width());
}

// Drawn by hand in the manner of a classic track bar: a sunken channel with
// the selection range highlighted in it, ticks below with small triangles at
// the two ends of the selection, and the style's own thumb on top.
void TTrackBar::paintEvent(QPaintEvent*)
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    QPainter painter(this);
    const QPalette& colours = palette();

    const int midY = handle.center().y();
    const QRect channel(QPoint(XOfValue(minimum()) - 3, midY - 2), QPoint(XOfValue(maximum()) + 3, midY + 2));
    painter.fillRect(channel, colours.color(QPalette::Base));
    painter.setPen(colours.color(QPalette::Dark));
    // A one-pixel outline reaches one pixel past the rectangle's width and height, so it is shrunk
    // by one to stay on the channel's edge.
    painter.drawRect(channel.adjusted(0, 0, -1, -1));
    // Three pixels high inside the five of the channel, which leaves the outline visible.
    if (selEnd_ > selStart_)
        painter.fillRect(QRect(QPoint(XOfValue(selStart_), midY - 1), QPoint(XOfValue(selEnd_), midY + 1)),
                         colours.color(QPalette::Highlight));

    if (tickPosition() & QSlider::TicksBelow) {
        const int top = handle.bottom() + 3;
        painter.setPen(colours.color(QPalette::WindowText));
        // An interval of 0, Qt's default, would keep the loop below from advancing.
        const int step = std::max(1, tickInterval());
        for (int v = minimum(); v <= maximum(); v += step) {
            const int x = XOfValue(v);
            const bool end = v == minimum() || v == maximum();
            painter.drawLine(x, top, x, top + (end ? 4 : 2));
        }
        if (selEnd_ > selStart_) {
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setBrush(colours.color(QPalette::WindowText));
            for (const int v : {selStart_, selEnd_}) {
                // The half pixel puts the triangle's tip over the middle of the tick's pixel
                // column now that antialiasing is on.
                const qreal x = XOfValue(v) + 0.5;
                const QPointF mark[3] = {QPointF(x, top + 4), QPointF(x - 3, top + 8), QPointF(x + 3, top + 8)};
                painter.drawPolygon(mark, 3);
            }
            painter.setRenderHint(QPainter::Antialiasing, false);
        }
    }

    // Limits the style to the thumb; otherwise it would paint its own groove and ticks over the
    // ones drawn here.
    option.subControls = QStyle::SC_SliderHandle;
    option.tickPosition = QSlider::NoTicks;
    style()->drawComplexControl(QStyle::CC_Slider, &option, &painter, this);
}

TSpinEdit::TSpinEdit(QWidget* parent) : QSpinBox(parent) {}

// Sets the flag on the inner line edit, not on the spin box, whose own read-only mode would stop
// the arrows as well.
void TSpinEdit::SetEditorEnabled(bool enabled) { lineEdit()->setReadOnly(!enabled); }

bool TSpinEdit::EditorEnabled() const { return !lineEdit()->isReadOnly(); }

TRadioGroup::TRadioGroup(const QString& caption, const QStringList& items, QWidget* parent) : QGroupBox(caption, parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 2, 4, 2);
    column->setSpacing(0);
    for (const QString& text : items) {
        // Radio buttons with the same parent exclude each other by default, so no button group is
        // needed.
        auto* button = new QRadioButton(text, this);
        column->addWidget(button);
        items_.push_back(button);
    }
    // Gives the group a selection from the start; an empty item list has none, and ItemIndex then
    // returns -1.
    if (!items_.empty()) items_.front()->setChecked(true);
}

int TRadioGroup::ItemIndex() const
{
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i]->isChecked()) return int(i);
    return -1;
}

// The index must be that of an existing item, as it is not checked; -1 from ItemIndex may not be
// passed back. Checking one button unchecks the one selected before.
void TRadioGroup::SetItemIndex(int index) { items_[std::size_t(index)]->setChecked(true); }

}  // namespace Vcl
