// otbor-mqtt on a Mosquitto of its own on loopback: from the status file replaced to the
// subscriber's message, and what otbor-mqtt uses idle and at one change a period; and
// from a press of the phone's button «Остановить нагрев и отбор» (its message on the
// command topic) to the heater's line at 0, with the real otbor on a trace heater whose
// permit a click in its window on an X server of the bench's own gives before each press.
// Fails when a target is missed, and names it at the end.
//   otbor_mqtt_bench PATH/TO/otbor-mqtt PATH/TO/otbor

#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/wait.h>

#include "bench/child_process.h"
#include "bench/report_table.h"
#include "bench/sample_summary.h"
#include "common/status_file.h"
#include "tests/mqtt/mqtt_subscriber.h"
#include "tests/app/program_under_test.h"
#include "tests/mqtt/private_broker.h"
#include "tests/support/file_contents.h"
#include "tests/support/private_x_server.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/wait_for.h"
#include "tests/support/x_window_driver.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using namespace otbor;
using namespace otbor::testing;

constexpr char kPrefix[] = "otbor/bench";
constexpr int kChanges = 200;
constexpr double kMedianLimitMs = 50;
constexpr auto kPeriod = 2500ms;
constexpr int kPeriods = 8;
constexpr int kPresses = 20;
constexpr double kPressLimitMs = 2500;  // one period of otbor's
// «Нагрев разрешён» at scale 1: 8 pixels into the frame «Колонна», 14 down, under the
// 621-pixel layout.
constexpr int kHeaterBoxX = 30;
constexpr int kHeaterBoxY = 621 + 14 + 8;

// The index changes the values from one snapshot to the next: 5 gives 78.005 and a volume of 5.
// Dividing by 1000.0 keeps the fraction that integer division would drop.
StatusSnapshot Snapshot(int index) {
    StatusSnapshot snapshot;
    snapshot.version = "bench";
    snapshot.time = QDateTime::currentDateTimeUtc();
    snapshot.packingC = 78 + index / 1000.0;
    snapshot.volumeMl = index;
    snapshot.problems = {{"sleep", "yellow", "Компьютер может уснуть", "нет блокировки сна"}};
    return snapshot;
}

// MeasureLatency searches the payload for this exact text, so it has to match the form in which
// the message carries the time: UTC, ISO 8601, with milliseconds.
std::string TimeOf(const StatusSnapshot& snapshot) {
    return snapshot.time.toUTC().toString(Qt::ISODateWithMs).toStdString();
}

// The resident memory of `pid` now, from /proc.
double ResidentMb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        // The line reads like "VmRSS:   20480 kB": substr drops the six-character label, std::stod
        // skips the blanks and stops before the unit, and 20480 / 1024 gives 20 MB.
        if (line.starts_with("VmRSS:")) return std::stod(line.substr(6)) / 1024;
    }
    // Reached when the process is gone or its status has no such line.
    return 0;
}

double Milliseconds(std::chrono::nanoseconds duration) { return std::chrono::duration<double, std::milli>(duration).count(); }

// Each change waits for its message before the next, so every sample is one whole way.
// The time otbor's window thread spends on a write comes with it.
bool MeasureLatency(const fs::path& dir, const MqttSubscriber& subscriber, std::vector<double>& latencies,
                    std::vector<double>& writes) {
    const std::string state = std::string(kPrefix) + "/state";
    for (int i = 0; i < kChanges; ++i) {
        StatusSnapshot snapshot = Snapshot(i);
        snapshot.time = snapshot.time.addMSecs(i);  // unique even within a millisecond
        const std::string time = TimeOf(snapshot);
        const auto writing = Clock::now();
        // A true result means the write failed; the whole measurement then ends, as no message
        // could be matched to this change.
        if (WriteStatusFile(dir, snapshot)) return false;
        // This one reading ends the write sample and starts the latency sample, so the time spent
        // writing is not counted as latency.
        const auto written = Clock::now();
        writes.push_back(Milliseconds(written - writing));
        // Matching on the time as well as the topic keeps a message about an earlier snapshot from
        // being taken for this one.
        const auto message = subscriber.WaitFor([&](const ReceivedMessage& m) {
            return m.topic == state && m.payload.find(time) != std::string::npos;
        });
        if (!message) return false;
        latencies.push_back(Milliseconds(message->received - written));
    }
    return true;
}

