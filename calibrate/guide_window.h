#pragma once

#include <QProcess>
#include <QString>
#include <QWidget>

#include <filesystem>
#include <optional>

#include "controller/valve_fit.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QVBoxLayout;

namespace otbor {

// The calibration for an operator who does not use a terminal: the steps in order
// (the cylinder, the pulses at two open times, the volumes measured, the fit), each with
// its controls. The pulses are given by the program's own command line, run as a child,
// so that they close the valve and take the locks exactly as there; the fit, the show
// and the removal are the command line's too.
class GuideWindow : public QWidget {
    Q_OBJECT

public:
    // `program` is otbor-calibrate itself, which gives the pulses.
    GuideWindow(const std::filesystem::path& directory, QString program,
                QWidget* parent = nullptr);
    ~GuideWindow() override;

    // The pulses suggested for an open time: enough for a good 50 ml at the standard
    // flow, so a valve somewhat slower still fills the cylinder that far.
    static int SuggestedPulses(int openMs);

private:
    void BuildSteps();
    void BuildPlaceStep(QVBoxLayout& layout);
    void BuildPulsesStep(QVBoxLayout& layout);
    void BuildMeasurementsStep(QVBoxLayout& layout);
    void BuildFitStep(QVBoxLayout& layout);
    void SuggestPulses();
    void GivePulses();
    void StopPulses();
    void OnPulsesOutput();
    void OnPulsesFinished(int exitCode, QProcess::ExitStatus status);
    void AddMeasurement(int openMs, int pulses);
    void FitAndSave();
    void ShowCalibration();
    void RemoveCalibration();
    std::filesystem::path Directory() const;
    // The table's rows as measurements, or nothing with the reason shown.
    std::optional<std::vector<MeasuredPoint>> Measurements();
    void ShowResult(const std::string& text);

    const QString program_;
    QLineEdit* directory_ = nullptr;
    QLineEdit* port_ = nullptr;
    QSpinBox* openMs_ = nullptr;
    QSpinBox* pulses_ = nullptr;
    QLabel* pulseTime_ = nullptr;
    QPushButton* give_ = nullptr;
    QPushButton* stop_ = nullptr;
    QLabel* progress_ = nullptr;
    QTableWidget* table_ = nullptr;
    QCheckBox* force_ = nullptr;
    QPlainTextEdit* result_ = nullptr;
    QProcess pulseProcess_;
};

}  // namespace otbor
