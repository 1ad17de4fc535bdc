#pragma once

#include <QString>

namespace vm {

// What names this machine in metrics and in the launch line. The readers take the file-system
// root so tests can point them at a fixture tree.
struct OsRelease {
    QString name;    // NAME of os-release, e.g. "Debian GNU/Linux"; "Linux" when unknown
    QString version; // VERSION_ID as written, e.g. "12"; empty when absent
};

// os-release from <root>/etc/os-release, else <root>/usr/lib/os-release.
OsRelease readOsRelease(const QString& root = QStringLiteral("/"));

// The machine's product name from DMI, else the device-tree model (boards without DMI), else
// the CPU architecture. Text up to the first zero byte, trimmed.
QString readHardwareModel(const QString& root = QStringLiteral("/"));

// "<model> · <os name> <os version> · <version> (<build>) <configuration>"; an empty version,
// build or configuration reads "?".
QString describeDevice(const QString& model, const OsRelease& os, const QString& version,
                       const QString& build, const QString& configuration);

// describeDevice for this machine and this build, computed once per process.
const QString& deviceDescription();

} // namespace vm