struct Load {
    double cpuMsPerMinute;
    double residentMb;
};

// Over kPeriods periods, writing a change at each one or none.
Load MeasureLoad(const ChildProcess& program, const fs::path& dir, bool changing) {
    // Taken as a baseline, so the CPU time of the start and of earlier measurements stays out of
    // the result.
    const auto cpuBefore = program.CpuTimeSoFar();
    const auto start = Clock::now();
    for (int period = 0; period < kPeriods; ++period) {
        if (changing) WriteStatusFile(dir, Snapshot(period));
        // Each wake-up is set from the common start, at 2.5 s, 5 s and so on to 20 s, so the time
        // a write takes does not add up over the periods.
        std::this_thread::sleep_until(start + kPeriod * (period + 1));
    }
    // Scales by the time really elapsed: 30 ms of CPU over 20 s, a third of a minute, is reported
    // as 90 ms per minute. The memory is a single reading at the end of the run, not a peak.
    const double minutes = std::chrono::duration<double>(Clock::now() - start).count() / 60;
    return {Milliseconds(program.CpuTimeSoFar() - cpuBefore) / minutes, ResidentMb(program.Pid())};
}

// The heater's trace ends at `level`, within `limit`.
bool HeaterAt(const fs::path& trace, char level, std::chrono::milliseconds limit) {
    const std::string end = std::string(" ") + level + "\n";
    return WaitFor([&] { return ReadFile(trace).ends_with(end); }, limit);
}

struct Presses {
    std::vector<double> milliseconds;
    std::string failure;  // why the measurement stopped, empty when it went through
};

// Each press is made with the permit given and waits for the heater's line at 0; before
// it, fresh readings keep the dephlegmator seen, so that only the press withdraws.
void Press(const fs::path& dir, XWindowDriver& window, MqttSubscriber& phone, const std::string& command,
           Presses& presses) {
    const fs::path heater = dir / "heater.txt";
    for (int press = 0; press < kPresses; ++press) {
        WriteSensorFile(dir);
        window.Click(kHeaterBoxX, kHeaterBoxY);
        if (!HeaterAt(heater, '1', 10s)) {
            presses.failure = "щелчок по «Нагрев разрешён» не разрешил нагрев";
            return;
        }
        const auto pressed = Clock::now();
        phone.Publish(command, "STOP bench-" + std::to_string(press));
        if (!HeaterAt(heater, '0', 10s)) {
            presses.failure = "после нажатия кнопки линия нагрева не стала 0";
            return;
        }
        presses.milliseconds.push_back(Milliseconds(Clock::now() - pressed));
    }
}

