// Times the "rekurzia" export in the real window (Qt's offscreen platform) and how
// long the file's text then takes to show in Memo2.
//
// Usage: window_export_bench PICTURE.bmp   (writes paratest.vtk in the working folder)
#include <QApplication>
#include <QMessageBox>
#include <chrono>
#include <cstdio>

#include "forms/Application.h"
#include "forms/qt/QtView.h"
#include "window/Unit1.h"

namespace {

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: window_export_bench PICTURE.bmp\n");
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication toolkit(argc, argv);
  forms::Application->Initialize(argv[0]);
  forms::qt::QtView view;
  view.SetBoxHook(
      [](QMessageBox& box) { std::fprintf(stderr, "%s\n", box.text().toLatin1().constData()); });
  forms::Application->SetView(&view);
  TForm1 form(argv[1]);
  view.Attach(form);
  view.Window()->show();
  QApplication::processEvents();

  const auto start = std::chrono::steady_clock::now();
  form.Click(*form.Button2);
  const double export_seconds = SecondsSince(start);

  // Memo2 appears with the next dispatch: its first paint is what the user waits for.
  const auto shown = std::chrono::steady_clock::now();
  view.Refresh();
  view.WidgetFor(*form.Memo2)->grab();
  const double memo_seconds = SecondsSince(shown);

  std::printf("%.3f %.4f %s\n", export_seconds, memo_seconds, form.Button2->Caption.c_str());
  forms::Application->SetView(nullptr);
  return form.Memo2->Visible ? 0 : 1;
}
