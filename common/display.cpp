#include "common/display.h"

#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace otbor {
namespace {

constexpr const char* kDisplayVariables[] = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};

// "DISPLAY=:99, WAYLAND_DISPLAY=wayland-0": the settings the operator would check.
std::string DisplaySettings() {
    std::string settings;
    for (const char* variable : kDisplayVariables) {
        const char* value = std::getenv(variable);
        if (value == nullptr || *value == '\0') continue;
        if (!settings.empty()) settings += ", ";
        settings += std::string(variable) + "=" + value;
    }
    return settings;
}

struct HeldMessage {
    QtMsgType type;
    std::string category;
    QString text;
};

// What Qt says while it connects, kept back until it is known whether it connected.
std::vector<HeldMessage> heldMessages;
// The program that names itself in the refusal.
const char* connectingProgram = "otbor";
// Qt ends a failed platform start with a fatal message and abort(); this ends the
// program first. Nothing of ours is open yet that an exit would leave in a bad state.
void HoldConnectionMessage(QtMsgType type, const QMessageLogContext& context,
                           const QString& text) {
    if (type == QtFatalMsg) {
        std::fprintf(stderr,
                     "%s: дисплей недоступен (%s): окну негде открыться. Запустите программу "
                     "в графическом сеансе, когда рабочий стол уже загружен\n",
                     connectingProgram, DisplaySettings().c_str());
        std::_Exit(1);
    }
    heldMessages.push_back({type, context.category ? context.category : "", text});
}

// Through the handler in place again, as if they had just been said.
void PassOnHeldMessages() {
    for (const HeldMessage& message : heldMessages) {
        const QMessageLogContext context(nullptr, 0, nullptr, message.category.c_str());
        qt_message_output(message.type, context, message.text);
    }
    heldMessages.clear();
}

}  // namespace

bool HasDisplay() {
#ifdef Q_OS_LINUX
    for (const char* variable : kDisplayVariables) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') return true;
    }
    return false;
#else
    return true;
#endif
}

void PrintDisplayLost(const char* program) {
    std::fprintf(stderr,
                 "%s: дисплей пропал (%s): окно закрыто, клапан закрыт, программа завершается. "
                 "Запустите её снова в графическом сеансе\n",
                 program, DisplaySettings().c_str());
}

void PrintWindowDestroyed(const char* program) {
    std::fprintf(stderr,
                 "%s: окно уничтожено другой программой (%s): клапан закрыт, программа "
                 "завершается. Запустите её снова\n",
                 program, DisplaySettings().c_str());
}

std::unique_ptr<QApplication> ConnectApplication(int& argc, char** argv, const char* program) {
    connectingProgram = program;
    const QtMessageHandler previous = qInstallMessageHandler(HoldConnectionMessage);
    auto application = std::make_unique<QApplication>(argc, argv);
    qInstallMessageHandler(previous);
    PassOnHeldMessages();
    return application;
}

}  // namespace otbor
