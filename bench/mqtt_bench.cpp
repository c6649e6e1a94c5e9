// otbor-mqtt on a Mosquitto of its own on loopback: from the status file replaced to the
// subscriber's message, and what otbor-mqtt uses idle and at one change a period.
// Fails when the median latency misses its target.
//   otbor_mqtt_bench PATH/TO/otbor-mqtt

#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/child_process.h"
#include "bench/report_table.h"
#include "bench/sample_summary.h"
#include "common/status_file.h"
#include "tests/mqtt/mqtt_subscriber.h"
#include "tests/mqtt/private_broker.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/wait_for.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using namespace otbor;
using namespace otbor::testing;

constexpr char kPrefix[] = "otbor/bench";
constexpr int kChanges = 200;
constexpr double kMedianLimitMs = 50;
// With kPeriods below, each load run lasts 8 × 2.5 s = 20 s.
constexpr auto kPeriod = 2500ms;
constexpr int kPeriods = 8;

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

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fputs("Использование: otbor_mqtt_bench ПУТЬ/К/otbor-mqtt\n", stderr);
        return 2;
    }
    // Declared first so that it is destroyed last: the program, the subscriber and the broker are
    // gone before their directory is.
    ScratchDirectory scratch;
    PrivateBroker broker(scratch / "broker", BrokerOptions{});
    if (!broker.Start()) {
        std::fputs("брокер Mosquitto не запустился\n", stderr);
        return 1;
    }
    const fs::path dir = scratch / "data";
    fs::create_directories(dir);
    // Written before the program starts, since the wait for a first message below needs a state to
    // be sent and nothing else writes one by then.
    WriteStatusFile(dir, Snapshot(0));
    const MqttSubscriber subscriber(broker.Port(), std::string(kPrefix) + "/state");
    // The subscription must stand before the program starts, or its first message could be missed.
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
    // Both load runs use the process that has already handled the latency changes, so their memory
    // figures include whatever it still holds from them.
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
    // The same condition as the first row's verdict, so table and exit code agree; a median of
    // exactly 50 ms passes, and the other figures do not affect the result.
    return latency.median <= kMedianLimitMs ? 0 : 1;
}
