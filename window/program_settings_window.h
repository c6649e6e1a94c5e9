#pragma once

#include <QWidget>

#include <vector>

#include "program/program_settings.h"

namespace otbor {

// The run program's settings on a page of their own, a window beside the operator's:
// every setting of program::Settings() under its group's heading, a number in a spin
// box, a switch in a check box, a choice in a list, each named for a screen reader by
// its caption. A change holds at once.
class ProgramSettingsWindow : public QWidget {
    Q_OBJECT
public:
    explicit ProgramSettingsWindow(QWidget* parent = nullptr);

    // Fills the fields with `settings`, telling no change.
    void ShowSettings(const program::ProgramSettings& settings);

signals:
    void Changed(const program::ProgramSettings& settings);

private:
    struct Field {
        const program::Setting* setting;
        QWidget* editor;
    };

    QWidget* EditorOf(const program::Setting& setting);
    void Take(const program::Setting& setting, double value);

    program::ProgramSettings settings_;
    std::vector<Field> fields_;
};

}  // namespace otbor
