/*
 * Builds the one-line text that identifies the machine and the build. Small system files are read
 * under a given root, reduced to plain strings and joined by describeDevice; deviceDescription
 * runs that chain for the real root and keeps the result. A missing file is no failure: each
 * reader tries a second path and then settles for a value that needs neither.
 */
#include "platform/device_info.h"

#include "velmarin/BuildConfig.h"

#include <QFile>
#include <QSysInfo>

namespace vm {
namespace {

// Small system files only: never read more than this from sysfs or os-release.
constexpr qint64 kMaxRead = 64 * 1024;

// A file that cannot be opened and an empty one both give an empty array, which callers take as
// the cue to try the next source.
QByteArray readSmallFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.read(kMaxRead);
}

QString upToZero(const QByteArray& bytes) {
    const qsizetype zero = bytes.indexOf('\0');
    return QString::fromUtf8(zero < 0 ? bytes : bytes.left(zero)).trimmed();
}

// os-release values are shell-style: optionally quoted, with backslash escapes inside quotes.
QString unquote(QStringView raw) {
    raw = raw.trimmed();
    // A value without a matching pair of quotes is returned as written, backslashes included.
    if (raw.size() < 2 || (raw.front() != u'"' && raw.front() != u'\'') || raw.back() != raw.front())
        return raw.toString();
    const QChar quote = raw.front();
    QString out;
    for (qsizetype i = 1; i + 1 < raw.size(); ++i) {
        // Skips the backslash and keeps the character after it, so "a\"b" gives a"b. The bound
        // leaves a backslash right before the closing quote in place, and single-quoted text has
        // no escapes.
        if (quote == u'"' && raw[i] == u'\\' && i + 2 < raw.size())
            ++i;
        out += raw[i];
    }
    return out;
}

QString orUnknown(const QString& s) { return s.isEmpty() ? QStringLiteral("?") : s; }

} // namespace

OsRelease readOsRelease(const QString& root) {
    QByteArray text = readSmallFile(root + QStringLiteral("/etc/os-release"));
    if (text.isEmpty())
        text = readSmallFile(root + QStringLiteral("/usr/lib/os-release"));
    OsRelease os;
    // There is no early exit, so the last of several NAME or VERSION_ID lines wins.
    for (const QByteArray& rawLine : text.split('\n')) {
        const QString line = QString::fromUtf8(rawLine);
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0 || line.startsWith(u'#'))
            continue;
        const QStringView key = QStringView(line).left(eq).trimmed();
        if (key == u"NAME")
            os.name = unquote(QStringView(line).mid(eq + 1));
        else if (key == u"VERSION_ID")
            os.version = unquote(QStringView(line).mid(eq + 1));
    }
    if (os.name.isEmpty())
        os.name = QStringLiteral("Linux");
    return os;
}

QString readHardwareModel(const QString& root) {
    for (const char* path : {"/sys/class/dmi/id/product_name", "/sys/firmware/devicetree/base/model"}) {
        const QString model = upToZero(readSmallFile(root + QString::fromLatin1(path)));
        if (!model.isEmpty())
            return model;
    }
    return QSysInfo::currentCpuArchitecture();
}

QString describeDevice(const QString& model, const OsRelease& os, const QString& version,
                       const QString& build, const QString& configuration) {
    QString osText = os.name;
    if (!os.version.isEmpty())
        osText += u' ' + os.version;
    return model + QStringLiteral(" · ") + osText + QStringLiteral(" · ") + orUnknown(version) +
           QStringLiteral(" (") + orUnknown(build) + QStringLiteral(") ") + orUnknown(configuration);
}

const QString& deviceDescription() {
    // A function-local static is initialised once even when threads race here, and the returned
    // reference stays valid afterwards.
    static const QString text =
        describeDevice(readHardwareModel(), readOsRelease(), QString::fromUtf8(build::version),
                       QString::fromUtf8(build::buildNumber), QString::fromUtf8(build::configuration));
    return text;
}

} // namespace vm
