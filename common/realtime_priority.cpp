#include "common/realtime_priority.h"

#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QVariant>

#include <algorithm>
#include <cerrno>
#include <optional>

#include "devices/system_error_text.h"

namespace otbor {
namespace {

const QString kRealtimeKitService = QStringLiteral("org.freedesktop.RealtimeKit1");
const QString kRealtimeKitPath = QStringLiteral("/org/freedesktop/RealtimeKit1");
constexpr int kBusTimeoutMs = 3000;

// The reason the scheduler refused, or nothing when the thread now runs real-time.
std::optional<std::string> SetRealtimePolicy(pid_t thread) {
    const sched_param priority{.sched_priority = kRealtimePriority};
    if (sched_setscheduler(thread, SCHED_FIFO | SCHED_RESET_ON_FORK, &priority) == 0) {
        return std::nullopt;
    }
    return "планировщик отказал (" + SystemErrorText(errno) + ")";
}

std::string BusErrorText(const QDBusError& error) {
    if (error.type() == QDBusError::ServiceUnknown) return "служба rtkit не установлена";
    if (error.type() == QDBusError::NoReply || error.type() == QDBusError::Timeout) {
        return "служба rtkit не ответила";
    }
    return "служба rtkit отказала (" + error.name().toStdString() + ")";
}

// A plain call, without the introspection a QDBusInterface would make first.
QDBusMessage CallRealtimeKit(QDBusConnection& bus, const QString& interface, const QString& method,
                             const QList<QVariant>& arguments) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(kRealtimeKitService, kRealtimeKitPath, interface, method);
    call.setArguments(arguments);
    return bus.call(call, QDBus::Block, kBusTimeoutMs);
}

QDBusReply<QVariant> RealtimeKitProperty(QDBusConnection& bus, const char* name) {
    return CallRealtimeKit(bus, QStringLiteral("org.freedesktop.DBus.Properties"),
                           QStringLiteral("Get"), {kRealtimeKitService, QString::fromLatin1(name)});
}

// RealtimeKit grants a priority only to a process that a runaway real-time thread
// cannot hang: its RLIMIT_RTTIME must be within the service's RTTimeUSecMax.
std::optional<std::string> LimitRealtimeCpu(QDBusConnection& bus) {
    const QDBusReply<QVariant> allowed = RealtimeKitProperty(bus, "RTTimeUSecMax");
    if (!allowed.isValid()) return BusErrorText(allowed.error());
    rlimit limit{};
    getrlimit(RLIMIT_RTTIME, &limit);
    const auto allowedUsec = static_cast<rlim_t>(std::max<qlonglong>(allowed.value().toLongLong(), 0));
    limit.rlim_max = std::min(limit.rlim_max, allowedUsec);
    limit.rlim_cur = std::min(limit.rlim_cur, limit.rlim_max);
    if (setrlimit(RLIMIT_RTTIME, &limit) != 0) {
        return "не удалось ограничить RLIMIT_RTTIME (" + SystemErrorText(errno) + ")";
    }
    return std::nullopt;
}

std::optional<std::string> AskRealtimeKit(pid_t thread) {
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) return "системная шина D-Bus недоступна, rtkit не спросить";
    if (auto problem = LimitRealtimeCpu(bus)) return problem;

    const QDBusReply<QVariant> highest = RealtimeKitProperty(bus, "MaxRealtimePriority");
    const int priority =
        highest.isValid() ? std::min(kRealtimePriority, highest.value().toInt()) : kRealtimePriority;
    const QDBusReply<void> made = CallRealtimeKit(
        bus, kRealtimeKitService, QStringLiteral("MakeThreadRealtime"),
        {QVariant::fromValue(static_cast<qulonglong>(thread)),
         QVariant::fromValue(static_cast<uint>(priority))});
    if (!made.isValid()) return BusErrorText(made.error());
    return std::nullopt;
}

std::string RefusalLine(const std::string& scheduler, const std::string& realtimeKit) {
    return "otbor: приоритет реального времени для импульсов клапана не получен: " + scheduler +
           "; " + realtimeKit +
           ". На занятом компьютере импульс может затянуться на миллисекунды. Чтобы разрешить: "
           "строка "
           "«@audio - rtprio 20» в файле /etc/security/limits.d/otbor.conf и пользователь в "
           "группе audio (затем войти заново), или служба rtkit\n";
}

}  // namespace

RealtimeOutcome RequestRealtimePriority(pid_t thread) {
    RealtimeOutcome outcome;
    const std::optional<std::string> scheduler = SetRealtimePolicy(thread);
    if (!scheduler) {
        outcome.grant = RealtimeGrant::kDirect;
    } else if (const std::optional<std::string> realtimeKit = AskRealtimeKit(thread)) {
        outcome.refusal = RefusalLine(*scheduler, *realtimeKit);
        return outcome;
    } else {
        outcome.grant = RealtimeGrant::kRealtimeKit;
    }
    // Locks each page once it is used: locking every mapped page at once would pull
    // the whole of Qt and its data in (about 80 MB resident in place of 30) for code
    // that never runs. Without the right (RLIMIT_MEMLOCK too small) memory stays as it
    // was: the priority is what matters.
    mlockall(MCL_CURRENT | MCL_FUTURE | MCL_ONFAULT);
    return outcome;
}

}  // namespace otbor
