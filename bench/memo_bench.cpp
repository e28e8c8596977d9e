// How long a text box takes to answer keys, clicks and copying on a huge text:
// each action is sent as the user's event and timed up to the end of the repaint
// it causes. With a line count of 60 million (the default) the text is some
// 1.3 GB, the size of the window's largest mesh text.
//
//   memo_bench [lines]                      offscreen
//   QT_QPA_PLATFORM=xcb memo_bench [lines] [MiB...]
//       under an X server: also times reading the copied text back with xclip,
//       and handing texts of the given sizes to the clipboard and reading them back
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QProcess>
#include <QScrollBar>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "forms/Application.h"
#include "forms/Controls.h"
#include "forms/SelectionCopy.h"
#include "forms/qt/MemoWidget.h"

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Lines like the mesh's cell lines, "4 a b c d", 20 to 24 bytes with CR LF.
void Fill(forms::TStrings& lines, std::int64_t count) {
  lines.Reserve(static_cast<std::size_t>(count) * 24);
  std::string chunk;
  for (std::int64_t i = 0; i < count; ++i) {
    chunk += "4 " + std::to_string(i % 100000) + " " + std::to_string(i % 7777) + " 12 " +
             std::to_string(i % 999) + "\r\n";
    if (chunk.size() > (1 << 20)) {
      lines.AppendText(chunk);
      chunk.clear();
    }
  }
  lines.AppendText(chunk);
}

class Bench {
 public:
  Bench(forms::TMemo& memo) : widget_(memo, nullptr) {
    widget_.resize(437, 427);  // Memo2's size
    widget_.show();
    widget_.setFocus();
    widget_.SyncFromModel();
    QApplication::processEvents();
  }

  // Runs `action` `times` times; prints the slowest and the mean answer.
  void Time(const char* name, int times, const std::function<void()>& action) {
    double slowest = 0, total = 0;
    for (int i = 0; i < times; ++i) {
      const Clock::time_point start = Clock::now();
      action();
      widget_.viewport()->repaint();
      const double ms = MsSince(start);
      slowest = std::max(slowest, ms);
      total += ms;
    }
    std::printf("%-34s %4d x  slowest %8.2f ms  mean %8.2f ms\n", name, times, slowest,
                total / times);
  }

  void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(&widget_, &press);
  }
  void Mouse(QEvent::Type type, QPoint at, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    const Qt::MouseButtons held =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, widget_.viewport()->mapToGlobal(at), Qt::LeftButton, held,
                      modifiers);
    QApplication::sendEvent(widget_.viewport(), &event);
  }
  forms::qt::MemoWidget& Widget() { return widget_; }

 private:
  forms::qt::MemoWidget widget_;
};

// Reads the clipboard back as another program would; under X11 the text then
// travels through the X server while this program answers.
void ReadBackWithXclip() {
  if (QGuiApplication::platformName() != "xcb") return;
  QProcess xclip;
  const Clock::time_point start = Clock::now();
  xclip.start("sh", {"-c", "xclip -o -selection clipboard | wc -c"});
  while (!xclip.waitForFinished(10)) QApplication::processEvents();
  std::printf("%-34s %s bytes in %.0f ms\n", "xclip reads the clipboard",
              xclip.readAllStandardOutput().trimmed().constData(), MsSince(start));
}

}  // namespace

