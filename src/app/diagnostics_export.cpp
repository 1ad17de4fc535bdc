// "Save Diagnostics": the partner's uploaded log and both sides' metrics, fetched from the
// cloud and written next to this machine's own log, then shown.
#include "app/app_delegate.h"

#include "app/metrics_csv.h"
#include "state/app_state.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace vm {

QString AppDelegate::exportPath(const QString& fileName) const {
    return QDir(s_.exportFolder).filePath(fileName);
}

Task<void> AppDelegate::saveDiagnostics() {
    co_await exportDiagnostics();
    const bool shown = s_.reveal && co_await s_.reveal(exportPath(QStringLiteral("metrics.csv")));
    if (!shown && s_.savedIn)
        s_.savedIn(QDir(s_.exportFolder).absolutePath());
}

namespace {

// What the export files say when the cloud holds nothing for them: each side's log and
// measurements stay on its own computer until something uploads them.
const QString noPartnerLogWhy =
    QStringLiteral("\nVelmarin keeps each log on its own computer: your partner's is in their logs folder, "
                   "which \"Save Diagnostics\" in their Velmarin menu shows them.\n");
const QString noMetricsWhy =
    QStringLiteral("# no measurements in Velmarin's cloud from either side: each computer keeps its own "
                   "in its log\n");

// Replaces the file whole or not at all.
bool writeAtomically(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(bytes);
    return file.commit();
}

} // namespace

Task<void> AppDelegate::exportDiagnostics() {
    if (!state_)
        co_return;
    const QString me = state_->pairing().myId;
    const QString partner = state_->pairing().partnerId;

    QString partnerLog = QStringLiteral("(no log uploaded yet)") + noPartnerLogWhy;
    try {
        if (std::optional<QString> text = co_await s_.fetchDiagnostics(partner); text && !text->isEmpty())
            partnerLog = *text;
    } catch (const Cancelled&) {
        throw;
    } catch (...) {
    }
    writeAtomically(exportPath(QStringLiteral("partner.log")), partnerLog.toUtf8());

    QList<SideMetric> rows;
    QString failure;
    try {
        for (const Metric& m : co_await s_.fetchMetrics(me))
            rows.append({false, m});
        for (const Metric& m : co_await s_.fetchMetrics(partner))
            rows.append({true, m});
    } catch (const Cancelled&) {
        throw;
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    QString csv;
    if (!failure.isEmpty())
        csv = metricsFailureCsv(failure);
    else if (rows.isEmpty())
        csv = metricsCsv({}) + noMetricsWhy;
    else
        csv = metricsCsv(std::move(rows));
    writeAtomically(exportPath(QStringLiteral("metrics.csv")), csv.toUtf8());
}

} // namespace vm
