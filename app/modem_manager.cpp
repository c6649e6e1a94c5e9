#include "app/modem_manager.h"

#include <QDBusConnectionInterface>

namespace otbor {

std::optional<QString> ModemManagerWarning(const QDBusConnection& systemBus, const QString& device) {
    if (!systemBus.isConnected() || systemBus.interface() == nullptr) return std::nullopt;
    if (!systemBus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.ModemManager1"))) {
        return std::nullopt;
    }
    return QStringLiteral(
               "работает ModemManager (org.freedesktop.ModemManager1): он может открыть порт %1 и "
               "этим поднять линию клапана; чтобы он не трогал адаптер, добавьте правило udev с "
               "ENV{ID_MM_DEVICE_IGNORE}=\"1\" (см. /usr/share/doc/otbor/docs/ru/valve.md, "
               "«ModemManager и последовательный порт») или остановите его: "
               "sudo systemctl disable --now ModemManager")
        .arg(device);
}

}  // namespace otbor
