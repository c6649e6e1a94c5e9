// Every file the programs read, each as its program reads it, with something else in its
// place (a pipe without a writer, a link to /dev/zero, a file far beyond its bound, a
// folder): none blocks, none is taken, and each says why. Every file they append to,
// with a pipe that is never read, a link or a folder in its place: none blocks, nothing
// is written into it, and each says why. And every file they replace, with a link
// planted at its temporary name: the link's target is never touched.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "common/status_file.h"
#include "devices/trace_output.h"
#include "logger/iio_barometers.h"
#include "logger/operator_reports.h"
#include "logger/sensor_file_appender.h"
#include "controller/control_state.h"
#include "controller/flow_file.h"
#include "controller/pressure_file.h"
#include "controller/sensor_file_reader.h"
#include "controller/timed_value_file.h"
#include "mqtt/password_file.h"
#include "mqtt/settings_file.h"
#include "mqtt/status_follower.h"
#include "sim/trace_follower.h"
#include "sim/whole_file.h"
#include "storage/calibration_file.h"
#include "storage/hang_record.h"
#include "storage/log_file.h"
#include "storage/run_program_file.h"
#include "storage/sensor_position_file.h"
#include "storage/settings_file.h"
#include "storage/state_file.h"
#include "tests/support/file_contents.h"
#include "tests/support/full_pipe.h"
#include "tests/support/scratch_directory.h"

