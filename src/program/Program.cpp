#include "Program.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "unit1/Unit1.h"
#include "unit2/Unit2.h"
#include "vcl/Look.h"

namespace Program {
namespace {

// Without a display Qt would abort with a terse fatal error; say what to do.
bool DisplayAvailable()
{
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    auto set = [](const char* v) { return v && *v; };
    return set(platform) || set(x11) || set(wayland);
}

}  // namespace

void CreateForms(QApplication& app)
{
    Vcl::ApplyLook(app);
    auto* form1 = new Unit1::TForm1;
    auto* form2 = new Unit2::TForm2;
    form1->show();
    form2->show();
}

void DestroyForms()
{
    delete Unit2::Form2;
    delete Unit1::Form1;
}

int Run(int argc, char** argv)
{
    if (!DisplayAvailable()) {
        std::fprintf(stderr,
                     "Vormwaas shows two windows and needs a graphical display, but none is set (DISPLAY is empty).\n"
                     "Start it from a desktop session, or under a virtual display:  xvfb-run -a %s\n",
                     argc > 0 ? argv[0] : "vormwaas");
        return 1;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName("Vormwaas");
    CreateForms(app);
    const int code = QApplication::exec();
    DestroyForms();
    return code;
}

}  // namespace Program
