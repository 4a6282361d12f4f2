// The log viewer at volume: lines sent one by one to a real Jotter, and sorting, saving and
// loading 100,000 rows in the viewer's list.

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include <malloc.h>

#include <benchmark/benchmark.h>
#include <QApplication>
#include <QItemSelectionModel>
#include <QPixmap>
#include <QTreeView>

#include "converter/desktop/csendlogmsg.h"
#include "viewer/cjotterapp.h"
#include "viewer/cjotterview.h"

namespace {

// Measures the log viewer in two ways. The sending benchmark drives a viewer in a process of its
// own and counts what arrived from the dump file it leaves; the others build a CJotterApp inside
// this process and call its view and list directly. Both rest on main, which sets the folder, the
// environment and the QApplication before a benchmark runs. Each benchmark builds its own viewer,
// so none depends on rows left by another, and the counters report results to check beside the
// times.
constexpr int kLines = 100000;
// Set once by main before the benchmarks run; the dump and the saved rows go here.
std::string g_folder;

// Gives a fixed text for each i, in scrambled order. 7919 shares no factor with 100,000, so i from
// 0 to 99,999 yields every track number once: 1 gives 7919, 13 gives 102947 % 100000 = 2947. The
// largest product, 791,892,081, still fits an int.
std::string Line(int i) {
  return "ファイル /music/track" + std::to_string(i * 7919 % kLines) + ".wav を変換できません";
}

void EndViewer(HWND window) {
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  ::kill(static_cast<pid_t>(pid), SIGTERM);
  // Signal 0 delivers nothing and only asks whether the process exists, so this returns once the
  // viewer is gone and its dump can be read.
  while (::kill(static_cast<pid_t>(pid), 0) == 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

// Includes starting the viewer with the first line, as the converter does.
void BM_SendLinesToJotter(benchmark::State& state) {
  const std::string dump = g_folder + "/sent.csv";
  ::setenv("WAVRO_JOTTER_DUMP", dump.c_str(), 1);
  for (auto _ : state) {
    CSendLogMsg sender;
    for (int i = 0; i < kLines; ++i)
      if (!sender.SendLine(Line(i), "Jotter")) state.SkipWithError("no viewer");
    // Ending the viewer is not part of sending, so its wait stays out of the time.
    state.PauseTiming();
    EndViewer(sender.FindByTitle("Jotter"));
    state.ResumeTiming();
  }
  ::unsetenv("WAVRO_JOTTER_DUMP");
  std::ifstream in(dump, std::ios::binary);
  int rows = 0;
  for (std::string line; std::getline(in, line);) ++rows;
  // Equals kLines when each line sent became one line of the dump.
  state.counters["rows_arrived"] = rows;
}
BENCHMARK(BM_SendLinesToJotter)->Iterations(1)->Unit(benchmark::kMillisecond);

// A filled viewer for one benchmark. The app owns the view, so the view pointer is good only while
// app lives.
struct Viewer {
  Viewer() {
    app = std::make_unique<CJotterApp>();
    app->InitInstance();
    view = dynamic_cast<CJotterView*>(app->GetDocTemplate()->GetFrame()->GetActiveView());
    // One row object serves all the adds; its two cells must exist before SetAt can fill them.
    CStringArrayData row;
    row.Add("");
    row.Add("");
    for (int i = 0; i < kLines; ++i) {
      std::string time = "10:00:00";
      // Only the second digit changes: i = 7 gives 17:00:00. The times repeat every ten rows.
      time[1] = static_cast<char>('0' + i % 10);
      row.SetAt(0, time);
      row.SetAt(1, Line(i));
      view->AddRow(row, 0);
    }
  }
  std::unique_ptr<CJotterApp> app;
  CJotterView* view = nullptr;
};

void BM_SortRowsByContent(benchmark::State& state) {
  Viewer viewer;
  for (auto _ : state) viewer.view->GetListCtrl().ClickColumn(1);
  state.counters["rows"] = viewer.view->GetListCtrl().GetItemCount();
}
// One iteration, since a second click would start from rows the first had already sorted.
BENCHMARK(BM_SortRowsByContent)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_SaveRows(benchmark::State& state) {
  Viewer viewer;
  const std::string path = g_folder + "/rows.csv";
  for (auto _ : state) viewer.view->SaveRows(path);
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
}
BENCHMARK(BM_SaveRows)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_LoadRows(benchmark::State& state) {
  Viewer viewer;
  const std::string path = g_folder + "/rows.csv";
  // Writes its own file, so this benchmark also works when a filter leaves out BM_SaveRows.
  viewer.view->SaveRows(path);
  for (auto _ : state) viewer.view->LoadRows(path);
  state.counters["rows"] = viewer.view->GetListCtrl().GetItemCount();
}
BENCHMARK(BM_LoadRows)->Iterations(1)->Unit(benchmark::kMillisecond);

// Delete with the bottom half of 20,000 rows selected.
void BM_DeleteBottomHalf(benchmark::State& state) {
  constexpr int kRows = 20000;
  for (auto _ : state) {
    state.PauseTiming();
    auto app = std::make_unique<CJotterApp>();
    app->InitInstance();
    auto* view = dynamic_cast<CJotterView*>(app->GetDocTemplate()->GetFrame()->GetActiveView());
    CStringArrayData row;
    row.Add("10:00:00");
    row.Add("");
    for (int i = 0; i < kRows; ++i) {
      row.SetAt(1, Line(i));
      view->AddRow(row, 0);
    }
    CListCtrl& list = view->GetListCtrl();
    // One range, as a click and a shift-click select it.
    QItemSelectionModel* selection = list.GetWidget()->selectionModel();
    QAbstractItemModel* model = list.GetWidget()->model();
    list.GetItemState(0, LVIS_SELECTED);  // the widget has every row
    // Rows 10,000 to 19,999 over both columns, so 10,000 rows should be left.
    selection->select(QItemSelection(model->index(kRows / 2, 0), model->index(kRows - 1, 1)),
                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    state.ResumeTiming();
    view->DeleteSelected();
    state.PauseTiming();
    state.counters["rows_left"] = list.GetItemCount();
    app.reset();
    // The timer must be running again when the loop ends, because the library stops it there
    // itself.
    state.ResumeTiming();
  }
}
BENCHMARK(BM_DeleteBottomHalf)->Iterations(1)->Unit(benchmark::kMillisecond);

// A repaint of a window's worth of rows whose texts are 1 MB each (the longest line a sender
// can send), as the list draws them.
void BM_PaintRowsOfOneMegabyte(benchmark::State& state) {
  constexpr int kRows = 20;
  auto app = std::make_unique<CJotterApp>();
  app->InitInstance();
  auto* view = dynamic_cast<CJotterView*>(app->GetDocTemplate()->GetFrame()->GetActiveView());
  CStringArrayData row;
  row.Add("10:00:00");
  row.Add("");
  for (int i = 0; i < kRows; ++i) {
    std::string text = Line(i);
    while (text.size() < (1u << 20) - 1) text += " " + Line(i);
    // The loop above overshoots, and this cuts to exactly 1,048,575 bytes; the cut can fall inside
    // a multi-byte character.
    text.resize((1u << 20) - 1);
    row.SetAt(1, text);
    view->AddRow(row, 0);
  }
  CListCtrl& list = view->GetListCtrl();
  list.GetItemState(0, LVIS_SELECTED);  // the widget has every row
  QTreeView* widget = list.GetWidget();
  widget->resize(600, 400);
  for (auto _ : state) {
    const QPixmap picture = widget->grab();
    benchmark::DoNotOptimize(picture.width());
  }
  state.counters["rows"] = list.GetItemCount();
}
BENCHMARK(BM_PaintRowsOfOneMegabyte)->Iterations(3)->Unit(benchmark::kMillisecond);

// Heap bytes in use, for the memory a row costs.
double HeapInUse() {
  // The figure covers the whole process, so only the difference between two readings means
  // anything.
  return static_cast<double>(mallinfo2().uordblks);
}

// What one received line costs in the view: its stored row and its list item.
void BM_ViewBytesPerRow(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto app = std::make_unique<CJotterApp>();
    app->InitInstance();
    auto* view = dynamic_cast<CJotterView*>(app->GetDocTemplate()->GetFrame()->GetActiveView());
    CStringArrayData row;
    row.Add("10:00:00");
    row.Add("");
    // Read after the app and the row object exist, so their fixed cost drops out of the
    // difference.
    const double before = HeapInUse();
    state.ResumeTiming();
    for (int i = 0; i < kLines; ++i) {
      row.SetAt(1, Line(i));
      view->AddRow(row, 0);
    }
    state.PauseTiming();
    view->GetListCtrl().GetItemCount();
    state.counters["bytes_per_row"] = (HeapInUse() - before) / kLines;
    std::size_t text = 0;
    for (int i = 0; i < kLines; ++i) text += Line(i).size() + 9;
    // The bare text, about 67.9 bytes a row, to hold against bytes_per_row: the rest is overhead.
    state.counters["text_bytes_per_row"] = static_cast<double>(text) / kLines;
    app.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ViewBytesPerRow)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // A private window folder, so the benchmark's viewer meets no other.
  char folder[] = "/tmp/jotter-bench-XXXXXX";
  // mkdtemp writes the final name into the array itself, so folder is usable only after this call.
  if (::mkdtemp(folder) == nullptr) return 1;
  g_folder = folder;
  ::setenv("XDG_RUNTIME_DIR", folder, 1);
  // Must exist before any viewer's widgets and outlive them; the benchmarks destroy theirs before
  // they return.
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(folder);
  return 0;
}