namespace otbor {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::ScratchDirectory;
using testing::WriteFile;

// Beyond the bound of every small file.
constexpr std::size_t kOversized = 1024 * 1024;

// What a program made of its file: whether it took anything from it, and what it said.
struct Reading {
    bool taken = false;
    std::string said;
};

struct FileKind {
    const char* what;
    const char* name;  // in the data directory
    bool own;          // the program writes it itself, so a link in its place is refused
    bool streamed;     // read as it comes, at any length, so never too large
    std::function<Reading(const fs::path& directory)> read;
    // What it says of anything that is not a regular file, where it does not tell which.
    const char* saidOfAnyKind = nullptr;
};

Reading SensorFileRead(const fs::path& file) {
    std::optional<KeptSensorFile> kept;
    SensorFileReader reader(file, kept, 64);
    while (reader.Next()) {
    }
    const SensorReport report = reader.Finish();
    return {report.file == SensorReport::File::kRead,
            report.file == SensorReport::File::kNotRegular ? "не обычный файл" : ""};
}

const FileKind kFileKinds[] = {
    {"the pressure as otbor reads it", kPressureFileName, false, false,
     [](const fs::path& directory) {
         Reading reading;
         reading.taken = ReadPressureFile(directory / kPressureFileName, &reading.said).has_value();
         return reading;
     }},
    {"the cooling water's flow as otbor reads it", kFlowFileName, false, false,
     [](const fs::path& directory) {
         Reading reading;
         reading.taken = ReadTimedValueFile(directory / kFlowFileName, &reading.said).file == TimedValueRead::File::kRead;
         return reading;
     }},
    {"the operator's settings", kSettingsFileName, true, false,
     [](const fs::path& directory) {
         const LoadedSettings loaded = LoadSettings(directory);
         return Reading{loaded.settings != OperatorSettings{}, loaded.problem.value_or("")};
     }},
    {"the status as otbor-mqtt reads it", kStatusFileName, false, false,
     [](const fs::path& directory) {
         Reading reading;
         mqtt::StatusFollower follower(directory, [&](const std::string& line) { reading.said += line; });
         reading.taken = follower.Read().has_value();
         return reading;
     }},
    {"otbor-mqtt's password file", "password", false, false,
     [](const fs::path& directory) {
         const auto password = mqtt::ReadPasswordFile(directory / "password");
         return Reading{password.index() == 0, password.index() == 1 ? std::get<1>(password) : ""};
     }},
    {"otbor-mqtt's settings", mqtt::kSettingsFileName, false, false,
     [](const fs::path& directory) {
         const auto settings = mqtt::ReadSettingsFile(directory / mqtt::kSettingsFileName);
         return Reading{settings.index() == 0, settings.index() == 1 ? std::get<1>(settings) : ""};
     }},
    {"the valve's calibration", kCalibrationFileName, true, false,
     [](const fs::path& directory) {
         const StoredCalibration stored = ReadCalibration(directory);
         return Reading{stored.calibration.has_value(), stored.problem};
     }},
    {"the state", kStateFileName, true, false,
     [](const fs::path& directory) {
         Reading reading;
         ControlState state;
         reading.taken = LoadState(state, directory, &reading.said);
         return reading;
     }},
    {"the sensor file's read position", kSensorPositionFileName, true, false,
     [](const fs::path& directory) {
         SensorPositionFile position(directory, directory / "temp.txt");
         const bool taken = position.Load().has_value();
         return Reading{taken, position.LoadRefusal()};
     }},
    {"the guard's record of a hang", kHangRecordFileName, true, false,
     [](const fs::path& directory) {
         Reading reading;
         reading.taken = LoadHangRecord(directory, &reading.said).has_value();
         return reading;
     }},
    {"the run program's record", kRunProgramFileName, true, false,
     [](const fs::path& directory) {
         Reading reading;
         reading.taken = LoadRunRecord(directory, &reading.said).has_value();
         return reading;
     }},
    {"the sensor file", "temp.txt", false, true,
     [](const fs::path& directory) { return SensorFileRead(directory / "temp.txt"); }, "не обычный файл"},
    {"the barometer's pressure as otbor-logger reads it", "in_pressure_input", false, false,
     [](const fs::path& directory) {
         const logger::BarometerReading reading = logger::ReadBarometer({directory, "bmp280"});
         return Reading{reading.Valid(), logger::BarometerFaultText(reading)};
     }},
    {"otbor's process log as otbor-report reads it", kLogFileName, false, true,
     [](const fs::path& directory) {
         const auto read = ReadLogFile(directory / kLogFileName);
         return Reading{read.index() == 0, read.index() == 1 ? std::get<1>(read) : ""};
     }},
    {"the valve's trace as otbor-sim follows it", "trace.txt", false, true,
     [](const fs::path& directory) {
         sim::TraceFollower follower(directory / "trace.txt");
         std::string said;
         for (const std::string& refusal : follower.ReadNew().refusals) said += refusal;
         return Reading{said.empty(), said};
     }},
};

struct Planting {
    const char* what;
    void (*plant)(const fs::path& file);
    bool beyondBound;
    // What the program says of it, by whether the file is its own.
    const char* said;
    const char* saidOfItsOwn;
};

const Planting kPlantings[] = {
    {"a pipe without a writer", [](const fs::path& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }, false,
     "это канал (FIFO), а не обычный файл", "это канал (FIFO), а не обычный файл"},
    {"a link to /dev/zero", [](const fs::path& file) { fs::create_symlink("/dev/zero", file); }, false,
     "это устройство, а не обычный файл",
     "это символическая ссылка, а свой файл программа по ссылке не читает"},
    {"a file far beyond its bound", [](const fs::path& file) { WriteFile(file, std::string(kOversized, '#')); },
     true, "файл слишком велик", "файл слишком велик"},
    {"a folder", [](const fs::path& file) { fs::create_directories(file / "inside"); }, false,
     "это каталог, а не обычный файл", "это каталог, а не обычный файл"},
};

// A read that blocks ends the test program (SIGALRM) rather than hanging it: a safety
// net only, what the test asserts is what each program made of its file.
class BlockGuard {
public:
    BlockGuard() { ::alarm(60); }
    ~BlockGuard() { ::alarm(0); }
};

TEST(ProgramFilesTest, WhatIsNotARegularFileOfItsSizeIsRefusedWithoutBlockingAndSaidWhy) {
    for (const FileKind& kind : kFileKinds) {
        for (const Planting& planting : kPlantings) {
            SCOPED_TRACE(std::string(kind.what) + ", " + planting.what);
            const ScratchDirectory directory;
            planting.plant(directory / kind.name);
            Reading reading;
            {
                const BlockGuard guard;
                reading = kind.read(directory.Path());
            }
            if (kind.streamed) {  // read at any length
                EXPECT_EQ(reading.taken, planting.beyondBound);
                if (planting.beyondBound) {
                    EXPECT_EQ(reading.said, "");
                    continue;
                }
            }
            EXPECT_FALSE(reading.taken);
            const std::string reason = kind.saidOfAnyKind ? kind.saidOfAnyKind
                                       : kind.own         ? planting.saidOfItsOwn
                                                          : planting.said;
            EXPECT_NE(reading.said.find(reason), std::string::npos) << reading.said;
        }
    }
}

struct Written {
    const char* what;
    const char* name;  // in the data directory
    // Whether it was written, and what the program said.
    std::function<Reading(const fs::path& directory)> write;
};

const Written kWrittenFiles[] = {
    {"otbor's process log", kLogFileName,
     [](const fs::path& directory) {
         ControlState state;
         const SaveProblem problem = SaveAndLog(state, directory);
         return Reading{!problem, problem.value_or("")};
     }},
    {"the sensor file as otbor-logger appends it", "temp.txt",
     [](const fs::path& directory) {
         Reading reading;
         logger::OperatorReports reports([&](const std::string& line) { reading.said += line; });
         const std::error_code error = logger::AppendLine(directory / "temp.txt", " 12:00:01   70.000\r\n");
         reports.LineWritten(directory / "temp.txt", error);
         reading.taken = !error;
         return reading;
     }},
    {"the valve's trace as its port writes it", "trace.txt",
     [](const fs::path& directory) {
         TraceOutput trace(directory / "trace.txt");
         return Reading{trace.Write(1), trace.Problem()};
     }},
};

// What is planted, and a check that nothing reached it.
struct PlantingForWriting {
    const char* what;
    std::function<std::function<bool()>(const fs::path& file)> plant;
    const char* said;
};

const PlantingForWriting kPlantingsForWriting[] = {
    {"a pipe that is never read",
     [](const fs::path& file) {
         const auto pipe = std::make_shared<testing::FullPipe>(file);
         return std::function<bool()>([pipe] { return !pipe->WrittenInto(); });
     },
     "это канал (FIFO), а не обычный файл"},
    {"a link to /dev/zero",
     [](const fs::path& file) {
         fs::create_symlink("/dev/zero", file);
         return std::function<bool()>([] { return true; });
     },
     "это символическая ссылка, а в свой файл программа по ссылке не пишет"},
    {"a link to a file elsewhere",
     [](const fs::path& file) {
         const fs::path elsewhere = file.parent_path() / "elsewhere.txt";
         WriteFile(elsewhere, "keep me\n");
         fs::create_symlink(elsewhere, file);
         return std::function<bool()>([elsewhere] { return ReadFile(elsewhere) == "keep me\n"; });
     },
     "это символическая ссылка, а в свой файл программа по ссылке не пишет"},
    {"a folder",
     [](const fs::path& file) {
         fs::create_directories(file / "inside");
         return std::function<bool()>([file] { return fs::is_directory(file / "inside"); });
     },
     "это каталог"},
};

TEST(ProgramFilesTest, WhatIsNotARegularFileIsNeverWrittenIntoAndSaidWhy) {
    for (const Written& file : kWrittenFiles) {
        for (const PlantingForWriting& planting : kPlantingsForWriting) {
            SCOPED_TRACE(std::string(file.what) + ", " + planting.what);
            const ScratchDirectory directory;
            const std::function<bool()> untouched = planting.plant(directory / file.name);
            Reading reading;
            {
                const BlockGuard guard;
                reading = file.write(directory.Path());
            }
            EXPECT_FALSE(reading.taken);
            EXPECT_TRUE(untouched());
            EXPECT_NE(reading.said.find(planting.said), std::string::npos) << reading.said;
        }
    }
}

struct Replaced {
    const char* what;
    const char* name;  // in the data directory
    std::function<bool(const fs::path& directory)> save;  // whether it said it saved
};

const Replaced kReplacedFiles[] = {
    {"the state", kStateFileName,
     [](const fs::path& directory) {
         ControlState state;
         return !SaveAndLog(state, directory);
     }},
    {"the operator's settings", kSettingsFileName,
     [](const fs::path& directory) { return !SaveSettings({true, 1013.2, {}}, directory); }},
    {"the valve's calibration", kCalibrationFileName,
     [](const fs::path& directory) { return !WriteCalibration(directory, {{0.001, 40}, {}}); }},
    {"the sensor file's read position", kSensorPositionFileName,
     [](const fs::path& directory) {
         return SensorPositionFile(directory, directory / "temp.txt").Save(KeptSensorFile{}) == 0;
     }},
    {"the guard's record of a hang", kHangRecordFileName,
     [](const fs::path& directory) { return !SaveHangRecord({"2025-05-12 14:03:27", 6, false}, directory); }},
    {"otbor's status", kStatusFileName,
     [](const fs::path& directory) {
         StatusSnapshot snapshot;
         snapshot.time = QDateTime::currentDateTimeUtc();
         return !WriteStatusFile(directory, snapshot);
     }},
    {"the logger's pressure", kPressureFileName,
     [](const fs::path& directory) {
         return ReplacePressureFile(directory / kPressureFileName, {1013.25, 1766671234}) == 0;
     }},
    {"the logger's flow", kFlowFileName,
     [](const fs::path& directory) {
         return ReplaceTimedValueFile(directory / kFlowFileName, {0.94, 1766671234}) == 0;
     }},
    {"otbor-sim's sensor answer", "w1_slave",
     [](const fs::path& directory) {
         sim::WriteWhole(directory / "w1_slave", "YES\n");
         return true;
     }},
};

TEST(ProgramFilesTest, ALinkPlantedAtATemporaryNameIsNeverWrittenThrough) {
    for (const Replaced& file : kReplacedFiles) {
        SCOPED_TRACE(file.what);
        const ScratchDirectory directory;
        const fs::path elsewhere = directory / "elsewhere.txt";
        WriteFile(elsewhere, "keep me\n");
        const fs::path temporary = directory / (std::string(file.name) + ".tmp");
        fs::create_symlink(elsewhere, temporary);

        EXPECT_TRUE(file.save(directory.Path()));
        EXPECT_EQ(ReadFile(elsewhere), "keep me\n");
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(directory / file.name)));
        EXPECT_NE(ReadFile(directory / file.name), "");
        EXPECT_FALSE(fs::exists(fs::symlink_status(temporary)));
    }
}

}  // namespace
}  // namespace otbor
