#include <QApplication>

#include "app/Unit1.h"
#include "forms/Application.h"
#include "forms/qt/QtView.h"

int main(int argc, char* argv[]) {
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
