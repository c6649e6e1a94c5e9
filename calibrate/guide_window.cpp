#include "calibrate/guide_window.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include <sys/prctl.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <utility>

#include "calibrate/calibration_commands.h"
#include "controller/home_directory.h"
#include "controller/valve_flow.h"

namespace otbor {
namespace {

constexpr double kSuggestedMl = 75;  // 50 ml with room for a valve a third slower
constexpr double kPeriodSeconds = 2.5;
constexpr int kWidth = 720;
constexpr int kOpenColumn = 0;
constexpr int kPulsesColumn = 1;
constexpr int kVolumeColumn = 2;

QLabel* StepText(const QString& text) {
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    return label;
}

// A widget with the name the tests find it by.
template <typename Widget, typename... Arguments>
Widget* Named(const char* name, Arguments&&... arguments) {
    auto* widget = new Widget(std::forward<Arguments>(arguments)...);
    widget->setObjectName(name);
    return widget;
}

// Widgets side by side: `left` at the left edge, `right` at the right.
QHBoxLayout* Row(std::initializer_list<QWidget*> left, std::initializer_list<QWidget*> right) {
    auto* row = new QHBoxLayout;
    for (QWidget* widget : left) row->addWidget(widget);
    row->addStretch();
    for (QWidget* widget : right) row->addWidget(widget);
    return row;
}

// A whole number in the cell, or nothing.
std::optional<int> WholeIn(const QTableWidgetItem* item) {
    bool ok = false;
    const int value = item == nullptr ? 0 : item->text().trimmed().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

// A volume as the operator types it, with "." or ",".
std::optional<double> VolumeIn(const QTableWidgetItem* item) {
    bool ok = false;
    const double value =
        item == nullptr ? 0 : item->text().trimmed().replace(',', '.').toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

}  // namespace

GuideWindow::GuideWindow(const std::filesystem::path& directory, QString program, QWidget* parent)
    : QWidget(parent), program_(std::move(program)) {
    setWindowTitle(QStringLiteral("Калибровка клапана отбора"));
    BuildSteps();
    // The wrapped texts need the height that goes with their width: a window sized by
    // its hint alone opens shorter than its steps, and they overlap.
    resize(kWidth, heightForWidth(kWidth));
    directory_->setText(QString::fromStdString(directory.string()));
    SuggestPulses();
    ShowCalibration();

    // A window that dies however it may still ends the pulses, which closes the valve.
    pulseProcess_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    connect(&pulseProcess_, &QProcess::readyReadStandardOutput, this, &GuideWindow::OnPulsesOutput);
    connect(&pulseProcess_, &QProcess::finished, this, &GuideWindow::OnPulsesFinished);
}

// A run still going is asked to end, which closes the valve.
GuideWindow::~GuideWindow() {
    if (pulseProcess_.state() == QProcess::NotRunning) return;
    pulseProcess_.terminate();
    pulseProcess_.waitForFinished(5000);
}

int GuideWindow::SuggestedPulses(int openMs) {
    const double perPulse = ValveFlow{}.VolumeOfPulse(openMs);
    return std::clamp(static_cast<int>(std::ceil(kSuggestedMl / perPulse)), 1, kMostPulses);
}

void GuideWindow::BuildSteps() {
    auto* layout = new QVBoxLayout(this);
    BuildPlaceStep(*layout);
    BuildPulsesStep(*layout);
    BuildMeasurementsStep(*layout);
    BuildFitStep(*layout);
}

void GuideWindow::BuildPlaceStep(QVBoxLayout& layout) {
    layout.addWidget(StepText(QStringLiteral(
        "<b>1. Подготовка.</b> Закройте otbor. Поставьте колонну на полный возврат флегмы "
        "(или налейте воду в куб) так, чтобы над клапаном стоял обычный напор, и подставьте "
        "под отбор мерный цилиндр.")));
    directory_ = Named<QLineEdit>("directory");
    port_ = Named<QLineEdit>("port", QStringLiteral("auto"));
    port_->setToolTip(QStringLiteral("как у otbor: auto, ppdev:/dev/parport0, gpio:…, serial:…"));
    auto* where = new QFormLayout;
    where->addRow(QStringLiteral("Каталог otbor:"), directory_);
    where->addRow(QStringLiteral("Выход на клапан:"), port_);
    layout.addLayout(where);
}

void GuideWindow::BuildPulsesStep(QVBoxLayout& layout) {
    layout.addWidget(StepText(QStringLiteral(
        "<b>2. Импульсы.</b> Дайте импульсы при коротком времени открытия (например 150 мс), "
        "запишите объём в цилиндре и слейте его; повторите при длинном (например 600 мс). "
        "Импульсов нужно столько, чтобы набралось не меньше 50 мл; один импульс — в 2.5 с.")));
    openMs_ = Named<QSpinBox>("openMs");
    openMs_->setRange(1, kLongestOpenMs);
    openMs_->setValue(150);
    openMs_->setSuffix(QStringLiteral(" мс"));
    pulses_ = Named<QSpinBox>("pulses");
    pulses_->setRange(1, kMostPulses);
    pulseTime_ = new QLabel;
    give_ = Named<QPushButton>("give", QStringLiteral("Дать импульсы"));
    stop_ = new QPushButton(QStringLiteral("Остановить"));
    stop_->setEnabled(false);
    layout.addLayout(Row({new QLabel(QStringLiteral("Открытие:")), openMs_,
                          new QLabel(QStringLiteral("импульсов:")), pulses_, pulseTime_},
                         {give_, stop_}));
    progress_ = Named<QLabel>("progress");
    layout.addWidget(progress_);

    connect(openMs_, &QSpinBox::valueChanged, this, &GuideWindow::SuggestPulses);
    connect(pulses_, &QSpinBox::valueChanged, this, [this](int count) {
        const long minutes = std::lround(count * kPeriodSeconds / 60);
        pulseTime_->setText(QStringLiteral("около %1 мин").arg(minutes));
    });
    connect(give_, &QPushButton::clicked, this, &GuideWindow::GivePulses);
    connect(stop_, &QPushButton::clicked, this, &GuideWindow::StopPulses);
}

void GuideWindow::BuildMeasurementsStep(QVBoxLayout& layout) {
    layout.addWidget(StepText(QStringLiteral(
        "<b>3. Измерения.</b> Впишите объём, набранный за каждый раз, в миллилитрах. Нужно не "
        "меньше трёх измерений при двух разных временах открытия.")));
    table_ = Named<QTableWidget>("measurements", 0, 3);
    table_->setHorizontalHeaderLabels({QStringLiteral("Открытие, мс"), QStringLiteral("Импульсов"),
                                       QStringLiteral("Объём, мл")});
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table_->setMinimumHeight(130);
    layout.addWidget(table_);
    auto* add = Named<QPushButton>("add", QStringLiteral("Добавить строку"));
    auto* remove = new QPushButton(QStringLiteral("Удалить строку"));
    layout.addLayout(Row({add, remove}, {}));

    connect(add, &QPushButton::clicked, this,
            [this] { AddMeasurement(openMs_->value(), pulses_->value()); });
    connect(remove, &QPushButton::clicked, this, [this] {
        if (table_->currentRow() >= 0) table_->removeRow(table_->currentRow());
    });
}

void GuideWindow::BuildFitStep(QVBoxLayout& layout) {
    layout.addWidget(StepText(QStringLiteral(
        "<b>4. Расчёт.</b> Программа найдёт расход клапана и его мёртвое время (первые "
        "миллисекунды импульса, пока клапан открывается), покажет отклонение каждого "
        "измерения и запишет калибровку; otbor возьмёт её при следующем запуске.")));
    auto* fit = Named<QPushButton>("fit", QStringLiteral("Рассчитать и записать"));
    force_ = new QCheckBox(QStringLiteral("принять расход, далёкий от стандартного"));
    auto* drop = new QPushButton(QStringLiteral("Удалить калибровку"));
    layout.addLayout(Row({fit, force_}, {drop}));
    result_ = Named<QPlainTextEdit>("result");
    result_->setReadOnly(true);
    result_->setMinimumSize(640, 150);
    layout.addWidget(result_);

    connect(fit, &QPushButton::clicked, this, &GuideWindow::FitAndSave);
    connect(drop, &QPushButton::clicked, this, &GuideWindow::RemoveCalibration);
}

void GuideWindow::SuggestPulses() { pulses_->setValue(SuggestedPulses(openMs_->value())); }

std::filesystem::path GuideWindow::Directory() const {
    return std::filesystem::absolute(ExpandHome(directory_->text().trimmed().toStdString()));
}

void GuideWindow::GivePulses() {
    progress_->setText(QStringLiteral("Импульсы начинаются…"));
    pulseProcess_.start(program_, {QStringLiteral("--port"), port_->text().trimmed(),
                                   QStringLiteral("--open"), QString::number(openMs_->value()),
                                   QStringLiteral("--pulses"), QString::number(pulses_->value()),
                                   QStringLiteral("--dir"),
                                   QString::fromStdString(Directory().string())});
    give_->setEnabled(false);
    stop_->setEnabled(true);
}

void GuideWindow::StopPulses() { pulseProcess_.terminate(); }

// The child writes one line per pulse; the last says how far it is.
void GuideWindow::OnPulsesOutput() {
    const QStringList lines =
        QString::fromUtf8(pulseProcess_.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    if (!lines.isEmpty()) progress_->setText(lines.last());
}

void GuideWindow::OnPulsesFinished(int exitCode, QProcess::ExitStatus status) {
    OnPulsesOutput();
    give_->setEnabled(true);
    stop_->setEnabled(false);
    const QString problems = QString::fromUtf8(pulseProcess_.readAllStandardError()).trimmed();
    if (status == QProcess::NormalExit && exitCode == 0) {
        AddMeasurement(openMs_->value(), pulses_->value());
        progress_->setText(QStringLiteral("Готово: впишите объём в цилиндре в таблицу и слейте "
                                          "цилиндр."));
        return;
    }
    progress_->setText(QStringLiteral("Импульсы не даны до конца: в строку таблицы годится только "
                                      "число импульсов, названное ниже."));
    ShowResult(problems.toStdString());
}

void GuideWindow::AddMeasurement(int openMs, int pulses) {
    const int row = table_->rowCount();
    table_->insertRow(row);
    table_->setItem(row, kOpenColumn, new QTableWidgetItem(QString::number(openMs)));
    table_->setItem(row, kPulsesColumn, new QTableWidgetItem(QString::number(pulses)));
    table_->setItem(row, kVolumeColumn, new QTableWidgetItem);
    table_->setCurrentCell(row, kVolumeColumn);
}

std::optional<std::vector<MeasuredPoint>> GuideWindow::Measurements() {
    std::vector<MeasuredPoint> points;
    for (int row = 0; row < table_->rowCount(); ++row) {
        const auto openMs = WholeIn(table_->item(row, kOpenColumn));
        const auto pulses = WholeIn(table_->item(row, kPulsesColumn));
        const auto volume = VolumeIn(table_->item(row, kVolumeColumn));
        if (!openMs || !pulses || !volume) {
            ShowResult("В строке " + std::to_string(row + 1) +
                       " не хватает числа: время открытия и импульсы — целые, объём — в мл.");
            return std::nullopt;
        }
        points.push_back({*openMs, *volume, *pulses});
    }
    return points;
}

void GuideWindow::FitAndSave() {
    if (const auto points = Measurements()) {
        ShowResult(RunFit({Directory(), *points, force_->isChecked()}).text);
    }
}

void GuideWindow::ShowCalibration() { ShowResult(RunShow({Directory()}).text); }

void GuideWindow::RemoveCalibration() { ShowResult(RunRemove({Directory()}).text); }

void GuideWindow::ShowResult(const std::string& text) {
    result_->setPlainText(QString::fromStdString(text).trimmed());
}

}  // namespace otbor
