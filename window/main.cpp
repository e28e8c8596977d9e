#include <QApplication>
#include <csignal>

#include "forms/Application.h"
#include "forms/qt/QtView.h"
#include "platform/TempFileCleanup.h"
#include "window/Unit1.h"

int main(int argc, char* argv[]) {
  // A write to a FIFO or socket whose reader has gone must fail as an error the
  // window reports, not end the program.
  std::signal(SIGPIPE, SIG_IGN);
  // Likewise a file size limit: the save fails with "File too large" in a box.
  quadmesh::IgnoreFileSizeLimitSignal();
  QApplication toolkit(argc, argv);
  forms::Application->Initialize(argc > 0 ? argv[0] : "quadmesh");
  forms::qt::QtView view;
  forms::Application->SetView(&view);
  TForm1 form;  // loads test.bmp; a failure is reported before the window opens
  view.Attach(form);
  forms::Application->Run();
  forms::Application->SetView(nullptr);
  return 0;
}
