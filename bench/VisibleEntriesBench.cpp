// How long the shown list takes to rebuild for a folder of 100,000 entries after each change of
// the list settings, beside a bare stable sort of the same names with the same collator.

#include "browser/ListingSettings.h"

#include <QCollator>
#include <QCoreApplication>
#include <QRandomGenerator>
#include <QTextStream>

#include <algorithm>
#include <benchmark/benchmark.h>
#include <map>

namespace {

constexpr int entryCount = 100000;

const QVector<RemoteFile>& entries() {
    // Built once, on the first call, from fixed seeds, so every case sorts the same 100000 entries
    // in every run. main calls entries() before any benchmark, so the build is never timed.
    static const QVector<RemoteFile> list = [] {
        QRandomGenerator random(7);
        const QStringList stems{QStringLiteral("report"), QStringLiteral("Invoice"),
                                QStringLiteral("photo"),  QStringLiteral("README"),
                                QStringLiteral("backup"), QStringLiteral("Zeta")};
        const QStringList extensions{QStringLiteral("txt"),    QStringLiteral("log"),
                                     QStringLiteral("JPG"),    QStringLiteral("c"),
                                     QStringLiteral("tar.gz"), QString()};
        QVector<RemoteFile> files;
        files.reserve(entryCount);
        for (int i = 0; i < entryCount; ++i) {
            RemoteFile file;
            const QString& extension = extensions[int(random.bounded(extensions.size()))];
            // Every 37th name starts with a dot, and an empty extension adds no dot. For example,
            // i = 0 gets a leading dot and, since 0 % 20 == 0, is also a directory.
            file.name = (i % 37 == 0 ? QStringLiteral(".") : QString()) +
                        stems[int(random.bounded(stems.size()))] + QLatin1Char('-') +
                        QString::number(random.bounded(1000000)) +
                        (extension.isEmpty() ? QString() : QLatin1Char('.') + extension);
            file.path = QStringLiteral("/srv/data/") + file.name;
            file.isDirectory = i % 20 == 0;
            file.size = random.bounded(1u << 30);
            // These are POSIX mode words: the 040000 and 0100000 type bits mark a directory and a
            // regular file, each with the usual access bits.
            file.permissions = file.isDirectory ? 040755 : 0100644;
            file.modifiedAt =
                QDateTime::fromSecsSinceEpoch(1600000000 + random.bounded(100000000), Qt::UTC);
            files.push_back(file);
        }
        return files;
    }();
    return list;
}

// A settings change: the keys were made when the listing arrived.
void visibleEntries(benchmark::State& state, ListingSettings settings) {
    // The keys are built once outside the loop, so only the settings' pass over the entries is
    // timed.
    const ListingKeys keys(entries());
    for (auto _ : state)
        benchmark::DoNotOptimize(settings.visibleEntries(entries(), keys));
}

// What a new listing adds once: its sort keys.
void listingKeys(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(ListingKeys(entries()));
}

void bareSort(benchmark::State& state) {
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    QStringList names;
    for (const RemoteFile& file : entries())
        names << file.name;
    for (auto _ : state) {
        // The copy is made and detached while timing is paused. Without detach, the shared list
        // would be deep-copied at the sort's first write, inside the timed part.
        state.PauseTiming();
        QStringList copy = names;
        copy.detach();
        state.ResumeTiming();
        // stable_sort keeps names that the collator counts as equal in their original order.
        std::stable_sort(copy.begin(), copy.end(), [&](const QString& a, const QString& b) {
            return collator.compare(a, b) < 0;
        });
        benchmark::DoNotOptimize(copy);
    }
}

// The console table, then one line per case: its median beside the bare sort's.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    // Only each case's median aggregate is kept. It is keyed by function name plus arguments and
    // given in the run's own unit, milliseconds here.
    void ReportRuns(const std::vector<Run>& reports) override {
        ConsoleReporter::ReportRuns(reports);
        for (const Run& run : reports) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                m_medians[run.run_name.function_name + run.run_name.args] =
                    run.GetAdjustedRealTime();
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        // The bare sort's median divides every ratio below, so it must have run under exactly this
        // name.
        const double baseline = m_medians["bare stable_sort with QCollator"];
        QTextStream out(stdout);
        out.setCodec("UTF-8");
        out << Qt::endl
            << QStringLiteral("visibleEntries of %1 entries (median ms)").arg(entryCount)
            << Qt::endl;
        // std::map orders the lines by name, so the bare sort and the sort-key lines come before
        // the visibleEntries cases. rfind at position 0 tests for that prefix, and only those
        // cases get a target.
        for (const auto& [name, time] : m_medians) {
            out << QString::fromStdString(name).leftJustified(40)
                << QString::number(time, 'f', 1).rightJustified(9) << QStringLiteral("   ")
                << QString::number(time / baseline, 'f', 2) << QStringLiteral("× bare sort")
                << (name.rfind("visibleEntries", 0) == 0 ? QStringLiteral("   target ≤ 2.0×")
                                                         : QString())
                << Qt::endl;
        }
    }

private:
    std::map<std::string, double> m_medians;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    entries();

    // Every case repeats five times after 0.2 s of warm-up and reports only aggregates, which is
    // where SummaryReporter finds its medians.
    const auto add = [](const std::string& name, ListingSettings settings) {
        benchmark::RegisterBenchmark(("visibleEntries " + name).c_str(), visibleEntries, settings)
            ->Unit(benchmark::kMillisecond)
            ->MinWarmUpTime(0.2)
            ->Repetitions(5)
            ->ReportAggregatesOnly(true);
    };
    // There are two cases per sort field, then one with a name filter and one with the fourth
    // setting turned on.
    for (FileSortField field : FileSortFields::all()) {
        for (bool ascending : {true, false})
            add(FileSortFields::rawValue(field).toStdString() +
                    (ascending ? " ascending" : " descending"),
                ListingSettings{field, ascending, {}, false});
    }
    add("filter \"log\"", ListingSettings{FileSortField::name, true, QStringLiteral("log"), false});
    add("hidden shown", ListingSettings{FileSortField::name, true, {}, true});
    benchmark::RegisterBenchmark("sort keys of a new listing", listingKeys)
        ->Unit(benchmark::kMillisecond)
        ->MinWarmUpTime(0.2)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
    benchmark::RegisterBenchmark("bare stable_sort with QCollator", bareSort)
        ->Unit(benchmark::kMillisecond)
        ->MinWarmUpTime(0.2)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);

    // Initialize runs after registration and reads benchmark flags, such as a filter, from the
    // command line.
    benchmark::Initialize(&argc, argv);
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