Presses MeasurePresses(const fs::path& mqttBinary, const fs::path& otborBinary, const PrivateBroker& broker,
                       const fs::path& scratch) {
    const PrivateXServer server = StartXServer("1920x1080x24");
    if (server.pid <= 0) return {{}, "Xvfb не запустился"};
    const fs::path dir = scratch / "button";
    fs::create_directories(dir);
    Presses presses;
    const pid_t otbor = StartProgram(dir, server.display.c_str(), {"--heater", "trace:" + (dir / "heater.txt").string()},
                                     {}, otborBinary);
    XWindowDriver window(server.display);
    MqttSubscriber phone(broker.Port(), "homeassistant/button/#");
    WaitUntilStarted(dir);
    if (!window.Connected() || !WaitFor([&] { return window.FindWindow("ШИМ-управление отбором"); }, 20s)) {
        presses.failure = "окно otbor не появилось";
    } else if (!phone.Subscribed()) {
        presses.failure = "подписчик не подключился к брокеру";
    } else {
        const ChildProcess mqtt(mqttBinary,
                                {"--dir", dir.string(), "--broker", broker.Address(), "--topic-prefix", "otbor/button"},
                                dir);
        const auto button = phone.WaitFor([](const ReceivedMessage& m) { return !m.payload.empty(); });
        if (!button) {
            presses.failure = "otbor-mqtt не предложил кнопку";
        } else {
            const QJsonObject config = QJsonDocument::fromJson(QByteArray::fromStdString(button->payload)).object();
            Press(dir, window, phone, config["command_topic"].toString().toStdString(), presses);
        }
    }
    TerminatesCleanly(otbor);
    kill(server.pid, SIGTERM);
    waitpid(server.pid, nullptr, 0);
    return presses;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::fputs("Использование: otbor_mqtt_bench ПУТЬ/К/otbor-mqtt ПУТЬ/К/otbor\n", stderr);
        return 2;
    }
    ScratchDirectory scratch;
    PrivateBroker broker(scratch / "broker", BrokerOptions{});
    if (!broker.Start()) {
        std::fputs("брокер Mosquitto не запустился\n", stderr);
        return 1;
    }
    const fs::path dir = scratch / "data";
    fs::create_directories(dir);
    WriteStatusFile(dir, Snapshot(0));
    const MqttSubscriber subscriber(broker.Port(), std::string(kPrefix) + "/state");
    if (!subscriber.Subscribed()) return 1;
    ChildProcess program(fs::absolute(argv[1]), {"--dir", dir.string(), "--broker", broker.Address(), "--topic-prefix", kPrefix},
                         scratch.Path());
    if (!subscriber.WaitFor([](const ReceivedMessage&) { return true; })) {
        std::fputs("otbor-mqtt не передал состояние\n", stderr);
        return 1;
    }

    std::vector<double> latencies, writes;
    if (!MeasureLatency(dir, subscriber, latencies, writes)) {
        std::fputs("сообщение о замене файла состояния не пришло\n", stderr);
        return 1;
    }
    const SampleSummary latency = Summarize(latencies);
    const SampleSummary write = Summarize(writes);
    const Load idle = MeasureLoad(program, dir, false);
    const Load changing = MeasureLoad(program, dir, true);

    ReportTable table("otbor-mqtt: от замены файла состояния до сообщения подписчику (Mosquitto, loopback)");
    table.Add("задержка, медиана из " + std::to_string(latency.count), Figure(latency.median, 2, "мс"),
              "≤ " + Figure(kMedianLimitMs, 0, "мс"), ReportTable::Judge(latency.median <= kMedianLimitMs));
    table.Add("задержка, наибольшая", Figure(latency.max, 2, "мс"));
    table.Add("запись файла состояния в otbor, медиана", Figure(write.median, 3, "мс"));
    table.Add("запись файла состояния в otbor, наибольшая", Figure(write.max, 3, "мс"));
    table.Add("ЦП без изменений", Figure(idle.cpuMsPerMinute, 1, "мс/мин"));
    table.Add("ЦП при изменении раз в период", Figure(changing.cpuMsPerMinute, 1, "мс/мин"));
    table.Add("память без изменений (RSS)", Figure(idle.residentMb, 1, "МБ"));
    table.Add("память при изменении раз в период (RSS)", Figure(changing.residentMb, 1, "МБ"));
    table.Print();

    const Presses presses = MeasurePresses(fs::absolute(argv[1]), fs::absolute(argv[2]), broker, scratch.Path());
    std::vector<std::string> missed;
    if (latency.median > kMedianLimitMs) missed.push_back("задержка состояния, медиана");
    std::puts("");
    if (!presses.failure.empty()) {
        std::fprintf(stderr, "кнопка «Остановить нагрев и отбор»: %s\n", presses.failure.c_str());
        missed.push_back("кнопка на телефоне: замер не удался");
    } else {
        const SampleSummary press = Summarize(presses.milliseconds);
        ReportTable buttonTable(
            "Кнопка «Остановить нагрев и отбор»: от сообщения на теме команды до линии нагрева 0 "
            "(otbor с выходом нагрева trace:, Mosquitto, loopback)");
        buttonTable.Add("медиана из " + std::to_string(press.count), Figure(press.median, 0, "мс"),
                        "≤ " + Figure(kPressLimitMs, 0, "мс") + " (период)",
                        ReportTable::Judge(press.median <= kPressLimitMs));
        buttonTable.Add("наибольшая", Figure(press.max, 0, "мс"), "≤ " + Figure(kPressLimitMs, 0, "мс") + " (период)",
                        ReportTable::Judge(press.max <= kPressLimitMs));
        buttonTable.Print();
        if (press.median > kPressLimitMs) missed.push_back("кнопка на телефоне, медиана");
        if (press.max > kPressLimitMs) missed.push_back("кнопка на телефоне, наибольшая");
    }
    for (const std::string& figure : missed) std::printf("Цель не достигнута: %s\n", figure.c_str());
    return missed.empty() ? 0 : 1;
}
