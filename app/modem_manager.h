#pragma once

#include <QDBusConnection>
#include <QString>

#include <optional>

namespace otbor {

// ModemManager probes every serial port that appears, and opening a port raises its
// DTR and RTS lines, which opens a valve wired to them. It runs where its name
// org.freedesktop.ModemManager1 has an owner on `systemBus`. What the operator is told
// then, for a valve on the serial port `device`; nothing while ModemManager is not there.
std::optional<QString> ModemManagerWarning(const QDBusConnection& systemBus, const QString& device);

}  // namespace otbor
