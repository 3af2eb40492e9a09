// The window on a long document, offscreen: the time from the open command
// to the full list and its verdict, the glyphs the pages draw read, the peak
// memory of the process, and the time of a column sort and of the export
// saved into a file.
// Run by bench/window_long.sh. --no-glyphs leaves the glyphs unread: the
// difference is what that phase costs.
//
//   pq_window_bench [--no-glyphs] FILE.pdf

#include <sys/resource.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <cstdio>
#include <cstring>

#include "FileSave.h"
#include "frm_Main.h"
#include "frm_Prog.h"

namespace {

long PeakMegabytes() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

// Processor time of the process, which a machine shared with other work
// does not stretch as it stretches the wall-clock time.
double CpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

}  // namespace

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const bool glyphs = !(argc > 1 && std::strcmp(argv[1], "--no-glyphs") == 0);
    const char* file = argv[glyphs ? 1 : 2];
    if (argc != (glyphs ? 2 : 3)) {
        std::fprintf(stderr, "usage: pq_window_bench [--no-glyphs] FILE.pdf\n");
        return 2;
    }
    const QString ini = QDir::tempPath() + QStringLiteral("/pq_window_bench.ini");
    std::printf("before the window: %ld MB\n", PeakMegabytes());
    pq::TfrmMain main(nullptr, ini);
    pq::TfrmProg prog(&main);
    main.FReadGlyphs = glyphs;
    main.show();
    QApplication::processEvents();

    QElapsedTimer timer;
    timer.start();
    double cpu = CpuSeconds();
    main.OpenDocument(QString::fromLocal8Bit(file));
    QApplication::processEvents();  // the list shows its rows
    std::printf("open and list%s: %.2f s (processor %.2f s), %d rows, peak %ld MB\n", glyphs ? ", glyphs read" : "",
                timer.elapsed() / 1000.0, CpuSeconds() - cpu, main.RowCount(), PeakMegabytes());
    std::printf("verdict: %s\n", main.lblVerdict->text().toUtf8().constData());

    for (int column : {1, 0, 6, 0}) {
        timer.restart();
        cpu = CpuSeconds();
        main.ListView1ColumnClick(column);
        QApplication::processEvents();
        std::printf("sort by column %d: %.2f s (processor %.2f s), peak %ld MB\n", column, timer.elapsed() / 1000.0,
                    CpuSeconds() - cpu, PeakMegabytes());
    }
    // Each export is saved as the window saves it, into a new file and then
    // over the file the last one left, which is written in place.
    const QString saved = QDir::tempPath() + QStringLiteral("/pq_window_bench.export");
    QFile::remove(saved);
    for (const auto& [format, name] : {std::pair{pq::TListFormat::Csv, "CSV"}, std::pair{pq::TListFormat::Json, "JSON"},
                                       std::pair{pq::TListFormat::Json, "JSON over the file"}}) {
        timer.restart();
        cpu = CpuSeconds();
        pq::SaveFileStream(QFile::encodeName(saved).toStdString(),
                           [&main, format = format](const pq::TBlockSink& sink) { main.WriteExport(format, sink); });
        std::printf("export as %s: %.2f s (processor %.2f s), %lld bytes, peak %ld MB\n", name,
                    timer.elapsed() / 1000.0, CpuSeconds() - cpu, static_cast<long long>(QFileInfo(saved).size()),
                    PeakMegabytes());
    }
    QFile::remove(saved);
    QFile::remove(ini);
    return 0;
}
