#include "Look.h"

#include <QApplication>
#include <QFont>
#include <QProxyStyle>
#include <QStyleFactory>

namespace Vcl {
namespace {

// Fusion with tighter tabs, so the panel's four tab captions fit its width
// without scroll arrows.
class TPanelStyle : public QProxyStyle {
public:
    TPanelStyle() : QProxyStyle(QStyleFactory::create("Fusion")) {}
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        if (metric == PM_TabBarTabHSpace) return 10;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

}  // namespace

void ApplyLook(QApplication& app)
{
    app.setStyle(new TPanelStyle);
    QFont font("Liberation Sans");
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    app.setFont(font);
}

}  // namespace Vcl
