#pragma once

#include <stdexcept>
#include <string>

#include <QWidget>

namespace otbor::testing {

// Finds a control by its name, as the operator knows it; a missing control fails the
// test that looks for it.
template <typename Control>
Control* Find(const QWidget& window, const char* name) {
    auto* control = window.findChild<Control*>(QString::fromLatin1(name));
    if (control == nullptr) throw std::runtime_error(std::string("no control ") + name);
    return control;
}

}  // namespace otbor::testing
