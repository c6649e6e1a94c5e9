#include "window/program_settings_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "window/window_controls.h"

namespace otbor {

ProgramSettingsWindow::ProgramSettingsWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("ProgramSettingsWindow"));
    setWindowTitle(QStringLiteral("Настройки прогона — ШИМ-управление отбором"));
    // A page of the operator's window: open, it must not keep the program running once
    // that window has closed (it would outlive the close with the outputs shut, and the
    // operator's window's end be taken for another program's doing).
    setAttribute(Qt::WA_QuitOnClose, false);
    setFont(ControlFont(Weight::Regular));
    auto* inside = new QWidget;
    auto* column = new QVBoxLayout(inside);
    QFormLayout* form = nullptr;
    std::string_view group;
    for (const program::Setting& setting : program::Settings()) {
        if (form == nullptr || setting.group != group) {
            group = setting.group;
            auto* box = new QGroupBox(QString::fromUtf8(group));
            form = new QFormLayout(box);
            column->addWidget(box);
        }
        QWidget* editor = EditorOf(setting);
        editor->setObjectName(QString::fromUtf8(setting.name));
        editor->setAccessibleName(QString::fromUtf8(setting.label));
        if (setting.kind == program::Setting::Kind::kSwitch) {
            form->addRow(editor);
        } else {
            auto* label = new QLabel(QString::fromUtf8(setting.label));
            label->setBuddy(editor);
            form->addRow(label, editor);
        }
        fields_.push_back({&setting, editor});
    }
    auto* scroll = new QScrollArea;
    scroll->setWidget(inside);
    scroll->setWidgetResizable(true);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
    resize(inside->sizeHint().width() + 30, 600);
    ShowSettings(settings_);
}

QWidget* ProgramSettingsWindow::EditorOf(const program::Setting& setting) {
    switch (setting.kind) {
        case program::Setting::Kind::kNumber: {
            auto* spin = new QDoubleSpinBox;
            spin->setLocale(QLocale::c());  // "." as everywhere in otbor
            spin->setRange(setting.low, setting.high);
            spin->setSingleStep(setting.step);
            spin->setDecimals(setting.decimals);
            spin->setKeyboardTracking(false);
            connect(spin, &QDoubleSpinBox::valueChanged, this, [this, &setting](double value) { Take(setting, value); });
            return spin;
        }
        case program::Setting::Kind::kSwitch: {
            auto* box = new QCheckBox(QString::fromUtf8(setting.label));
            connect(box, &QCheckBox::toggled, this, [this, &setting](bool on) { Take(setting, on ? 1 : 0); });
            return box;
        }
        case program::Setting::Kind::kChoice: {
            auto* list = new QComboBox;
            for (const auto& [word, shown] : setting.choices) list->addItem(QString::fromUtf8(shown));
            connect(list, &QComboBox::currentIndexChanged, this, [this, &setting](int index) { Take(setting, index); });
            return list;
        }
    }
    return new QWidget;
}

void ProgramSettingsWindow::ShowSettings(const program::ProgramSettings& settings) {
    settings_ = settings;
    for (const Field& field : fields_) {
        const QSignalBlocker quiet(field.editor);
        const double value = program::ValueOf(settings, *field.setting);
        if (auto* spin = qobject_cast<QDoubleSpinBox*>(field.editor)) spin->setValue(value);
        if (auto* box = qobject_cast<QCheckBox*>(field.editor)) box->setChecked(value != 0);
        if (auto* list = qobject_cast<QComboBox*>(field.editor)) list->setCurrentIndex(static_cast<int>(value));
    }
}

void ProgramSettingsWindow::Take(const program::Setting& setting, double value) {
    program::SetValue(settings_, setting, value);
    emit Changed(settings_);
}

}  // namespace otbor