int main(int argc, char** argv) {
  const std::int64_t count = argc > 1 ? std::atoll(argv[1]) : 60'000'000;
  QApplication app(argc, argv);
  forms::TMemo memo("Memo2");
  Clock::time_point start = Clock::now();
  Fill(memo.Lines, count);
  std::printf("text: %lld lines, %zu bytes, made in %.0f ms\n", static_cast<long long>(count),
              memo.Lines.Text().size(), MsSince(start));
  // The line index is filled as lines are asked for; the window's own texts index
  // theirs when loaded, so the bench does it once before timing.
  start = Clock::now();
  (void)memo.Lines.Line(memo.Lines.Count() - 1);
  std::printf("line index filled in %.0f ms\n", MsSince(start));

  Bench bench(memo);
  const int row = bench.Widget().fontMetrics().lineSpacing();
  bench.Time("Ctrl+End", 5, [&] { bench.Key(Qt::Key_End, Qt::ControlModifier); });
  bench.Time("Ctrl+Home", 5, [&] { bench.Key(Qt::Key_Home, Qt::ControlModifier); });
  bench.Time("PageDown", 50, [&] { bench.Key(Qt::Key_PageDown); });
  bench.Time("Down", 200, [&] { bench.Key(Qt::Key_Down); });
  bench.Time("Shift+Right", 50, [&] { bench.Key(Qt::Key_Right, Qt::ShiftModifier); });
  bench.Time("Ctrl+Right", 50, [&] { bench.Key(Qt::Key_Right, Qt::ControlModifier); });
  bench.Time("End", 5, [&] { bench.Key(Qt::Key_End); });
  bench.Time("Shift+Ctrl+End", 5,
             [&] { bench.Key(Qt::Key_End, Qt::ShiftModifier | Qt::ControlModifier); });
  bench.Time("Shift+Ctrl+Home", 5,
             [&] { bench.Key(Qt::Key_Home, Qt::ShiftModifier | Qt::ControlModifier); });
  bench.Time("Shift+PageDown", 50, [&] { bench.Key(Qt::Key_PageDown, Qt::ShiftModifier); });
  bench.Time("Ctrl+A", 5, [&] { bench.Key(Qt::Key_A, Qt::ControlModifier); });
  bench.Time("Ctrl+C of everything (refused)", 5,
             [&] { bench.Key(Qt::Key_C, Qt::ControlModifier); });
  std::printf("  message: %s\n", forms::Application->Messages().back().text.c_str());
  QScrollBar* vertical = bench.Widget().verticalScrollBar();
  bench.Time("scroll to the middle, click", 5, [&] {
    vertical->setValue(vertical->maximum() / 2);
    bench.Mouse(QEvent::MouseButtonPress, QPoint(30, 3 * row));
    bench.Mouse(QEvent::MouseButtonRelease, QPoint(30, 3 * row));
  });
  bench.Time("drag over ten lines", 5, [&] {
    bench.Mouse(QEvent::MouseButtonPress, QPoint(10, row / 2));
    for (int y = row / 2; y < 10 * row; y += row / 2) bench.Mouse(QEvent::MouseMove, QPoint(40, y));
    bench.Mouse(QEvent::MouseButtonRelease, QPoint(40, 10 * row));
  });
  bench.Time("double-click a word", 5,
             [&] { bench.Mouse(QEvent::MouseButtonDblClick, QPoint(20, 2 * row)); });
  bench.Time("Ctrl+End, Shift+click at the top", 5, [&] {
    bench.Key(Qt::Key_End, Qt::ControlModifier);
    vertical->setValue(0);
    bench.Mouse(QEvent::MouseButtonPress, QPoint(5, row / 2), Qt::ShiftModifier);
    bench.Mouse(QEvent::MouseButtonRelease, QPoint(5, row / 2), Qt::ShiftModifier);
  });
  // Selections from the top, of a quarter, a half and all of the clipboard's
  // limit, copied and read back.
  const std::int64_t line_bytes =
      (static_cast<std::int64_t>(memo.Lines.Text().size()) + count - 1) / count;
  for (const std::uint64_t share : {4, 2, 1}) {
    const auto lines = static_cast<std::int64_t>(forms::kMaxClipboardBytes / share) / line_bytes;
    bench.Key(Qt::Key_Home, Qt::ControlModifier);
    vertical->setValue(static_cast<int>(std::min<std::int64_t>(lines - 50, vertical->maximum())));
    bench.Mouse(QEvent::MouseButtonPress, QPoint(5, row / 2), Qt::ShiftModifier);
    bench.Mouse(QEvent::MouseButtonRelease, QPoint(5, row / 2), Qt::ShiftModifier);
    const forms::TextCursor& cursor = bench.Widget().Cursor();
    const std::uint64_t size =
        forms::StoredSize(memo.Lines, cursor.SelectionStart(), cursor.SelectionEnd());
    const std::string name = "Ctrl+C of " + std::to_string(size) + " bytes";
    bench.Time(name.c_str(), 3, [&] { bench.Key(Qt::Key_C, Qt::ControlModifier); });
    ReadBackWithXclip();
  }
  // Larger texts straight through the toolkit, to see what the clipboard bears.
  for (int i = 2; i < argc; ++i) {
    const auto megabytes = std::atoll(argv[i]);
    const QString text(static_cast<qsizetype>(megabytes << 20), QLatin1Char('x'));
    start = Clock::now();
    QGuiApplication::clipboard()->setText(text);
    std::printf("%lld MiB handed to the clipboard in %.0f ms\n", megabytes, MsSince(start));
    ReadBackWithXclip();
  }
  return 0;
}
