// The program's start: the application's look, then the main window, then
// the panel (whose creation clears the picture), then the message loop.
#pragma once

class QApplication;

namespace Program {

// Creates Form1 and then Form2 and shows both.
void CreateForms(QApplication& app);
// Deletes both forms, the panel first.
void DestroyForms();
// The whole program: returns its exit code.
int Run(int argc, char** argv);

}  // namespace Program
