/*
 * Runs the program from command line to exit code. Run parses the arguments, which may already end
 * it, then opens the recording file, checks for a display, and only then builds the QApplication
 * and the two forms. The panel gets a plain pointer to the recorder that Run owns, and Run takes
 * it back before the forms are deleted and the recording goes out of scope. The exit code is 2 for
 * a bad command line, 1 for a recording file that cannot be created or an absent display, 0 after
 * help or version, and otherwise the event loop's own.
 */
#include "Program.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDateTime>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include "Version.h"
#include "files/AtomicFile.h"
#include "files/RecordFile.h"
#include "panel/Recorder.h"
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
    // A variable that exists but is empty counts as unset. One of the three is enough, so
    // QT_QPA_PLATFORM=offscreen passes without a display server.
    auto set = [](const char* v) { return v && *v; };
    return set(platform) || set(x11) || set(wayland);
}

struct TArguments {
    std::optional<QString> Record;
    // Run goes on only while this is negative, so 0 also ends the program, with success.
    int ExitCode = -1;  // set when the program should end at once
};

const char* Name = "vormwaas";

// Read before any window exists, with a plain core application, so --help
// and --version need no display.
TArguments ReadArguments(int argc, char** argv)
{
    // Qt allows one application object at a time; this one is local, so it is gone before Run
    // constructs the QApplication.
    QCoreApplication core(argc, argv);
    QCoreApplication::setApplicationName(Name);
    QCoreApplication::setApplicationVersion(Vormwaas::Version);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Experiments with fuzzy plane geometry: a segment, a triangle outline, a circular arc and an elongated\n"
        "Gaussian blurred by a kernel of a chosen width, shown as gray pictures of their density, and a\n"
        "brute-force blur of random squares. Two windows open: the picture \"Vormwaas\" and the panel\n"
        "\"Experiments\"; closing the picture's window ends the program.\n"
        "\n"
        "Without windows, the same pictures and their densities come from vormwaas-render.");
    const QCommandLineOption help({"h", "help"}, "Show this help and exit.");
    const QCommandLineOption version("version", "Show the program's version and exit.");
    const QCommandLineOption record("record",
                                    "Write the session to FILE as a script that vormwaas-render --script FILE "
                                    "--keep-going replays to the same pictures.",
                                    "FILE");
    parser.addOptions({help, version, record});
    TArguments arguments;
    // parse reports an error through its result instead of ending the process, which leaves the
    // exit code to Run. The branches rank the outcomes: an error beats --help, --help beats
    // --version, and --record counts only when none of these applies. With both a stray word and a
    // bad option, the message names the stray word.
    if (!parser.parse(QCoreApplication::arguments()) || !parser.positionalArguments().isEmpty()) {
        const QString what = parser.positionalArguments().isEmpty()
                                 ? parser.errorText()
                                 : "unexpected argument '" + parser.positionalArguments().first() + "'";
        std::fprintf(stderr, "%s: %s\nUsage: %s [--record FILE] | --help | --version\n", Name, qPrintable(what), Name);
        arguments.ExitCode = 2;
    } else if (parser.isSet(help)) {
        std::printf("%s", qPrintable(parser.helpText()));
        arguments.ExitCode = 0;
    } else if (parser.isSet(version)) {
        std::printf("%s %s\n", Name, Vormwaas::Version);
        arguments.ExitCode = 0;
    } else if (parser.isSet(record)) {
        arguments.Record = parser.value(record);
    }
    return arguments;
}

// The recorder of a --record session; its file exists from the start, so a
// name that cannot be written stops the program before any window opens.
struct TSessionRecording {
    // The callback captures this, so the object must stay at one address; Run keeps it behind a
    // unique_ptr.
    explicit TSessionRecording(const QString& path)
        : File(path.toStdString()),
          Recorder(Experiments::TRecorder::Header(
                       Vormwaas::Signature,
                       QDateTime::currentDateTimeUtc().toString("yyyy-MM-dd HH:mm:ss 'UTC'").toStdString()),
                   [this](const std::string& lines) {
                       if (!File.Append(lines) && !Warned) {
                           std::fprintf(stderr, "%s: cannot write to %s any more; recording stops\n", Name,
                                        File.Path().c_str());
                           Warned = true;
                       }
                   })
    {
    }
    // Declared before Recorder, so it is constructed first and destroyed last: the recorder's
    // callback writes to it.
    Files::TRecordFile File;
    Experiments::TRecorder Recorder;
    bool Warned = false;
};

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
    // CreateForms keeps no pointers of its own, so the forms are reached through the units'
    // globals.
    delete Unit2::Form2;
    delete Unit1::Form1;
}

int Run(int argc, char** argv)
{
    const TArguments arguments = ReadArguments(argc, argv);
    if (arguments.ExitCode >= 0) return arguments.ExitCode;
    std::unique_ptr<TSessionRecording> recording;
    if (arguments.Record) {
        try {
            recording = std::make_unique<TSessionRecording>(*arguments.Record);
        } catch (const Files::TCannotCreateFile& e) {
            std::fprintf(stderr, "%s: %s\n", Name, e.what());
            return 1;
        }
    }
    if (!DisplayAvailable()) {
        std::fprintf(stderr,
                     "Vormwaas shows two windows and needs a graphical display, but none is set (DISPLAY is empty).\n"
                     "Start it from a desktop session, or under a virtual display:  xvfb-run -a %s\n",
                     argc > 0 ? argv[0] : "vormwaas");
        return 1;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName("Vormwaas");
    QGuiApplication::setDesktopFileName("nl.vormwaas.Vormwaas");
    CreateForms(app);
    // Set before the event loop starts, so the recorder is in place for the first press.
    if (recording) Unit2::SetRecorder(&recording->Recorder);
    const int code = QApplication::exec();
    Unit2::SetRecorder(nullptr);
    DestroyForms();
    return code;
}

}  // namespace Program
