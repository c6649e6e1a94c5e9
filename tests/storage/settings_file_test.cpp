#include "storage/settings_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>

#include "tests/support/file_contents.h"
#include "tests/support/ordinary_user.h"
#include "tests/support/scratch_directory.h"

namespace otbor {
namespace {

namespace fs = std::filesystem;

using testing::ScratchDirectory;

TEST(SettingsFileTest, WhatIsSavedLoadsBack) {
    const ScratchDirectory directory;
    EXPECT_EQ(LoadSettings(directory.Path()).settings, OperatorSettings{});  // no file: the defaults
    EXPECT_EQ(LoadSettings(directory.Path()).problem, std::nullopt);

    OperatorSettings settings;
    settings.waitForWarmUp = true;
    settings.referencePressure = 1003.4;
    settings.dephlegmatorRise = {2.5, 7.25};
    settings.coolingWaterMinimum = 0.45;
    ASSERT_EQ(SaveSettings(settings, directory.Path()), std::nullopt);
    EXPECT_EQ(LoadSettings(directory.Path()).settings, settings);
    EXPECT_EQ(LoadSettings(directory.Path()).problem, std::nullopt);
}

// The logger writes the pressure to 0.01 hPa; a reference rounded to 0.1 would move the
// threshold at a restart at the reference's own pressure. A file of 1.3.0, which kept
// 0.1 hPa, still reads.
TEST(SettingsFileTest, TheReferencePressureIsKeptAsExactlyAsItWasRead) {
    const ScratchDirectory directory;
    for (const double pressure : {1013.25, 1003.4, 998.47, 800.0, 1099.99, 1012.3456789}) {
        OperatorSettings settings;
        settings.referencePressure = pressure;
        ASSERT_EQ(SaveSettings(settings, directory.Path()), std::nullopt);
        EXPECT_EQ(LoadSettings(directory.Path()).settings.referencePressure, pressure) << pressure;
    }
    OperatorSettings settings;
    settings.referencePressure = 1013.25;
    EXPECT_NE(SettingsText(settings).find("\nreference-pressure-hpa=1013.25\n"), std::string::npos)
        << SettingsText(settings);
    EXPECT_EQ(ReadSettingsText("# otbor: настройки оператора, которых нет в mytunes.log\n"
                               "wait-for-warm-up=1\nreference-pressure-hpa=1013.3\n")
                  .settings,
              (OperatorSettings{true, 1013.3, {}}));
}

TEST(SettingsFileTest, ALineThatCannotBeReadLeavesItsSettingAtTheDefault) {
    struct Case {
        const char* text;
        OperatorSettings expected;
    };
    const Case cases[] = {
        {"wait-for-warm-up=1\r\nreference-pressure-hpa=998.5\r\n", {true, 998.5, {}}},
        {"wait-for-warm-up=yes\nreference-pressure-hpa=99x\n", {}},
        {"# wait-for-warm-up=1\nnewer-setting=3\nwait-for-warm-up\n", {}},
        {"reference-pressure-hpa=1013.25", {false, 1013.25, {}}},  // the last line without its end
        // Saved by Windows Notepad: a byte-order mark first.
        {"\xEF\xBB\xBFwait-for-warm-up=1\r\nreference-pressure-hpa=998.5\r\n", {true, 998.5, {}}},
    };
    for (const Case& c : cases) EXPECT_EQ(ReadSettingsText(c.text).settings, c.expected) << c.text;
}

// A value that cannot be right is refused as if it were not there, and the operator is
// told which setting it was, with the value quoted cleaned; a name this version does
// not know is passed over.
TEST(SettingsFileTest, AValueThatCannotBeRightIsRefused) {
    const struct {
        std::string text;
        OperatorSettings expected;
        std::string refused;  // the line's part of the refusal; empty when taken
    } cases[] = {
        {"reference-pressure-hpa=-1013.0", {}, "reference-pressure-hpa=«-1013.0»"},
        {"reference-pressure-hpa=nan", {}, "reference-pressure-hpa=«nan»"},
        {"reference-pressure-hpa=NaN", {}, "reference-pressure-hpa=«NaN»"},
        {"reference-pressure-hpa=inf", {}, "reference-pressure-hpa=«inf»"},
        {"reference-pressure-hpa=-inf", {}, "reference-pressure-hpa=«-inf»"},
        {"reference-pressure-hpa=1e999", {}, "reference-pressure-hpa=«1e999»"},
        {"reference-pressure-hpa=700", {}, "reference-pressure-hpa=«700»"},
        {"reference-pressure-hpa=799.99", {}, "reference-pressure-hpa=«799.99»"},
        {"reference-pressure-hpa=1100.01", {}, "reference-pressure-hpa=«1100.01»"},
        {"reference-pressure-hpa=1013,25", {}, "reference-pressure-hpa=«1013,25»"},
        {"reference-pressure-hpa=1013.25 гПа", {}, "reference-pressure-hpa=«1013.25 гПа»"},
        {"reference-pressure-hpa=", {}, "reference-pressure-hpa=«»"},
        {"reference-pressure-hpa=" + std::string(50, '9'),
         {},
         "reference-pressure-hpa=«" + std::string(40, '9') + "…»"},
        {"reference-pressure-hpa=800", {false, 800, {}}, ""},
        {"reference-pressure-hpa=1100", {false, 1100, {}}, ""},
        {"reference-pressure-hpa= 1013.25 ", {false, 1013.25, {}}, ""},
        {"wait-for-warm-up=yes", {}, "wait-for-warm-up=«yes»"},
        {"wait-for-warm-up=2", {}, "wait-for-warm-up=«2»"},
        {"wait-for-warm-up=1.0", {}, "wait-for-warm-up=«1.0»"},
        {"wait-for-warm-up=nan", {}, "wait-for-warm-up=«nan»"},
        {"wait-for-warm-up=", {}, "wait-for-warm-up=«»"},
        {"wait-for-warm-up=1\nreference-pressure-hpa=-1013.0", {true, std::nullopt, {}},
         "reference-pressure-hpa=«-1013.0»"},
        {"newer-setting=nan\nwait-for-warm-up=1", {true, std::nullopt, {}}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const SettingsReading reading = ReadSettingsText(c.text);
        EXPECT_EQ(reading.settings, c.expected);
        EXPECT_EQ(reading.notSettings, std::nullopt);
        if (c.refused.empty()) {
            EXPECT_TRUE(reading.refused.empty());
            continue;
        }
        ASSERT_EQ(reading.refused.size(), 1u);
        EXPECT_NE(reading.refused.front().find(c.refused), std::string::npos) << reading.refused.front();
    }
    EXPECT_EQ(ReadSettingsText("reference-pressure-hpa=-1013.0").refused.front(),
              "опорное давление порога насадки reference-pressure-hpa=«-1013.0» — не давление от 800 "
              "до 1100 гПа: опорным станет первое свежее давление после запуска");
    EXPECT_EQ(ReadSettingsText("wait-for-warm-up=yes").refused.front(),
              "«Ждать прогрева колонны» wait-for-warm-up=«yes» — не 0 и не 1: галочка снята");
}

// Garbage, binary data or another layout is no settings file: nothing of it is taken.
TEST(SettingsFileTest, ATextOfAnotherKindIsNoSettings) {
    const struct {
        std::string text;
        std::string why;
    } cases[] = {
        {"hello world\nwait-for-warm-up=1\n", "строка «hello world» не вида «имя=значение»"},
        {"wait-for-warm-up\n", "строка «wait-for-warm-up» не вида «имя=значение»"},
        {"{\"wait-for-warm-up\": 1}\n", "строка «{\"wait-for-warm-up\": 1}» не вида «имя=значение»"},
        {"[otbor]\nwait-for-warm-up=1\n", "строка «[otbor]» не вида «имя=значение»"},
        {"Wait-For-Warm-Up=1\n", "строка «Wait-For-Warm-Up=1» не вида «имя=значение»"},
        {" wait-for-warm-up=1\n", "строка « wait-for-warm-up=1» не вида «имя=значение»"},
        {"=1\n", "строка «=1» не вида «имя=значение»"},
        {std::string("wait-for-warm-up=1\n\0\0\0\x7f", 23), "в нём не текст"},
        {"wait-for-warm-up=1\n\xff\xfe\x01\x02\n", "в нём не текст"},
        {"wait-for-warm-up=1\rreference-pressure-hpa=1013.2\n", "в нём не текст"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const SettingsReading reading = ReadSettingsText(c.text);
        EXPECT_EQ(reading.notSettings, c.why);
        EXPECT_EQ(reading.settings, OperatorSettings{});
    }
    for (const char* text : {"", "\n\n", "# comment only\n", "  \t\n"}) {
        EXPECT_EQ(ReadSettingsText(text).notSettings, std::nullopt) << text;
    }
}

// A file that cannot be read as settings is set aside, never over one set aside before,
// the defaults are used and the operator is told why and where it went; the next save
// then writes a good file.
TEST(SettingsFileTest, AFileThatCannotBeReadAsSettingsIsSetAside) {
    const struct {
        const char* name;
        std::function<void(const fs::path&)> make;
        std::string why;
    } cases[] = {
        {"garbage", [](const fs::path& file) { testing::WriteFile(file, "ну и ну\n"); },
         "строка «ну и ну» не вида «имя=значение»"},
        {"binary", [](const fs::path& file) { testing::WriteFile(file, std::string("\x7f" "ELF\x02\x01\x01\0", 8)); },
         "в нём не текст"},
        {"a directory", [](const fs::path& file) { fs::create_directories(file / "inside"); },
         "это каталог, а не обычный файл"},
        {"a pipe", [](const fs::path& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); },
         "это канал (FIFO), а не обычный файл"},
        {"a link to /dev/zero", [](const fs::path& file) { fs::create_symlink("/dev/zero", file); },
         "это символическая ссылка, а свой файл программа по ссылке не читает"},
        {"too big",
         [](const fs::path& file) {
             testing::WriteFile(file, "# " + std::string(64 * 1024, 'x') + "\nwait-for-warm-up=1\n");
         },
         "файл слишком велик: больше 64 КБ, а таким он не бывает"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ScratchDirectory directory;
        const fs::path file = directory / kSettingsFileName;
        testing::WriteFile(directory / "settings.txt.bad", "set aside before\n");
        c.make(file);

        const LoadedSettings loaded = LoadSettings(directory.Path());
        EXPECT_EQ(loaded.settings, OperatorSettings{});
        const fs::path aside = directory / "settings.txt.bad.2";
        EXPECT_EQ(loaded.problem,
                  "Файл настроек " + file.string() + " не читается как настройки (" + c.why +
                      ") и перенесён в " + aside.string() +
                      ". Действуют настройки по умолчанию: галочка «Ждать прогрева колонны» снята, "
                      "опорным давлением порога насадки станет первое свежее давление после запуска.");
        EXPECT_FALSE(fs::exists(fs::symlink_status(file)));
        EXPECT_TRUE(fs::exists(fs::symlink_status(aside)));
        EXPECT_EQ(testing::ReadFile(directory / "settings.txt.bad"), "set aside before\n");

        EXPECT_EQ(SaveSettings(OperatorSettings{true, 1013.25, {}}, directory.Path()), std::nullopt);
        EXPECT_EQ(LoadSettings(directory.Path()).settings, (OperatorSettings{true, 1013.25, {}}));
    }
}

// Root reads every file; the operator does not.
TEST(SettingsFileTest, AFileTheOperatorCannotReadIsSetAside) {
    const ScratchDirectory directory;
    const fs::path file = directory / kSettingsFileName;
    testing::WriteFile(file, "wait-for-warm-up=1\n");
    fs::permissions(file, fs::perms::none);
    fs::permissions(directory.Path(), fs::perms::all);
    std::optional<std::string> problem;
    {
        const testing::OrdinaryUser user;
        problem = LoadSettings(directory.Path()).problem;
    }
    ASSERT_TRUE(problem);
    EXPECT_NE(problem->find("(не читается: нет прав доступа) и перенесён в " +
                            (directory / "settings.txt.bad").string()),
              std::string::npos)
        << *problem;
}

// Damaged values are told, the rest of the file taken; the file stays as it is.
TEST(SettingsFileTest, RefusedValuesAreToldAndTheFileStays) {
    const ScratchDirectory directory;
    const fs::path file = directory / kSettingsFileName;
    testing::WriteFile(file, "wait-for-warm-up=1\nreference-pressure-hpa=-1013.0\n");
    const LoadedSettings loaded = LoadSettings(directory.Path());
    EXPECT_EQ(loaded.settings, (OperatorSettings{true, std::nullopt, {}}));
    EXPECT_EQ(loaded.problem,
              "В файле настроек " + file.string() +
                  " значения, которые не могут быть верны, отброшены: опорное давление порога "
                  "насадки reference-pressure-hpa=«-1013.0» — не давление от 800 до 1100 гПа: "
                  "опорным станет первое свежее давление после запуска.");
    EXPECT_TRUE(fs::is_regular_file(file));
    EXPECT_FALSE(fs::exists(directory / "settings.txt.bad"));
}

TEST(SettingsFileTest, TheRunProgramsSettingsLoadBackEachUnderItsName) {
    const ScratchDirectory directory;
    OperatorSettings settings;
    settings.program.chargeLitres = 1.5;
    settings.program.headsMeasure = program::HeadsMeasure::kMillilitres;
    settings.program.bodyLaw = program::BodyLaw::kPackingThreshold;
    settings.program.tails = false;
    settings.program.probeRiseC = 0.07;
    ASSERT_EQ(SaveSettings(settings, directory.Path()), std::nullopt);
    EXPECT_EQ(LoadSettings(directory.Path()).settings, settings);
    const std::string text = SettingsText(settings);
    for (const char* line : {"charge-litres=1.5\n", "heads-measure=ml\n", "body-law=packing-threshold\n", "tails=0\n",
                             "body-probe-rise-c=0.07\n"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line;
    }
}

TEST(SettingsFileTest, ARunProgramsValueOutOfItsRangeOrWordsIsTheDefaultAndTold) {
    const program::ProgramSettings defaults;
    for (const char* text : {"charge-litres=0\n", "charge-litres=1e9\n", "charge-litres=30л\n", "body-law=fast\n",
                             "tails=yes\n", "heads-measure=\n"}) {
        const SettingsReading reading = ReadSettingsText(text);
        EXPECT_EQ(reading.settings.program, defaults) << text;
        ASSERT_EQ(reading.refused.size(), 1u) << text;
        const std::string name(text, std::string_view(text).find('='));
        EXPECT_NE(reading.refused[0].find(name + "="), std::string::npos) << reading.refused[0];
        EXPECT_NE(reading.refused[0].find("действует значение по умолчанию"), std::string::npos)
            << reading.refused[0];
    }
}

// The limits of the cooling's watch, each within its range or left at its default.
TEST(SettingsFileTest, TheCoolingLimitsAreReadWithinTheirRanges) {
    const struct {
        const char* text;
        RiseLimit rise;
        double waterMinimum;
        std::size_t refused;
    } cases[] = {
        {"", {1.5, 10}, 0.3, 0},
        {"dephlegmator-rise-c-per-min=3\ndephlegmator-rise-within-c=5.5\ncooling-water-min-l-per-min=0.5\n",
         {3, 5.5},
         0.5,
         0},
        {"dephlegmator-rise-c-per-min=0\ndephlegmator-rise-within-c=-1\ncooling-water-min-l-per-min=101\n",
         {1.5, 10},
         0.3,
         3},
        {"dephlegmator-rise-c-per-min=2,5\ndephlegmator-rise-within-c=nan\ncooling-water-min-l-per-min=\n",
         {1.5, 10},
         0.3,
         3},
        {"cooling-water-min-l-per-min=0\ndephlegmator-rise-within-c=0\n", {1.5, 0}, 0, 0},
    };
    for (const auto& c : cases) {
        const SettingsReading reading = ReadSettingsText(c.text);
        EXPECT_EQ(reading.settings.dephlegmatorRise, c.rise) << c.text;
        EXPECT_EQ(reading.settings.coolingWaterMinimum, c.waterMinimum) << c.text;
        EXPECT_EQ(reading.refused.size(), c.refused) << c.text;
    }
    EXPECT_EQ(ReadSettingsText("cooling-water-min-l-per-min=-1").refused.front(),
              "наименьший расход воды охлаждения cooling-water-min-l-per-min=«-1» — не число от 0 до "
              "100 л/мин: действует 0.3");
    EXPECT_NE(SettingsText({}).find("dephlegmator-rise-c-per-min=1.5\ndephlegmator-rise-within-c=10\n"
                                    "cooling-water-min-l-per-min=0.3\n"),
              std::string::npos)
        << "written as the operator reads them";
}

TEST(SettingsFileTest, AFailedSaveSaysWhy) {
    const ScratchDirectory directory;
    const std::optional<std::string> problem =
        SaveSettings(OperatorSettings{}, directory.Path() / "нет такого каталога");
    ASSERT_TRUE(problem);
    EXPECT_NE(problem->find("settings.txt"), std::string::npos) << *problem;
}

}  // namespace
}  // namespace otbor
